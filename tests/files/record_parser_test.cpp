/*
 * Checks the record parser by writing down the calls it makes on its hooks and comparing them, as
 * short texts, with a listed sequence. Tables of good and bad input drive two parameterized tests:
 * good text must give the same events whole and one character at a time, bad text must end with
 * one exact error and no finish. Further tests cover line counts, the start address, a hook that
 * refuses a segment, and files, which must give the events of the same text in memory.
 */
#include "files/record_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/files/record_test_util.h"
#include "tests/support/temp_folder.h"

namespace {

// Every event as one text: "begin 0x08000000", "data 0102", "end", "finish", "error 3 <text>".
class RecordingHooks : public RecordHooks {
 public:
  // The event is stored before the answer is given, so a refused segment still shows as a begin.
  // Returning false stops the parse.
  bool BeginSegment(std::uint32_t address) override {
    char text[32];
    std::snprintf(text, sizeof text, "begin 0x%08X", address);
    events.push_back(text);
    return acceptBegin;
  }
  // One event for each call, so the expected lists also fix how the bytes are split: two adjoining
  // records give two data events within one segment.
  bool Data(const std::uint8_t *bytes, std::size_t count) override {
    std::string text = "data ";
    for (std::size_t i = 0; i < count; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02X", bytes[i]);
      text += byte;
    }
    events.push_back(text);
    return true;
  }
  bool EndSegment() override {
    events.push_back("end");
    return true;
  }
  void Error(std::uint64_t line, std::string_view message) override {
    events.push_back("error " + std::to_string(line) + " " + std::string(message));
  }
  void Finish() override { events.push_back("finish"); }
  // Counted apart from events, so the expected lists need no entries for lines.
  void LineRead() override { ++lines; }

  std::vector<std::string> events;
  bool acceptBegin = true;
  int lines = 0;
};

using Events = std::vector<std::string>;

struct ParseCase {
  const char *name;
  std::string text;
  bool ok;
  Events events;
};

// Far more than the 521 characters of the longest HEX record (1 + 8 + 510 + 2), to show that the
// length of the text after a checksum does not matter.
std::string LongTail() { return std::string(5000, 'x'); }

// A further begin comes when data does not continue where the last record ended, or when an end
// record has closed the segment: 2 bytes at 0x0010 and then 0x0012 stay together, 0x0100 and then
// 0x0000 do not. Bases add up: type 2 gives 0x1000 << 4 = 0x10000 and type 4 gives 0x0800 << 16 =
// 0x08000000, so offset 0x0010 becomes 0x08010010. Lines that are not records are skipped anywhere
// in HEX text, but in S-record text only before the first record.
const std::vector<ParseCase> &ParseCases() {
  static const std::vector<ParseCase> cases = {
      {"hex_extended_linear_and_end_record",
       // Golden lines: the extended address record for 0x0800xxxx and the end record.
       ":020000040800F2\n" + HexRecord(0, 0x0010, {1, 2}) + HexRecord(0, 0x0012, {3}) + ":00000001FF\n",
       true,
       {"begin 0x08000010", "data 0102", "data 03", "end", "finish"}},
      {"hex_jump_back_gives_separate_segments",
       HexRecord(0, 0x0100, {1}) + HexRecord(0, 0x0000, {2}),
       true,
       {"begin 0x00000100", "data 01", "end", "begin 0x00000000", "data 02", "end", "finish"}},
      {"hex_type1_mid_file_closes_and_reading_goes_on",
       HexRecord(0, 0, {1}) + ":00000001FF\n" + HexRecord(0, 1, {2}),
       true,
       {"begin 0x00000000", "data 01", "end", "begin 0x00000001", "data 02", "end", "finish"}},
      {"hex_segment_and_linear_bases_add_up",
       HexRecord(2, 0, {0x10, 0x00}) + HexRecord(4, 0, {0x08, 0x00}) + HexRecord(0, 0x0010, {0xAA}),
       true,
       {"begin 0x08010010", "data AA", "end", "finish"}},
      {"hex_type3_and_type5_carry_no_data",
       HexRecord(3, 0, {0, 0, 1, 2}) + HexRecord(5, 0, {0x08, 0, 1, 0x01}) + HexRecord(0, 0, {7}),
       true,
       {"begin 0x00000000", "data 07", "end", "finish"}},
      {"hex_comment_before_first_record_and_other_lines_skipped",
       "# built by hand\n\n" + HexRecord(0, 0, {1}) + "not a record\n" + HexRecord(0, 1, {2}),
       true,
       {"begin 0x00000000", "data 01", "data 02", "end", "finish"}},
      {"hex_crlf_lower_case_and_text_after_checksum",
       ":0200000001ab52\r\n:01000200cc31 trailing words\r\n",
       true,
       {"begin 0x00000000", "data 01AB", "data CC", "end", "finish"}},
      {"hex_last_line_without_newline",
       HexRecord(0, 0, {1}) + ":00000001FF",
       true,
       {"begin 0x00000000", "data 01", "end", "finish"}},
      {"hex_empty_records_open_nothing",
       HexRecord(0, 0x10, {}) + HexRecord(0, 0x20, {5}) + HexRecord(0, 0x30, {}) + HexRecord(0, 0x21, {6}),
       true,
       {"begin 0x00000020", "data 05", "data 06", "end", "finish"}},
      {"hex_longest_record",
       HexRecord(0, 0, Bytes(255)),
       true,
       {"begin 0x00000000", "data " + [] {
          // The bytes 00 to FE as one run of digits; 255 is the most a one-byte count can state.
          std::string hex;
          char byte[4];
          for (int i = 0; i < 255; ++i) {
            std::snprintf(byte, sizeof byte, "%02X", i);
            hex += byte;
          }
          return hex;
        }(),
        "end", "finish"}},
      {"hex_long_junk_after_checksum",
       HexRecord(0, 0, {1}).substr(0, 13) + LongTail() + "\n" + HexRecord(0, 1, {2}),
       true,
       {"begin 0x00000000", "data 01", "data 02", "end", "finish"}},
      {"hex_data_ending_at_the_top_of_memory",
       HexRecord(4, 0, {0xFF, 0xFF}) + HexRecord(0, 0xFFFE, {1, 2}),
       true,
       {"begin 0xFFFFFFFE", "data 0102", "end", "finish"}},
      {"no_records_at_all", "just text\n\n", true, {"finish"}},
      {"empty_input", "", true, {"finish"}},
      {"srec_header_data_widths_and_termination",
       SRecord('0', 0, 2, {'h', 'i'}) + SRecord('1', 0x1000, 2, {1}) + SRecord('2', 0x123456, 3, {2}) +
           SRecord('3', 0x08000000, 4, {3, 4}) + SRecord('5', 3, 2, {}) + "S9030000FC\n",
       true,
       {"begin 0x00001000", "data 01", "end", "begin 0x00123456", "data 02", "end", "begin 0x08000000",
        "data 0304", "end", "finish"}},
      {"srec_termination_records_close_the_segment",
       SRecord('1', 0, 2, {1}) + "S804000000FB\n" + SRecord('1', 1, 2, {2}) + "S70500000000FA\n" +
           SRecord('1', 2, 2, {3}),
       true,
       {"begin 0x00000000", "data 01", "end", "begin 0x00000001", "data 02", "end", "begin 0x00000002",
        "data 03", "end", "finish"}},
      {"srec_comment_before_first_record",
       "; title\n" + SRecord('1', 0, 2, {1}) + SRecord('1', 1, 2, {2}),
       true,
       {"begin 0x00000000", "data 01", "data 02", "end", "finish"}},
      {"srec_empty_record_opens_nothing",
       SRecord('1', 0x10, 2, {}) + SRecord('3', 0x20, 4, {9}),
       true,
       {"begin 0x00000020", "data 09", "end", "finish"}},
      {"srec_crlf_and_text_after_checksum",
       "S1040000AA51\r\nS1040001BB3F junk\r\n",
       true,
       {"begin 0x00000000", "data AA", "data BB", "end", "finish"}},
      {"srec_data_ending_at_the_top_of_memory",
       SRecord('3', 0xFFFFFFF0, 4, Bytes(16)),
       true,
       {"begin 0xFFFFFFF0", "data 000102030405060708090A0B0C0D0E0F", "end", "finish"}},
  };
  return cases;
}

class ParseTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTextTest, GivesTheEvents) {
  const ParseCase &c = GetParam();
  RecordingHooks whole;
  EXPECT_EQ(ParseRecordText(c.text, whole), c.ok);
  EXPECT_EQ(whole.events, c.events);

  // Fed a character at a time, every line spans pieces: the same events.
  RecordingHooks pieces;
  RecordParser parser(pieces);
  bool ok = true;
  // After a failed Feed neither the remaining characters nor Finish are passed on, because &&
  // stops at the first false.
  for (char ch : c.text) ok = ok && parser.Feed(&ch, 1);
  // Finish handles a last line that no newline has ended, and it brings the finish event.
  ok = ok && parser.Finish();
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(pieces.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(Records, ParseTextTest, ::testing::ValuesIn(ParseCases()),
                         [](const auto &info) { return std::string(info.param.name); });

struct ErrorCase {
  const char *name;
  std::string text;
  std::string error;  // the last event
};

// Some of the numbers: in :0100010002FD the bytes before the checksum add up to 4, so 0x100 - 4 =
// 0xfc is expected. Bases of 0xFFFF0000 and 0xFFFF0 plus offset 0x10 make 0x1000F0000, so the
// message needs an address of more than 32 bits. An S3 count must be at least 5, for four address
// bytes and the checksum. Seventeen bytes at 0xFFFFFFF0 end one past 4 GB, whereas the sixteen in
// the good cases just fit.
const std::vector<ErrorCase> &ErrorCases() {
  static const std::vector<ErrorCase> cases = {
      {"hex_no_count", ":\n", "error 1 parsing count, expecting hex digit, found '\n'"},
      {"hex_bad_count", ":G1000000FF\n", "error 1 parsing count, expecting hex digit, found 'G'"},
      {"hex_bad_address", ":0100x00001FE\n", "error 1 parsing addr, expecting hex digit, found 'x'"},
      {"hex_bad_type", ":010000Z001FE\n", "error 1 parsing recType, expecting hex digit, found 'Z'"},
      {"hex_bad_data", ":01000000g1FE\n", "error 1 parsing data, expecting hex digit, found 'g'"},
      {"hex_bad_checksum_digit", ":0100000001F \n", "error 1 parsing checksum, expecting hex digit, found ' '"},
      {"hex_truncated_data", ":10000000010203\n", "error 1 parsing data, expecting hex digit, found '\n'"},
      {"hex_truncated_before_cr", ":100000000102\r\n", "error 1 parsing data, expecting hex digit, found '\r'"},
      {"hex_missing_checksum", ":0100000001\n", "error 1 parsing checksum, expecting hex digit, found '\n'"},
      {"hex_checksum_in_last_line", HexRecord(0, 0, {1}) + ":0100010002FD\n",
       "error 2 found checksum 0xfd, expecting 0xfc"},
      {"hex_unknown_type", HexRecord(6, 0, {}), "error 1 Unrecognized record type: 6"},
      {"hex_short_segment_base", HexRecord(2, 0, {1}), "error 1 record type 2 needs 2 data bytes, found 1"},
      {"hex_short_linear_base", HexRecord(4, 0, {}), "error 1 record type 4 needs 2 data bytes, found 0"},
      {"hex_short_start_address", HexRecord(5, 0, {1, 2, 3}), "error 1 record type 5 needs 4 data bytes, found 3"},
      {"hex_data_past_the_top_of_memory", HexRecord(4, 0, {0xFF, 0xFF}) + HexRecord(0, 0xFFFF, {1, 2}),
       "error 2 data at 0xFFFFFFFF runs past the end of the address space"},
      {"hex_bases_together_past_the_top", HexRecord(4, 0, {0xFF, 0xFF}) + HexRecord(2, 0, {0xFF, 0xFF}) +
                                              HexRecord(0, 0x0010, {1}),
       "error 3 data at 0x1000F0000 runs past the end of the address space"},
      {"srec_later_line_without_s", SRecord('1', 0, 2, {1}) + "\n" + SRecord('1', 1, 2, {2}),
       "error 2 doesn't start with an 'S'"},
      {"srec_later_hex_line", SRecord('1', 0, 2, {1}) + HexRecord(0, 1, {2}), "error 2 doesn't start with an 'S'"},
      {"srec_no_digit", "S\n", "error 1 expecting digit (0-9), found: '\n'"},
      {"srec_letter_for_digit", "SX030000FC\n", "error 1 expecting digit (0-9), found: 'X'"},
      {"srec_bad_count", "S1G30000FC\n", "error 1 parsing count, expecting hex digit, found 'G'"},
      {"srec_count_zero", "S100\n", "error 1 byte count 0 too small for an S1 record"},
      {"srec_count_without_room_for_address", "S3040000FB\n", "error 1 byte count 4 too small for an S3 record"},
      {"srec_bad_address", "S1040x00AA51\n", "error 1 parsing addr, expecting hex digit, found 'x'"},
      {"srec_bad_data", "S10400004AB1\n" "S1040001+B3F\n", "error 2 parsing data, expecting hex digit, found '+'"},
      {"srec_truncated", "S1070000010203\n", "error 1 parsing data, expecting hex digit, found '\n'"},
      {"srec_bad_checksum", "S1040000AA52\n", "error 1 found checksum 0x52, expecting 0x51"},
      {"srec_s4", SRecord('4', 0, 2, {}), "error 1 Unrecognized S-Record: S4"},
      {"srec_s6", SRecord('6', 0, 3, {}), "error 1 Unrecognized S-Record: S6"},
      {"srec_data_past_the_top_of_memory", SRecord('3', 0xFFFFFFF0, 4, Bytes(17)),
       "error 1 data at 0xFFFFFFF0 runs past the end of the address space"},
      {"binary_junk", std::string(":\x01\xfe\x00\x80\xff", 6) + "\n", "error 1 parsing count, expecting hex digit, found '\x01'"},
  };
  return cases;
}

class ParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, StopsAtTheLineWithItsMessage) {
  const ErrorCase &c = GetParam();
  RecordingHooks hooks;
  // A valid record of each format follows the bad text, so a parser that went on after the error
  // would add further events behind it, and the comparison of the last event would fail.
  EXPECT_FALSE(ParseRecordText(c.text + HexRecord(0, 0x100, {9}) + SRecord('1', 0x100, 2, {9}), hooks));
  ASSERT_FALSE(hooks.events.empty());
  EXPECT_EQ(hooks.events.back(), c.error);
  // Records before the bad one may have left begin and data events, which are allowed; a finish
  // anywhere would present the failed text as complete.
  for (const std::string &event : hooks.events) EXPECT_NE(event, "finish");
}

INSTANTIATE_TEST_SUITE_P(Records, ParseErrorTest, ::testing::ValuesIn(ErrorCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Four lines: the comment, the data record, an empty line and the end record. The last has no
// newline, so it is Finish that ends it. The hook's count and the parser's own must agree.
TEST(RecordParserTest, ReportsEveryLineReadAndCountsThem) {
  RecordingHooks hooks;
  RecordParser parser(hooks);
  const std::string text = "comment\n" + HexRecord(0, 0, {1}) + "\n" + ":00000001FF";
  EXPECT_TRUE(parser.Feed(text.data(), text.size()));
  EXPECT_TRUE(parser.Finish());
  EXPECT_EQ(hooks.lines, 4);
  EXPECT_EQ(parser.LineCount(), 4u);
}

// A type 5 record carries an address, not data. Its four bytes are read high byte first, so 08 00
// 01 25 gives 0x08000125, which the parser keeps for the caller to ask for.
TEST(RecordParserTest, KeepsTheStartLinearAddress) {
  RecordingHooks hooks;
  RecordParser parser(hooks);
  const std::string text = HexRecord(5, 0, {0x08, 0x00, 0x01, 0x25});
  EXPECT_TRUE(parser.Feed(text.data(), text.size()) && parser.Finish());
  EXPECT_EQ(parser.StartLinearAddress(), 0x08000125u);
}

// A false from BeginSegment ends the parse quietly: no data, end, error or finish follows, and the
// second record is not reached.
TEST(RecordParserTest, RefusedSegmentStopsTheParse) {
  RecordingHooks hooks;
  hooks.acceptBegin = false;
  EXPECT_FALSE(ParseRecordText(HexRecord(0, 0, {1}) + HexRecord(0, 9, {2}), hooks));
  EXPECT_EQ(hooks.events, Events{"begin 0x00000000"});
}

TEST(RecordParserTest, ReadsFilesAcrossItsReadPieces) {
  TempFolder folder;
  // Well over one read piece, with records cut at every possible place.
  std::string text;
  // Each record is 44 characters, 880000 in all. Addresses wrap after 65536 / 16 = 4096 records,
  // so the data falls into five segments. The first byte changes with i, so that a lost or
  // repeated record shows in the events.
  for (unsigned i = 0; i < 20000; ++i) text += HexRecord(0, (i * 16) & 0xFFFF, Bytes(16, static_cast<std::uint8_t>(i)));
  std::FILE *file = std::fopen((folder / "a.hex").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  RecordingHooks fromFile, fromText;
  EXPECT_TRUE(ParseRecordFile(folder / "a.hex", fromFile));
  EXPECT_TRUE(ParseRecordText(text, fromText));
  EXPECT_EQ(fromFile.events, fromText.events);
}

TEST(RecordParserTest, FileThatCannotBeOpened) {
  TempFolder folder;
  for (const auto &path : {folder / "missing.hex", folder.Path()}) {
    RecordingHooks hooks;
    EXPECT_FALSE(ParseRecordFile(path, hooks));
    EXPECT_EQ(hooks.events, Events{"error 0 Unable to open file '" + path.string() + "' for reading"});
  }
}

}  // namespace
