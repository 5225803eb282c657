#include "files/record_parser.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::uint8_t kNotHex = 0x80;

constexpr std::array<std::uint8_t, 256> MakeHexTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto &value : table) value = kNotHex;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  return table;
}
constexpr std::array<std::uint8_t, 256> kHex = MakeHexTable();

inline bool IsHex(char c) { return kHex[static_cast<unsigned char>(c)] != kNotHex; }

// Two hex digits at once: the byte they spell, or kNotHexPair when either is not a digit. Indexed
// by the two characters as they lie in memory, first character in the low byte.
constexpr std::uint16_t kNotHexPair = 0x100;
std::array<std::uint16_t, 65536> MakePairTable() {
  std::array<std::uint16_t, 65536> table{};
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const unsigned hi = kHex[first], lo = kHex[second];
      table[first | second << 8] =
          (hi | lo) & kNotHex ? kNotHexPair : static_cast<std::uint16_t>(hi << 4 | lo);
    }
  }
  return table;
}
const std::array<std::uint16_t, 65536> kHexPair = MakePairTable();

inline unsigned PairAt(const unsigned char *p) { return kHexPair[p[0] | p[1] << 8]; }

// count bytes from 2 x count digits, adding them to sum; false when a character is not a digit.
// One table load per byte and no branch per byte: the bad-digit bit is gathered and tested once.
// The pointers are declared unaliased: out is a byte array, which would otherwise make the
// compiler reload the text after every store.
inline bool DecodeHex(const char *text, std::size_t count, std::uint8_t *__restrict out, unsigned &sum) {
  const auto *__restrict chars = reinterpret_cast<const unsigned char *>(text);
  unsigned bad = 0;
  unsigned total = 0;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const unsigned b0 = PairAt(chars + 2 * i), b1 = PairAt(chars + 2 * i + 2);
    const unsigned b2 = PairAt(chars + 2 * i + 4), b3 = PairAt(chars + 2 * i + 6);
    bad |= b0 | b1 | b2 | b3;
    out[i] = static_cast<std::uint8_t>(b0);
    out[i + 1] = static_cast<std::uint8_t>(b1);
    out[i + 2] = static_cast<std::uint8_t>(b2);
    out[i + 3] = static_cast<std::uint8_t>(b3);
    total += (b0 + b1 + b2 + b3) & 0x3FF;
  }
  for (; i < count; ++i) {
    const unsigned b = PairAt(chars + 2 * i);
    bad |= b;
    out[i] = static_cast<std::uint8_t>(b);
    total += b & 0xFF;
  }
  sum += total;
  return (bad & kNotHexPair) == 0;
}

// The first position in [from, to) that holds no hex digit; a position past the line's end
// counts as one (the record is cut short there).
inline std::size_t FirstNonHex(const char *text, std::size_t size, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (i >= size || !IsHex(text[i])) return i;
  }
  return to;
}

constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

}  // namespace

bool RecordParser::Fail(const char *message) {
  failed_ = true;
  hooks_.Error(line_, message);
  return false;
}

bool RecordParser::FailDigit(const char *field, const char *text, std::size_t size, std::size_t at) {
  // Past the end the line's own end is what was found.
  const char found = at < size ? text[at] : '\n';
  char message[96];
  std::snprintf(message, sizeof message, "parsing %s, expecting hex digit, found '%c'", field, found);
  return Fail(message);
}

bool RecordParser::CloseSegment() {
  if (!segmentOpen_) return true;
  segmentOpen_ = false;
  if (!hooks_.EndSegment()) {
    failed_ = true;
    return false;
  }
  return true;
}

bool RecordParser::DataEvent(std::uint64_t address, const std::uint8_t *bytes, std::size_t count) {
  // Empty records carry nothing and must not leave an empty segment behind.
  if (count == 0) return true;
  if (address + count > kAddressSpace) {
    char message[96];
    std::snprintf(message, sizeof message, "data at 0x%08" PRIX64 " runs past the end of the address space",
                  address);
    return Fail(message);
  }
  if (segmentOpen_ && address != segmentEnd_ && !CloseSegment()) return false;
  if (!segmentOpen_) {
    if (!hooks_.BeginSegment(static_cast<std::uint32_t>(address))) {
      failed_ = true;
      return false;
    }
    segmentOpen_ = true;
  }
  segmentEnd_ = address + count;
  if (!hooks_.Data(bytes, count)) {
    failed_ = true;
    return false;
  }
  return true;
}

// ':' count(2) address(4) type(2) data(2 x count) checksum(2), then anything.
bool RecordParser::HexLine(const char *text, std::size_t size) {
  std::size_t bad = FirstNonHex(text, size, 1, 3);
  if (bad != 3) return FailDigit("count", text, size, bad);
  const std::size_t count = static_cast<std::size_t>(kHex[static_cast<unsigned char>(text[1])] << 4 |
                                                     kHex[static_cast<unsigned char>(text[2])]);
  const std::size_t need = 11 + 2 * count;
  unsigned sum = 0;
  if (size < need || !DecodeHex(text + 1, count + 5, record_.data(), sum)) {
    bad = FirstNonHex(text, size, 3, need);
    const char *field = bad < 7 ? "addr" : bad < 9 ? "recType" : bad < 9 + 2 * count ? "data" : "checksum";
    return FailDigit(field, text, size, bad);
  }
  if ((sum & 0xFF) != 0) {
    const unsigned found = record_[4 + count];
    const unsigned expecting = (found - sum) & 0xFF;
    char message[64];
    std::snprintf(message, sizeof message, "found checksum 0x%02x, expecting 0x%02x", found, expecting);
    return Fail(message);
  }
  const std::uint8_t *data = record_.data() + 4;
  const unsigned type = record_[3];
  auto needs = [&](std::size_t bytes) {
    if (count >= bytes) return true;
    char message[64];
    std::snprintf(message, sizeof message, "record type %u needs %zu data bytes, found %zu", type, bytes, count);
    return Fail(message);
  };
  switch (type) {
    case 0: {
      const std::uint64_t address = std::uint64_t{linearBase_} + segmentBase_ +
                                    (static_cast<unsigned>(record_[1]) << 8 | record_[2]);
      return DataEvent(address, data, count);
    }
    case 1:
      // End of file closes the segment; later records are still read.
      return CloseSegment();
    case 2:
      if (!needs(2)) return false;
      segmentBase_ = (static_cast<std::uint32_t>(data[0]) << 8 | data[1]) << 4;
      return true;
    case 3:
      return true;
    case 4:
      if (!needs(2)) return false;
      linearBase_ = (static_cast<std::uint32_t>(data[0]) << 8 | data[1]) << 16;
      return true;
    case 5:
      if (!needs(4)) return false;
      startLinear_ = static_cast<std::uint32_t>(data[0]) << 24 | static_cast<std::uint32_t>(data[1]) << 16 |
                     static_cast<std::uint32_t>(data[2]) << 8 | data[3];
      return true;
    default: {
      char message[64];
      std::snprintf(message, sizeof message, "Unrecognized record type: %u", type);
      return Fail(message);
    }
  }
}

// 'S' digit count(2), then count bytes: address, data, checksum; then anything.
bool RecordParser::SrecLine(const char *text, std::size_t size) {
  if (size == 0 || text[0] != 'S') return Fail("doesn't start with an 'S'");
  const char digit = size > 1 ? text[1] : '\n';
  if (digit < '0' || digit > '9') {
    char message[64];
    std::snprintf(message, sizeof message, "expecting digit (0-9), found: '%c'", digit);
    return Fail(message);
  }
  std::size_t bad = FirstNonHex(text, size, 2, 4);
  if (bad != 4) return FailDigit("count", text, size, bad);
  const std::size_t count = static_cast<std::size_t>(kHex[static_cast<unsigned char>(text[2])] << 4 |
                                                     kHex[static_cast<unsigned char>(text[3])]);
  static constexpr std::size_t kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
  const std::size_t type = static_cast<std::size_t>(digit - '0');
  const std::size_t addressBytes = kAddressBytes[type];
  const bool isData = type >= 1 && type <= 3;
  if (count < 1 || (isData && count < addressBytes + 1)) {
    char message[64];
    std::snprintf(message, sizeof message, "byte count %zu too small for an S%c record", count, digit);
    return Fail(message);
  }
  const std::size_t need = 4 + 2 * count;
  unsigned sum = static_cast<unsigned>(count);
  if (size < need || !DecodeHex(text + 4, count, record_.data(), sum)) {
    bad = FirstNonHex(text, size, 4, need);
    const char *field = bad < 4 + 2 * addressBytes ? "addr" : bad < need - 2 ? "data" : "checksum";
    return FailDigit(field, text, size, bad);
  }
  const unsigned found = record_[count - 1];
  const unsigned expecting = ~(sum - found) & 0xFF;
  if (found != expecting) {
    char message[64];
    std::snprintf(message, sizeof message, "found checksum 0x%02x, expecting 0x%02x", found, expecting);
    return Fail(message);
  }
  if (isData) {
    std::uint64_t address = 0;
    for (std::size_t i = 0; i < addressBytes; ++i) address = address << 8 | record_[i];
    return DataEvent(address, record_.data() + addressBytes, count - addressBytes - 1);
  }
  if (type == 4 || type == 6) {
    char message[64];
    std::snprintf(message, sizeof message, "Unrecognized S-Record: S%c", digit);
    return Fail(message);
  }
  return CloseSegment();
}

bool RecordParser::Line(const char *text, std::size_t size) {
  ++line_;
  bool ok = true;
  const char first = size > 0 ? text[0] : '\0';
  switch (format_) {
    case Format::kUndecided:
      // Text before the first record (a comment, a title) is skipped.
      if (first == 'S') {
        format_ = Format::kSrec;
        ok = SrecLine(text, size);
      } else if (first == ':') {
        format_ = Format::kHex;
        ok = HexLine(text, size);
      }
      break;
    case Format::kHex:
      if (first == ':') ok = HexLine(text, size);
      break;
    case Format::kSrec:
      ok = SrecLine(text, size);
      break;
  }
  hooks_.LineRead();
  return ok;
}

bool RecordParser::Feed(const char *text, std::size_t size) {
  if (failed_) return false;
  const char *end = text + size;
  while (text < end) {
    const char *newline = static_cast<const char *>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
    const char *lineEnd = newline ? newline : end;
    if (!newline || partialPending_) {
      // Keep the head of a line that goes on in the next piece.
      const std::size_t take = std::min(static_cast<std::size_t>(lineEnd - text), kKeptLine - partialSize_);
      std::memcpy(partial_.data() + partialSize_, text, take);
      partialSize_ += take;
      partialPending_ = true;
      if (!newline) return true;
      partialPending_ = false;
      const std::size_t kept = partialSize_;
      partialSize_ = 0;
      if (!Line(partial_.data(), kept)) return false;
    } else if (!Line(text, static_cast<std::size_t>(newline - text))) {
      return false;
    }
    text = newline + 1;
  }
  return true;
}

bool RecordParser::Finish() {
  if (failed_) return false;
  if (partialPending_) {
    partialPending_ = false;
    const std::size_t kept = partialSize_;
    partialSize_ = 0;
    if (!Line(partial_.data(), kept)) return false;
  }
  if (!CloseSegment()) return false;
  hooks_.Finish();
  // A second call finds nothing more to do and must not finish twice.
  failed_ = true;
  return true;
}

bool ParseRecordText(std::string_view text, RecordHooks &hooks) {
  RecordParser parser(hooks);
  return parser.Feed(text.data(), text.size()) && parser.Finish();
}

namespace {
struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
}  // namespace

bool ParseRecordFile(const std::filesystem::path &path, RecordHooks &hooks) {
  auto report = [&](const char *format, std::uint64_t line) {
    const std::string name = path.string();
    std::string message(name.size() + 64, '\0');
    message.resize(static_cast<std::size_t>(std::snprintf(message.data(), message.size(), format, name.c_str())));
    hooks.Error(line, message);
    return false;
  };
  // Only regular files: a directory or a pipe named like a firmware file must not block or
  // pass for an empty file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return report("Unable to open file '%s' for reading", 0);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return report("Unable to open file '%s' for reading", 0);
  // The parser copies nothing it does not need, so stdio's own buffer would only add a copy.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  constexpr std::size_t kChunk = 256 * 1024;
  std::unique_ptr<char[]> chunk(new (std::nothrow) char[kChunk]);
  if (!chunk) return report("Unable to open file '%s' for reading", 0);
  RecordParser parser(hooks);
  for (;;) {
    const std::size_t got = std::fread(chunk.get(), 1, kChunk, file.get());
    if (got > 0 && !parser.Feed(chunk.get(), got)) return false;
    if (got < kChunk) break;
  }
  if (std::ferror(file.get())) return report("Unable to read file '%s'", parser.LineCount());
  return parser.Finish();
}
