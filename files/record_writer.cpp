#include "files/record_writer.h"

#include "common/atomic_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "common/text_case.h"

namespace {

constexpr std::uint32_t kRecordBytes = 32;    // data bytes per record
constexpr std::uint32_t kBlockRecords = 256;  // data records between two extended address records at most
constexpr std::uint64_t kAddressSpace = 0x100000000ULL;
constexpr std::size_t kFlushAt = 1u << 20;  // text gathered before one write to the file

// "00".."FF" (or "00".."ff"): one lookup per byte instead of a formatted print.
struct HexPairs {
  std::array<char, 512> digits{};
  constexpr explicit HexPairs(const char *alphabet) {
    for (int i = 0; i < 256; ++i) {
      digits[2 * i] = alphabet[i >> 4];
      digits[2 * i + 1] = alphabet[i & 15];
    }
  }
};
constexpr HexPairs kUpper("0123456789ABCDEF");
constexpr HexPairs kLower("0123456789abcdef");

inline char *PutByte(char *p, const HexPairs &pairs, std::uint8_t b) {
  std::memcpy(p, &pairs.digits[2 * b], 2);
  return p + 2;
}

inline char *PutLineEnd(char *p) {
  p[0] = '\r';
  p[1] = '\n';
  return p + 2;
}

// Data bytes in upper case; returns their sum for the checksum.
inline char *PutData(char *p, const std::uint8_t *data, std::uint32_t n, unsigned &sum) {
  for (std::uint32_t i = 0; i < n; ++i) {
    sum += data[i];
    p = PutByte(p, kUpper, data[i]);
  }
  return p;
}

// Room for the worst case is made first, then the text is written through a pointer and out is cut
// back to what was written.
constexpr std::size_t kHexExtendedLength = 17;                        // ":02000004hhhhcc\r\n"
constexpr std::size_t kHexRecordLength = 1 + 8 + 2 * kRecordBytes + 4;  // ':' count addr type data cs CR LF
constexpr std::size_t kSrecRecordLength = 2 + 2 + 8 + 2 * kRecordBytes + 4;

}  // namespace

std::uint32_t WritableBytes(const _DataSegment &seg) {
  std::uint64_t n = std::min<std::uint64_t>(seg.size, seg.data.size());
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, kAddressSpace - seg.start));
}

std::uint32_t AppendHexRecords(std::string &out, const _DataSegment &seg, std::uint32_t offset) {
  const std::uint32_t total = WritableBytes(seg);
  if (offset >= total) return total;
  const std::size_t used = out.size();
  out.resize(used + kHexExtendedLength + kBlockRecords * kHexRecordLength);
  char *const begin = out.data() + used;
  char *p = begin;

  std::uint32_t address = seg.start + offset;  // cannot wrap: offset < total <= 4 GB - start
  if (address > 0xFFFF) {
    const std::uint8_t hi = static_cast<std::uint8_t>(address >> 24), lo = static_cast<std::uint8_t>(address >> 16);
    std::memcpy(p, ":02000004", 9);
    p = PutByte(p + 9, kUpper, hi);
    p = PutByte(p, kUpper, lo);
    p = PutByte(p, kUpper, static_cast<std::uint8_t>(-(0x02 + 0x04 + hi + lo)));
    p = PutLineEnd(p);
  }
  for (std::uint32_t records = 1;; ++records) {
    const std::uint32_t n = std::min(kRecordBytes, total - offset);
    const std::uint16_t low = static_cast<std::uint16_t>(address);
    unsigned sum = n + (low >> 8) + (low & 0xFF);
    *p++ = ':';
    p = PutByte(p, kUpper, static_cast<std::uint8_t>(n));
    p = PutByte(p, kUpper, static_cast<std::uint8_t>(low >> 8));
    p = PutByte(p, kUpper, static_cast<std::uint8_t>(low));
    p = PutByte(p, kUpper, 0x00);
    p = PutData(p, seg.data.data() + offset, n, sum);
    p = PutByte(p, kUpper, static_cast<std::uint8_t>(-sum));
    p = PutLineEnd(p);
    offset += n;
    address += n;  // may become 0 after the last byte of the address space; the loop ends then
    // A record that starts in the last 32 bytes of a 64 KB page ends the block, so that the next
    // record gets the extended address record of its page.
    if (offset == total || records == kBlockRecords || low > 0xFFDF) break;
  }
  out.resize(used + static_cast<std::size_t>(p - begin));
  return offset;
}

void AppendHexSegment(std::string &out, const _DataSegment &seg) {
  const std::uint32_t total = WritableBytes(seg);
  for (std::uint32_t offset = 0; offset < total;) offset = AppendHexRecords(out, seg, offset);
}

void AppendHexEnd(std::string &out) { out += ":00000001FF\r\n"; }

SrecWidth SrecWidthFor(std::uint32_t lastAddress) {
  if (lastAddress >= 0x1000000) return SrecWidth::S3;
  if (lastAddress < 0x10000) return SrecWidth::S1;
  return SrecWidth::S2;
}

SrecWidth ChooseSrecWidth(const _DataSegment *segments, std::size_t count) {
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t n = WritableBytes(segments[i]);
    if (n) last = std::max(last, static_cast<std::uint32_t>(segments[i].start + (n - 1)));
  }
  return SrecWidthFor(last);
}

std::uint32_t AppendSrecRecords(std::string &out, const _DataSegment &seg, SrecWidth width, std::uint32_t offset) {
  const std::uint32_t total = WritableBytes(seg);
  if (offset >= total) return total;
  const int addressBytes = width == SrecWidth::S3 ? 4 : width == SrecWidth::S2 ? 3 : 2;
  const char type = width == SrecWidth::S3 ? '3' : width == SrecWidth::S2 ? '2' : '1';
  const std::size_t used = out.size();
  out.resize(used + kBlockRecords * kSrecRecordLength);
  char *const begin = out.data() + used;
  char *p = begin;

  for (std::uint32_t records = 0; records < kBlockRecords && offset < total; ++records) {
    const std::uint32_t n = std::min(kRecordBytes, total - offset);
    const std::uint32_t address = seg.start + offset;
    const std::uint8_t count = static_cast<std::uint8_t>(n + addressBytes + 1);
    unsigned sum = count;
    *p++ = 'S';
    *p++ = type;
    p = PutByte(p, kLower, count);
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
      const std::uint8_t b = static_cast<std::uint8_t>(address >> shift);
      sum += b;
      p = PutByte(p, kLower, b);
    }
    p = PutData(p, seg.data.data() + offset, n, sum);
    p = PutByte(p, kUpper, static_cast<std::uint8_t>(~sum));
    p = PutLineEnd(p);
    offset += n;
  }
  out.resize(used + static_cast<std::size_t>(p - begin));
  return offset;
}

void AppendSrecSegment(std::string &out, const _DataSegment &seg, SrecWidth width) {
  const std::uint32_t total = WritableBytes(seg);
  for (std::uint32_t offset = 0; offset < total;) offset = AppendSrecRecords(out, seg, width, offset);
}

void AppendSrecEnd(std::string &out, SrecWidth width) {
  switch (width) {
    case SrecWidth::S3: out += "S70500000000FA\r\n"; break;
    case SrecWidth::S2: out += "S804000000FB\r\n"; break;
    case SrecWidth::S1: out += "S9030000FC\r\n"; break;
  }
}

namespace {

enum class RecordFormat { None, Hex, Srec };

RecordFormat FormatOf(const std::filesystem::path &path) {
  const std::string ext = LowerCase(path.extension().string());
  if (ext == ".hex") return RecordFormat::Hex;
  if (ext == ".srec" || ext == ".s19") return RecordFormat::Srec;
  return RecordFormat::None;
}

// The text is gathered in one large buffer and handed to the file in big unbuffered writes; the first
// failed write ends the file.
class RecordFileOutput {
 public:
  explicit RecordFileOutput(AtomicFileWriter &file) : file_(file) { text_.reserve(kFlushAt + 64 * 1024); }

  std::string &Text() { return text_; }
  bool Ok() const { return ok_; }
  void FlushIfFull() {
    if (text_.size() >= kFlushAt) Flush();
  }
  void Flush() {
    if (ok_ && !text_.empty()) ok_ = file_.Write(text_);
    text_.clear();
  }
  // Puts the file in place of the old one; false, with the old one kept, when anything failed.
  bool Close(const FileReplaceHook &beforeReplace) {
    Flush();
    return ok_ && file_.Commit(beforeReplace);
  }

 private:
  AtomicFileWriter &file_;
  std::string text_;
  bool ok_ = true;
};

}  // namespace

int WriteRecordFile(const std::filesystem::path &path, const _DataSegment *segments, std::size_t count,
                    const FileReplaceHook &beforeReplace) {
  const RecordFormat format = FormatOf(path);
  // Nothing is written for another extension; the file is not even created.
  if (format == RecordFormat::None) return 1;
  if (count && !segments) return 0;
  // A segment with fewer bytes than its size, or one past the address space, cannot be saved whole.
  for (std::size_t i = 0; i < count; ++i)
    if (WritableBytes(segments[i]) != segments[i].size) return 0;

  AtomicFileWriter file(path);
  if (!file.Ok()) return 0;
  RecordFileOutput output(file);

  const SrecWidth width = ChooseSrecWidth(segments, count);
  for (std::size_t i = 0; i < count && output.Ok(); ++i) {
    const _DataSegment &seg = segments[i];
    for (std::uint32_t offset = 0; offset < seg.size && output.Ok();) {
      offset = format == RecordFormat::Hex ? AppendHexRecords(output.Text(), seg, offset)
                                           : AppendSrecRecords(output.Text(), seg, width, offset);
      output.FlushIfFull();
    }
  }
  if (format == RecordFormat::Hex)
    AppendHexEnd(output.Text());
  else
    AppendSrecEnd(output.Text(), width);
  return output.Close(beforeReplace) ? 1 : 0;
}

int WriteBinaryFile(const std::filesystem::path &path, const std::uint8_t *data, std::size_t size,
                    const FileReplaceHook &beforeReplace) {
  if (size && !data) return 0;
  AtomicFileWriter file(path);
  file.Write(data, size);
  return file.Commit(beforeReplace) ? 1 : 0;
}
