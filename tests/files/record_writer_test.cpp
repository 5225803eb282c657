#include "files/record_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// n bytes counting up from first.
_DataSegment Seg(std::uint32_t start, std::uint32_t n, std::uint8_t first = 0) {
  // size matches the data's length here; tests that need a mismatch change size afterwards. Values
  // wrap to 0 after 255.
  _DataSegment seg;
  seg.start = start;
  seg.size = n;
  for (std::uint32_t i = 0; i < n; ++i) seg.data.push_back(static_cast<std::uint8_t>(first + i));
  return seg;
}

// n bytes that no simple pattern in the writer could fake.
_DataSegment NoiseSeg(std::uint32_t start, std::uint32_t n, std::uint32_t seed) {
  _DataSegment seg;
  seg.start = start;
  seg.size = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    // A linear congruential step in wrapping 32-bit arithmetic. The top byte is taken because the
    // low bits of such a generator repeat after short periods. The same seed gives the same bytes
    // on every run.
    seed = seed * 1664525u + 1013904223u;
    seg.data.push_back(static_cast<std::uint8_t>(seed >> 24));
  }
  return seg;
}

std::string HexText(const std::vector<_DataSegment> &segs) {
  std::string out;
  for (const auto &seg : segs) AppendHexSegment(out, seg);
  AppendHexEnd(out);
  return out;
}

std::string SrecText(const std::vector<_DataSegment> &segs) {
  std::string out;
  // The width is chosen once over all segments, before any line is written, because the data
  // records and the termination record share it.
  const SrecWidth width = ChooseSrecWidth(segs.data(), segs.size());
  for (const auto &seg : segs) AppendSrecSegment(out, seg, width);
  AppendSrecEnd(out, width);
  return out;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      // Adds a failure instead of asserting, since gtest's fatal assertions cannot be used in a
      // function that returns a value.
      ADD_FAILURE() << "line without CR LF: " << text.substr(pos);
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// One HEX record, decoded on its own terms (with its checksum checked), to look at long outputs.
struct HexRecord {
  unsigned type = 0;
  unsigned address = 0;
  std::vector<std::uint8_t> data;
};

std::vector<HexRecord> DecodeHex(const std::string &text) {
  std::vector<HexRecord> records;
  for (const std::string &line : Lines(text)) {
    std::vector<std::uint8_t> bytes;
    // The shortest record has 11 characters: a colon and five bytes for count, address (two), type
    // and checksum. Whole bytes after the colon make the length odd.
    if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0) {
      ADD_FAILURE() << "malformed record " << line;
      continue;
    }
    unsigned sum = 0;
    for (std::size_t i = 1; i < line.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
      sum += bytes.back();
    }
    EXPECT_EQ(sum & 0xFF, 0u) << "checksum of " << line;
    EXPECT_EQ(bytes[0] + 5u, bytes.size()) << "count of " << line;
    HexRecord rec;
    rec.address = bytes[1] << 8 | bytes[2];
    rec.type = bytes[3];
    rec.data.assign(bytes.begin() + 4, bytes.end() - 1);
    records.push_back(rec);
  }
  return records;
}

struct GoldenCase {
  const char *name;
  bool hex;
  std::vector<_DataSegment> segs;
  const char *text;
};

TEST(RecordWriterText, GoldenFiles) {
  // In the case that leaves the first page, the first 32 bytes run from 0xFFFF to 0x1001E in one
  // record, and only the byte at 0x1001F needs the extended record 0001 and offset 001F. S-record
  // addresses are expected in lower case and data in upper case. The empty segment at 0 guards the
  // choice of width: start + size - 1 would wrap to 0xFFFFFFFF and ask for S3.
  const GoldenCase cases[] = {
      {"40 bytes in a high page", true, {Seg(0x08000000, 40)},
       ":020000040800F2\r\n"
       ":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0\r\n"
       ":080020002021222324252627BC\r\n"
       ":00000001FF\r\n"},
      {"first page needs no extended record", true, {Seg(0, 3, 1)}, ":03000000010203F7\r\n:00000001FF\r\n"},
      {"leaving the first page", true, {Seg(0xFFFF, 33, 1)},
       ":20FFFF000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D2\r\n"
       ":020000040001F9\r\n"
       ":01001F0021BF\r\n"
       ":00000001FF\r\n"},
      // Cut every 32 bytes from the segment's start; FFDF is not in the page's last 32 bytes, FFFF is,
      // and its record runs on into the next page whole.
      {"records around a page boundary", true, {Seg(0x0800FFBF, 104)},
       ":020000040800F2\r\n"
       ":20FFBF00000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F32\r\n"
       ":20FFDF00202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F12\r\n"
       ":20FFFF00404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5FF2\r\n"
       ":020000040801F1\r\n"
       ":08001F006061626364656667BD\r\n"
       ":00000001FF\r\n"},
      {"segment starting 16 bytes before a page end", true, {Seg(0x0800FFF0, 48)},
       ":020000040800F2\r\n"
       ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\r\n"
       ":020000040801F1\r\n"
       ":10001000202122232425262728292A2B2C2D2E2F68\r\n"
       ":00000001FF\r\n"},
      {"several segments", true, {Seg(0, 2, 0x10), Seg(0x08000000, 2, 0x20), Seg(0x08010000, 2, 0x30)},
       ":020000001011DD\r\n"
       ":020000040800F2\r\n"
       ":020000002021BD\r\n"
       ":020000040801F1\r\n"
       ":0200000030319D\r\n"
       ":00000001FF\r\n"},
      {"hex segment ending at the top of the address space", true, {Seg(0xFFFFFFF0, 16)},
       ":02000004FFFFFC\r\n"
       ":10FFF000000102030405060708090A0B0C0D0E0F89\r\n"
       ":00000001FF\r\n"},
      {"empty segments write nothing", true, {Seg(0, 0), Seg(0x08000000, 0), Seg(0x100, 1, 0x5A)},
       ":010100005AA4\r\n:00000001FF\r\n"},
      {"no segments", true, {}, ":00000001FF\r\n"},
      {"S1 below 64 KB", false, {Seg(0x1000, 3), Seg(0xFFFD, 3, 0xF0)},
       "S1061000000102E6\r\n"
       "S106fffdF0F1F22A\r\n"
       "S9030000FC\r\n"},
      {"S2 for every segment when the last ends at 0x1FFFF", false, {Seg(0x8000, 2, 0xA0), Seg(0x1FFFE, 2, 0xB0)},
       "S206008000A0A138\r\n"
       "S20601fffeB0B19A\r\n"
       "S804000000FB\r\n"},
      {"S3 when the last ends at 0x0800FFFF", false, {Seg(0x0800FFDC, 36)},
       "S3250800ffdc000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F07\r\n"
       "S3090800fffc202122236D\r\n"
       "S70500000000FA\r\n"},
      {"an empty last segment does not choose the width", false, {Seg(0x100, 2, 0xC0), Seg(0x01000000, 0)},
       "S1050100C0C178\r\n"
       "S9030000FC\r\n"},
      {"an empty segment at 0 is not 4 GB", false, {Seg(0, 0)}, "S9030000FC\r\n"},
      {"srec segment ending at the top of the address space", false, {Seg(0xFFFFFFFE, 2, 0xFE)},
       "S307fffffffeFEFF00\r\n"
       "S70500000000FA\r\n"},
  };
  for (const GoldenCase &c : cases) {
    EXPECT_EQ(c.hex ? HexText(c.segs) : SrecText(c.segs), c.text) << c.name;
  }
}

// The argument is the address of the last byte, not the one after it: 0xFFFF still fits the two
// address bytes of S1, 0x10000 needs the three of S2 and 0x1000000 the four of S3.
TEST(RecordWriterText, SrecWidthThresholds) {
  const std::pair<std::uint32_t, SrecWidth> cases[] = {
      {0, SrecWidth::S1},          {0xFFFF, SrecWidth::S1},     {0x10000, SrecWidth::S2},
      {0xFFFFFF, SrecWidth::S2},   {0x1000000, SrecWidth::S3},  {0xFFFFFFFF, SrecWidth::S3},
  };
  for (const auto &[last, width] : cases) EXPECT_EQ(SrecWidthFor(last), width) << std::hex << last;
}

// 8202 bytes: 256 full records, the same extended record again, and a 10-byte record at 2000.
TEST(RecordWriterText, HexRepeatsTheExtendedRecordAfter256Records) {
  const std::vector<std::string> lines = Lines(HexText({Seg(0x08000000, 8202)}));
  ASSERT_EQ(lines.size(), 260u);
  EXPECT_EQ(lines[0], ":020000040800F2");
  for (std::size_t i = 1; i <= 256; ++i) ASSERT_EQ(lines[i].substr(0, 3), ":20") << i;
  // The 256th data record starts at 255 * 32 = 8160 = 0x1FE0. The 10 bytes left of 8202 follow at
  // 8192 = 0x2000.
  EXPECT_EQ(lines[256].substr(0, 9), ":201FE000");
  EXPECT_EQ(lines[257], ":020000040800F2");
  EXPECT_EQ(lines[258].substr(0, 9), ":0A200000");
  EXPECT_EQ(lines[259], ":00000001FF");
}

// 70000 bytes across a page end: the upper address repeats every 8 KB, then changes with the page,
// and the records still carry every byte in order.
TEST(RecordWriterText, HexExtendedRecordsOverALongSegment) {
  // 70000 = 2187 * 32 + 16, so there are 2188 data records and the last, index 2187, has 16 bytes.
  // The page ends after 65536 / 32 = 2048 records, just where a repeat is due, so a single
  // extended record with 0x0801 stands there.
  const _DataSegment seg = NoiseSeg(0x08000000, 70000, 7);
  const std::vector<HexRecord> records = DecodeHex(HexText({seg}));
  std::vector<std::pair<std::size_t, unsigned>> extended;  // data records before it, upper address
  std::vector<std::uint8_t> bytes;
  std::uint32_t base = 0;
  std::size_t dataRecords = 0;
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().type, 1u);
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    const HexRecord &rec = records[i];
    if (rec.type == 4) {
      ASSERT_EQ(rec.data.size(), 2u);
      base = (rec.data[0] << 8 | rec.data[1]) << 16;
      extended.emplace_back(dataRecords, base >> 16);
      continue;
    }
    ASSERT_EQ(rec.type, 0u);
    // Base and 16-bit address together must point right after the bytes collected so far, so a
    // gap, an overlap or a wrong upper half fails at the record that causes it.
    ASSERT_EQ(base + rec.address, seg.start + bytes.size()) << "record " << i;
    EXPECT_EQ(rec.data.size(), dataRecords == 2187 ? 16u : 32u) << "record " << i;
    bytes.insert(bytes.end(), rec.data.begin(), rec.data.end());
    ++dataRecords;
  }
  const std::vector<std::pair<std::size_t, unsigned>> expected = {
      {0, 0x0800},    {256, 0x0800},  {512, 0x0800},  {768, 0x0800},  {1024, 0x0800},
      {1280, 0x0800}, {1536, 0x0800}, {1792, 0x0800}, {2048, 0x0801},
  };
  EXPECT_EQ(extended, expected);
  EXPECT_EQ(bytes, seg.data);
}

TEST(RecordWriterText, SrecRecordsCarryEveryByte) {
  const _DataSegment seg = NoiseSeg(0x00123456, 1000, 3);
  const std::vector<std::string> lines = Lines(SrecText({seg}));
  ASSERT_EQ(lines.size(), 33u);  // 31 full records, one of 8 bytes, the termination record
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string &line = lines[i];
    ASSERT_EQ(line.substr(0, 2), "S2");
    unsigned sum = 0;
    std::vector<std::uint8_t> fields;
    for (std::size_t k = 2; k + 1 < line.size(); k += 2) {
      fields.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(k, 2), nullptr, 16)));
      sum += fields.back();
    }
    // With the checksum included an S-record adds up to 0xFF, not to 0 as in HEX.
    EXPECT_EQ(sum & 0xFF, 0xFFu) << line;
    ASSERT_EQ(fields[0] + 1u, fields.size()) << line;
    EXPECT_EQ(static_cast<std::uint32_t>(fields[1] << 16 | fields[2] << 8 | fields[3]), seg.start + bytes.size());
    // Data starts at index 4, after the count and the three address bytes of S2; the last field is
    // the checksum.
    bytes.insert(bytes.end(), fields.begin() + 4, fields.end() - 1);
  }
  EXPECT_EQ(lines.back(), "S804000000FB");
  EXPECT_EQ(bytes, seg.data);
}

// Segments whose data cannot back their size, or that run past 4 GB, are written only as far as valid.
TEST(RecordWriterText, NothingIsReadOrAddressedPastTheSegment) {
  // The append functions write what is there: 2 bytes although size says 100, and 1 byte of 4 at
  // 0xFFFFFFFF, the last address. WriteRecordFile is stricter and refuses such segments, as a
  // later test shows.
  _DataSegment shortData = Seg(0x2000, 2, 0x11);
  shortData.size = 100;
  EXPECT_EQ(WritableBytes(shortData), 2u);
  EXPECT_EQ(HexText({shortData}), ":022000001112BB\r\n:00000001FF\r\n");
  _DataSegment pastTop = Seg(0xFFFFFFFF, 4, 0x42);
  EXPECT_EQ(WritableBytes(pastTop), 1u);
  EXPECT_EQ(SrecText({pastTop}), "S306ffffffff42BB\r\nS70500000000FA\r\n");
}

class RecordWriterFile : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(RecordWriterFile, ExtensionChoosesTheFormatWithoutRegardToCase) {
  const std::vector<_DataSegment> segs = {Seg(0x08000000, 40), Seg(0x08000100, 3)};
  const std::string hex = HexText(segs), srec = SrecText(segs);
  // A null text marks a name that yields no file. The result is 1 all the same, so a caller cannot
  // tell from it that a file was written. The last extension decides: i.hex.bak is not taken as
  // HEX.
  const std::pair<const char *, const std::string *> cases[] = {
      {"a.hex", &hex},   {"b.HEX", &hex},   {"c.srec", &srec}, {"d.SRec", &srec},
      {"e.s19", &srec},  {"f.S19", &srec},  {"g.bin", nullptr}, {"h.txt", nullptr},
      {"noext", nullptr}, {"i.hex.bak", nullptr},
  };
  for (const auto &[name, text] : cases) {
    const std::filesystem::path path = folder_ / name;
    EXPECT_EQ(WriteRecordFile(path, segs.data(), segs.size()), 1) << name;
    if (text)
      EXPECT_EQ(ReadFile(path), *text) << name;
    else
      EXPECT_FALSE(std::filesystem::exists(path)) << name << ": no file for another extension";
  }
}

// Several megabytes of text leave the buffer in more than one write; the file is the text, unchanged.
TEST_F(RecordWriterFile, LargeFilesAreTheSameText) {
  const std::vector<_DataSegment> segs = {NoiseSeg(0x08000000, 3u << 20, 1), NoiseSeg(0x08400000, 5000, 2)};
  ASSERT_EQ(WriteRecordFile(folder_ / "big.hex", segs.data(), segs.size()), 1);
  // Compared inside EXPECT_TRUE so that a failure does not print the texts, about 7.5 million
  // characters here (98304 records of 77, and more).
  EXPECT_TRUE(ReadFile(folder_ / "big.hex") == HexText(segs));
  ASSERT_EQ(WriteRecordFile(folder_ / "big.srec", segs.data(), segs.size()), 1);
  EXPECT_TRUE(ReadFile(folder_ / "big.srec") == SrecText(segs));
}

TEST_F(RecordWriterFile, ReplacesAnExistingFile) {
  const _DataSegment seg = Seg(0, 3, 1);
  ASSERT_EQ(WriteRecordFile(folder_ / "a.hex", &seg, 1), 1);
  // This text is shorter than the first, so if the old content were not cut off, its tail would
  // show in the exact comparison.
  const _DataSegment other = Seg(0x10, 1, 0xAA);
  ASSERT_EQ(WriteRecordFile(folder_ / "a.hex", &other, 1), 1);
  EXPECT_EQ(ReadFile(folder_ / "a.hex"), ":01001000AA45\r\n:00000001FF\r\n");
}

TEST_F(RecordWriterFile, CreationFailureIsZero) {
  const _DataSegment seg = Seg(0x08000000, 40);
  EXPECT_EQ(WriteRecordFile(folder_ / "missing" / "out.hex", &seg, 1), 0);
  EXPECT_EQ(WriteRecordFile(folder_ / "missing" / "out.srec", &seg, 1), 0);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
  // A folder of that name cannot be opened as a file either.
  std::filesystem::create_directory(folder_ / "dir.hex");
  EXPECT_EQ(WriteRecordFile(folder_ / "dir.hex", &seg, 1), 0);
}

// The device accepts the open and refuses every byte: the first (small file) or a middle (large
// file) write fails, and the save is not reported as done.
TEST_F(RecordWriterFile, WriteErrorIsZero) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available here";
  const _DataSegment small = Seg(0x08000000, 40);
  const _DataSegment large = NoiseSeg(0x08000000, 4u << 20, 5);
  for (const char *name : {"full.hex", "full.srec"}) {
    const std::filesystem::path link = folder_ / name;
    // The link supplies the extension that selects the format. /dev/full has none, and for such a
    // path WriteRecordFile returns 1 without writing.
    std::filesystem::create_symlink("/dev/full", link);
    EXPECT_EQ(WriteRecordFile(link, &small, 1), 0) << name;
    EXPECT_EQ(WriteRecordFile(link, &large, 1), 0) << name;
  }
}

TEST_F(RecordWriterFile, AnInterruptedSaveKeepsTheOldFileWhole) {
  const _DataSegment seg = NoiseSeg(0x08000000, 64 * 1024, 9);
  for (const char *name : {"keep.hex", "keep.srec", "keep.bin"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path) << "the old file";
    const auto interrupt = [](const std::filesystem::path &) { return false; };
    const bool binary = std::string(name).ends_with(".bin");
    EXPECT_EQ(binary ? WriteBinaryFile(path, seg.data.data(), seg.size, interrupt) : WriteRecordFile(path, &seg, 1, interrupt),
              0);
    EXPECT_EQ(ReadFile(path), "the old file");
  }
  EXPECT_EQ(WriteBinaryFile(folder_ / "keep.bin", seg.data.data(), seg.size), 1);
  EXPECT_EQ(ReadFile(folder_ / "keep.bin"), std::string(seg.data.begin(), seg.data.begin() + seg.size));
  EXPECT_EQ(WriteBinaryFile(folder_ / "missing" / "x.bin", seg.data.data(), 4), 0);
}

// One bad segment refuses the whole call and leaves no file, even behind a good segment as in the
// first case. In the second, 32 bytes at 0xFFFFFFF0 run 16 bytes past 4 GB.
TEST_F(RecordWriterFile, RefusesSegmentsThatCannotBeWrittenWhole) {
  _DataSegment shortData = Seg(0x1000, 10);
  shortData.size = 11;
  const _DataSegment pastTop = Seg(0xFFFFFFF0, 32);
  const std::vector<std::pair<const char *, std::vector<_DataSegment>>> cases = {
      {"data shorter than size", {Seg(0, 4), shortData}},
      {"past the address space", {pastTop}},
  };
  for (const auto &[what, segs] : cases) {
    EXPECT_EQ(WriteRecordFile(folder_ / "x.hex", segs.data(), segs.size()), 0) << what;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "x.hex")) << what;
  }
  // A null pointer is refused with a count of 1 but accepted with 0, which writes a file holding
  // just the termination record.
  EXPECT_EQ(WriteRecordFile(folder_ / "x.srec", nullptr, 1), 0);
  EXPECT_EQ(WriteRecordFile(folder_ / "x.srec", nullptr, 0), 1);
  EXPECT_EQ(ReadFile(folder_ / "x.srec"), "S9030000FC\r\n");
}

// The files read back, with their checksums checked, by another tool that knows both formats.
TEST_F(RecordWriterFile, ReadBackBySrecCat) {
  if (std::system("command -v srec_cat > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "srec_cat (srecord) is not installed: the written files are not read back";
  struct Case {
    const char *name;
    std::vector<_DataSegment> segs;
  };
  // Together the cases reach each S-record width: low ends at 0x812B (S1), middle at 0x1FFFF (S2),
  // pages and top need S3. The first case adds a page crossing, an empty segment and a gap of 17
  // bytes from 0x08031170 to 0x08031181.
  const Case cases[] = {
      {"pages", {NoiseSeg(0x0800FFF0, 48, 1), NoiseSeg(0x0800FFBF, 0, 9), NoiseSeg(0x08020000, 70000, 2),
                 NoiseSeg(0x08031181, 333, 3)}},
      {"low", {NoiseSeg(0x100, 1000, 4), NoiseSeg(0x8000, 300, 5)}},
      {"middle", {NoiseSeg(0x8000, 40, 6), NoiseSeg(0x1FF00, 256, 7)}},
      {"top", {NoiseSeg(0xFFFFFF00, 256, 8)}},
  };
  for (const Case &c : cases) {
    std::uint32_t base = 0xFFFFFFFF, end = 0;
    for (const auto &seg : c.segs) {
      // The empty segment at 0x0800FFBF lies below the others and would pull base down to an
      // address that no record carries; its size - 1 would wrap as well.
      if (!seg.size) continue;
      base = std::min(base, seg.start);
      // The address of the last byte, not the one after it: in the top case 0xFFFFFF00 + 256 would
      // wrap to 0, while adding 255 gives 0xFFFFFFFF.
      end = std::max(end, seg.start + (seg.size - 1));
    }
    std::vector<std::uint8_t> image(end - base + 1u, 0);  // srec_cat leaves the gaps zero
    for (const auto &seg : c.segs) std::copy(seg.data.begin(), seg.data.end(), image.begin() + (seg.start - base));
    const std::string expected(image.begin(), image.end());

    for (const auto &[ext, option] : {std::pair{".hex", "-intel"}, {".srec", "-motorola"}, {".s19", "-motorola"}}) {
      const std::filesystem::path file = folder_ / (std::string(c.name) + ext);
      const std::filesystem::path bin = folder_ / (std::string(c.name) + ext + ".bin");
      const std::filesystem::path errors = folder_ / "errors.txt";
      ASSERT_EQ(WriteRecordFile(file, c.segs.data(), c.segs.size()), 1) << file;
      char offset[32];
      // Moves the data down by base, so that the binary output starts at the first data byte and
      // not with a long fill from address 0.
      std::snprintf(offset, sizeof offset, "-0x%08X", base);
      const std::string command = "srec_cat '" + file.string() + "' " + option + " -offset " + offset + " -o '" +
                                  bin.string() + "' -binary 2> '" + errors.string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadFile(errors);
      // Checked besides the exit status, so that a remark about checksums on the error stream
      // fails the test even when the command succeeds.
      EXPECT_EQ(ReadFile(errors).find("checksum"), std::string::npos) << file << ": " << ReadFile(errors);
      EXPECT_TRUE(ReadFile(bin) == expected) << file << " does not read back as written";
    }
  }
}

}  // namespace
