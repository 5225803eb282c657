#include "common/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

#include "common/atomic_file.h"
#include "common/text_case.h"

namespace {

enum class LineKind { kOther, kSection, kKey };

// The views point into the text given to Classify, so they must not outlive that line or a change
// to it.
struct LineParts {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key lines only, trimmed
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// What a line is. ";" and "#" lines are comments; a "[" line without "]" and a line without "=" are
// neither section nor key, and are left alone.
LineParts Classify(std::string_view line) {
  LineParts parts;
  const std::string_view text = Trim(line);
  if (text.empty() || text.front() == ';' || text.front() == '#') return parts;
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return parts;
    parts.kind = LineKind::kSection;
    // The first "]" ends the name and the rest is ignored: in "[ A ] x" it stands at index 4, so
    // substr(1, 3) is " A " and the name is "A".
    parts.name = Trim(text.substr(1, close - 1));
    return parts;
  }
  // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return parts;
  parts.name = Trim(text.substr(0, equals));
  if (parts.name.empty()) return parts;
  parts.kind = LineKind::kKey;
  parts.value = Trim(text.substr(equals + 1));
  return parts;
}

// The header line for a section name, or nullopt when the name would not read back as itself.
std::optional<std::string> SectionLine(std::string_view section) {
  if (HasLineBreak(section)) return std::nullopt;
  std::string line = "[" + std::string(section) + "]";
  // Reading the built line back catches names the format cannot hold: "a]b" gives "[a]b]", whose
  // name reads as "a".
  const LineParts parts = Classify(line);
  if (parts.kind != LineKind::kSection || parts.name != Trim(section)) return std::nullopt;
  return line;
}

// The "key=value" line, or nullopt when the key or the value would not read back.
std::optional<std::string> KeyLine(std::string_view key, std::string_view value) {
  if (HasLineBreak(key) || HasLineBreak(value)) return std::nullopt;
  std::string line = std::string(key) + "=" + std::string(value);
  // The same check by reading back: key "a=b" returns as "a", while an empty key or one that
  // starts with ";", "#" or "[" does not return as a key at all.
  const LineParts parts = Classify(line);
  if (parts.kind != LineKind::kKey || parts.name != Trim(key)) return std::nullopt;
  return line;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// Writes all of data to fd, across partial writes and interruptions.
}  // namespace

// ---- IniDocument ----

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument document;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // A final line feed adds no empty line: "a\nb\n" and "a\nb" both give the lines "a" and "b".
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    document.lines_.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return document;
}

// The last line gets a line feed too, so a file that lacked it gains one when rewritten.
std::string IniDocument::Text() const {
  std::string text;
  for (const std::string &line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

std::vector<IniDocument::Range> IniDocument::Sections(std::string_view section) const {
  const std::string_view wanted = Trim(section);
  std::vector<Range> ranges;
  bool inside = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const LineParts parts = Classify(lines_[i]);
    if (parts.kind != LineKind::kSection) continue;
    if (inside) ranges.back().end = i;
    inside = EqualsNoCase(parts.name, wanted);
    if (inside) ranges.push_back({i, lines_.size()});
  }
  return ranges;
}

std::optional<std::size_t> IniDocument::FindKeyLine(std::string_view section, std::string_view key) const {
  const std::string_view wanted = Trim(key);
  for (const Range &range : Sections(section)) {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
      const LineParts parts = Classify(lines_[i]);
      if (parts.kind == LineKind::kKey && EqualsNoCase(parts.name, wanted)) return i;
    }
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  const std::optional<std::size_t> line = FindKeyLine(section, key);
  if (!line) return std::nullopt;
  return std::string(Classify(lines_[*line]).value);
}

std::string IniDocument::GetString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
  std::optional<std::string> value = Find(section, key);
  return value ? std::move(*value) : std::string(fallback);
}

int IniDocument::GetInt(std::string_view section, std::string_view key, int fallback) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value || value->empty()) return fallback;
  std::size_t i = 0;
  bool negative = false;
  if ((*value)[i] == '+' || (*value)[i] == '-') negative = (*value)[i++] == '-';
  std::int64_t magnitude = 0;
  for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i) {
    // Saturates rather than wraps: a huge number means "large", not some other value.
    magnitude = std::min<std::int64_t>(magnitude * 10 + ((*value)[i] - '0'), std::int64_t{INT_MAX} + 1);
  }
  // magnitude stops one above INT_MAX so that INT_MIN can be reached: with a 32-bit int,
  // "-3000000000" gives -2147483648 and "3000000000" gives 2147483647.
  const std::int64_t result = negative ? -magnitude : std::min<std::int64_t>(magnitude, INT_MAX);
  return static_cast<int>(result);
}

bool IniDocument::GetStruct(std::string_view section, std::string_view key, void *buffer,
                            std::size_t size) const {
  const std::optional<std::string> value = Find(section, key);
  // For size 2 the text must have 6 digits: "123446" holds the bytes 12 and 34 and their sum 46.
  if (!value || value->size() != 2 * size + 2) return false;
  // Decoded aside, so that buffer stays untouched until the digits and the sum have passed.
  std::vector<unsigned char> bytes(size + 1);
  for (std::size_t i = 0; i <= size; ++i) {
    const int high = HexDigit((*value)[2 * i]);
    const int low = HexDigit((*value)[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
  if ((sum & 0xFF) != bytes[size]) return false;
  if (size > 0) std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size),
                          static_cast<unsigned char *>(buffer));
  return true;
}

bool IniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::optional<std::string> header = SectionLine(section);
  std::optional<std::string> line = KeyLine(key, value);
  if (!header || !line) return false;
  if (const std::optional<std::size_t> found = FindKeyLine(section, key)) {
    // Keeps the key's spelling as the file has it.
    std::string existing(Classify(lines_[*found]).name);
    // The line is rebuilt from the trimmed name, so "  Key = 1" given the value 2 becomes "Key=2".
    lines_[*found] = existing + "=" + std::string(value);
    return true;
  }
  const std::vector<Range> ranges = Sections(section);
  if (ranges.empty()) {
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back(*header);
    lines_.push_back(std::move(*line));
    return true;
  }
  // A new key joins the first occurrence of the section, after its last key or, without keys,
  // right after the header. With the header at 0, "a=1" at 1, a blank line at 2 and a comment at
  // 3, at becomes 2.
  std::size_t at = ranges.front().header + 1;
  for (std::size_t i = at; i < ranges.front().end; ++i) {
    if (Classify(lines_[i]).kind == LineKind::kKey) at = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(*line));
  return true;
}

bool IniDocument::WriteInt(std::string_view section, std::string_view key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return WriteString(section, key, text);
}

bool IniDocument::WriteStruct(std::string_view section, std::string_view key, const void *buffer,
                              std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto *bytes = static_cast<const unsigned char *>(buffer);
  std::string text;
  text.reserve(2 * size + 2);
  unsigned sum = 0;
  // The extra round at i == size writes the low byte of the sum: FF and 02 add up to 101 hex, so
  // the text is "FF0201". GetStruct expects this layout.
  for (std::size_t i = 0; i <= size; ++i) {
    const unsigned byte = i < size ? bytes[i] : (sum & 0xFF);
    if (i < size) sum += byte;
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return WriteString(section, key, text);
}

bool IniDocument::WriteSection(std::string_view section, const std::vector<std::string> &lines) {
  const std::optional<std::string> header = SectionLine(section);
  if (!header) return false;
  // All lines are checked before the first change. A header among them would start another section
  // and put the lines after it outside this one.
  for (const std::string &line : lines) {
    if (HasLineBreak(line) || Classify(line).kind == LineKind::kSection) return false;
  }
  const std::vector<Range> ranges = Sections(section);
  if (ranges.empty()) {
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back(*header);
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    return true;
  }
  // Every occurrence goes; the first keeps its header and place. Blank lines that close a section
  // separate it from the next one and stay.
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    std::size_t end = range->end;
    while (end > range->header + 1 && Trim(lines_[end - 1]).empty()) --end;
    // Erasing from the last range to the first keeps the earlier indexes valid. rend() - 1 is the
    // first occurrence, which loses only its content; the others lose their header too.
    const std::size_t begin = range->header + (range == ranges.rend() - 1 ? 1 : 0);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(ranges.front().header + 1), lines.begin(),
                lines.end());
  return true;
}

void IniDocument::DeleteSection(std::string_view section) {
  // These indexes are taken before any erase, hence the backward walk. Blank lines that close the
  // section go too, unlike in WriteSection.
  const std::vector<Range> ranges = Sections(section);
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
  }
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  // Every occurrence, so that a shadowed duplicate does not come to light.
  while (const std::optional<std::size_t> found = FindKeyLine(section, key)) {
    // Erasing shifts the lines behind it, so the loop searches anew each time.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*found));
  }
}

// ---- CIniFile ----

CIniFile::CIniFile(std::filesystem::path path) : path_(std::move(path)) {}

// Tells a missing file from one that cannot be read, because Update may create the first but must
// not replace the second. document is assigned only on kRead.
CIniFile::LoadResult CIniFile::Load(IniDocument &document) const {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path_.c_str(), "rb"));
  if (!file) return (errno == ENOENT || errno == ENOTDIR) ? LoadResult::kMissing : LoadResult::kUnreadable;
  std::string text;
  char chunk[8192];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, n);
  // fread returns 0 both at the end and on an error; without this test a partly read file would
  // pass as whole and Update could write it back cut short.
  if (std::ferror(file.get())) return LoadResult::kUnreadable;
  document = IniDocument::Parse(text);
  return LoadResult::kRead;
}

bool CIniFile::BeforeReplace(const std::filesystem::path &) { return true; }

bool CIniFile::Save(const IniDocument &document) {
  AtomicFileWriter writer(path_);
  writer.Write(document.Text());
  return writer.Commit([this](const std::filesystem::path &temporary) { return BeforeReplace(temporary); });
}

IniDocument CIniFile::Read() const {
  std::lock_guard lock(mutex_);
  IniDocument document;
  Load(document);  // an unreadable file reads as empty
  return document;
}

bool CIniFile::Update(const std::function<bool(IniDocument &)> &edit) {
  // Held across load, edit and save, so that two updates cannot start from the same old text and
  // lose one edit. The mutex is not recursive: edit must work on its document and not call this
  // object's reads or writes.
  std::lock_guard lock(mutex_);
  IniDocument original;
  // Never overwrite a file whose content could not be read: it would be lost.
  if (Load(original) == LoadResult::kUnreadable) return false;
  IniDocument edited = original;
  const bool edited_ok = edit(edited);
  // An edit that changes nothing causes no rewrite and does not create a missing file.
  if (edited == original) return edited_ok;
  // A false from edit does not stop the save: what it changed is still written.
  return Save(edited) && edited_ok;
}

// Loads the whole file for one value. For values that belong together call Read once, as a write
// may come between two calls.
std::string CIniFile::GetString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  return Read().GetString(section, key, fallback);
}

int CIniFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
  return Read().GetInt(section, key, fallback);
}

bool CIniFile::GetStruct(std::string_view section, std::string_view key, void *buffer, std::size_t size) const {
  return Read().GetStruct(section, key, buffer, size);
}

bool CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return Update([&](IniDocument &d) { return d.WriteString(section, key, value); });
}

bool CIniFile::WriteInt(std::string_view section, std::string_view key, int value) {
  return Update([&](IniDocument &d) { return d.WriteInt(section, key, value); });
}

bool CIniFile::WriteStruct(std::string_view section, std::string_view key, const void *buffer,
                           std::size_t size) {
  return Update([&](IniDocument &d) { return d.WriteStruct(section, key, buffer, size); });
}

bool CIniFile::WriteSection(std::string_view section, const std::vector<std::string> &lines) {
  return Update([&](IniDocument &d) { return d.WriteSection(section, lines); });
}

// Also true when the section is absent; the file is then not rewritten.
bool CIniFile::DeleteSection(std::string_view section) {
  return Update([&](IniDocument &d) {
    d.DeleteSection(section);
    return true;
  });
}

bool CIniFile::DeleteKey(std::string_view section, std::string_view key) {
  return Update([&](IniDocument &d) {
    d.DeleteKey(section, key);
    return true;
  });
}
