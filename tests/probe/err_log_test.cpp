/*
 * Pins down how cErrLog treats its lines: each formatted line goes into a ring in memory and,
 * while tracing is on, also to a trace file. DumpToErrorLog writes the ring as a dated block to
 * the file named by StartErrorLog, so the tests start the log first, then trace, then dump.
 * Results are read back through Lines() for the ring and ReadFile for the exact bytes on disk,
 * with a separate TempFolder in each test.
 */
#include "probe/err_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The lines of a dump block between its date line and its footer.
std::vector<std::string> DumpedLines(const std::string &text) {
  std::vector<std::string> lines;
  const auto begin = text.find(" GDI DUMP => Date : ");
  if (begin == std::string::npos) return lines;
  // The date line ends in a bare LF and the empty line after it is CR LF, so the first CR LF found
  // from here closes the empty line. Two characters on is the first dumped line.
  std::istringstream in(text.substr(text.find("\r\n", begin) + 2));
  for (std::string line; std::getline(in, line);) {
    // getline splits at LF and leaves the CR in place, so the footer is compared with its CR.
    if (line == "**** End of GDI DUMP ****\r") break;
    lines.push_back(line.substr(0, line.size() - 1));  // the CR of the CR LF
  }
  return lines;
}

TEST(ErrLog, StartErrorLogWritesItsHeaderAfterEmptyingOrAppending) {
  TempFolder dir;
  cErrLog log;
  log.StartErrorLog(dir / "Error.log", true);
  log.StartErrorLog(dir / "Error.log", false);
  EXPECT_EQ(ReadFile(dir / "Error.log"), "******** xxx ********\r\n******** xxx ********\r\n");
  // Passing true empties the file, so one header remains of the two; false above appended the
  // second.
  log.StartErrorLog(dir / "Error.log", true);
  EXPECT_EQ(ReadFile(dir / "Error.log"), "******** xxx ********\r\n");
}

TEST(ErrLog, DumpBlockHasDateLineEmptyLineLinesAndFooter) {
  TempFolder dir;
  cErrLog log;
  log.StartErrorLog(dir / "Error.log", true);
  log.Trace("first %d", 1);
  log.Trace("second 0x%08X", 0xABCDu);
  log.DumpToErrorLog();

  const std::string text = ReadFile(dir / "Error.log");
  const std::regex block(
      "\\*{8} xxx \\*{8}\r\n"
      "\\*{19} GDI DUMP => Date : [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\r\n"
      "first 1\r\nsecond 0x0000ABCD\r\n"
      "\\*{4} End of GDI DUMP \\*{4}\r\n");
  EXPECT_TRUE(std::regex_match(text, block)) << text;
  // A dump that reached the file also empties the ring.
  EXPECT_THAT(log.Lines(), IsEmpty());

  // An empty ring adds nothing.
  log.DumpToErrorLog();
  EXPECT_EQ(ReadFile(dir / "Error.log"), text);
}

TEST(ErrLog, RingKeepsTheLatest200LinesInOrder) {
  TempFolder dir;
  cErrLog log;
  log.StartErrorLog(dir / "Error.log", true);
  for (int i = 1; i <= 250; ++i) log.Trace("line %d", i);

  std::vector<std::string> expected;
  for (int i = 51; i <= 250; ++i) expected.push_back("line " + std::to_string(i));
  EXPECT_EQ(log.Lines(), expected);
  log.DumpToErrorLog();
  EXPECT_EQ(DumpedLines(ReadFile(dir / "Error.log")), expected);

  // After a dump the ring starts again from its first slot.
  log.Trace("again");
  EXPECT_THAT(log.Lines(), ElementsAre("again"));
}

TEST(ErrLog, LongLineIsCutInTheRingAndWrittenWholeToTheTraceFile) {
  TempFolder dir;
  cErrLog log;
  log.SetLogTraceOn(dir / "trace.log");
  const std::string longLine(300, 'x');
  // This makes 304 characters: the ring keeps the first 144, the trace file gets them all.
  // Lines()[0] is the line that SetLogTraceOn logs itself.
  log.Trace("%s|end", longLine.c_str());

  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[1], std::string(144, 'x'));
  EXPECT_EQ(ReadFile(dir / "trace.log"), "cErrLog::SetLogTraceOn\r\n" + longLine + "|end\r\n");
}

TEST(ErrLog, TraceFileGetsLinesOnlyWhileTracingIsOn) {
  TempFolder dir;
  cErrLog log;
  log.Trace("before");
  log.SetLogTraceOn(dir / "trace.log");
  log.Trace("during");
  // Switching off adds no line of its own, while switching on leaves one in both the ring and the
  // file.
  log.SetLogTraceOff();
  log.Trace("after");
  EXPECT_EQ(ReadFile(dir / "trace.log"), "cErrLog::SetLogTraceOn\r\nduring\r\n");
  EXPECT_THAT(log.Lines(), ElementsAre("before", "cErrLog::SetLogTraceOn", "during", "after"));
}

TEST(ErrLog, ErrorLogOfOneMillionBytesGetsNoFurtherDumps) {
  TempFolder dir;
  cErrLog log;
  log.StartErrorLog(dir / "Error.log", true);
  {
    std::ofstream out(dir / "Error.log", std::ios::binary | std::ios::app);
    out << std::string(1'000'000 - 23, '.');  // 23 bytes of header already there
  }
  log.Trace("one");
  log.DumpToErrorLog();
  EXPECT_EQ(std::filesystem::file_size(dir / "Error.log"), 1'000'000u);

  // One byte under the limit is enough for a whole block to be written, so the file can end up
  // larger than the limit. Only "two" comes out: the refused dump had already emptied the ring of
  // "one".
  std::filesystem::resize_file(dir / "Error.log", 999'999);
  log.Trace("two");
  log.DumpToErrorLog();
  EXPECT_THAT(DumpedLines(ReadFile(dir / "Error.log")), ElementsAre("two"));
}

TEST(ErrLog, FilesThatCannotBeOpenedAreIgnored) {
  TempFolder dir;
  cErrLog log;
  const auto missing = dir / "no" / "such" / "folder";
  log.StartErrorLog(missing / "Error.log", true);
  log.SetLogTraceOn(missing / "trace.log");
  log.Trace("still remembered");
  EXPECT_THAT(log.Lines(), ElementsAre("cErrLog::SetLogTraceOn", "still remembered"));
  log.DumpToErrorLog();
  EXPECT_FALSE(std::filesystem::exists(missing));
  // The ring is kept when the dump had nowhere to go.
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(ErrLog, LinesFromSeveralThreadsStayWhole) {
  TempFolder dir;
  cErrLog log;
  log.StartErrorLog(dir / "Error.log", true);
  log.SetLogTraceOn(dir / "trace.log");
  constexpr int kThreads = 8, kLines = 150;
  {
    // A jthread joins in its destructor, so leaving this block waits for all eight writers before
    // anything is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kLines; ++i) log.Trace("thread %d line %03d %s", t, i, "payload-payload-payload");
      });
  }
  const std::regex whole("thread [0-7] line [0-9]{3} payload-payload-payload");
  const std::vector<std::string> ring = log.Lines();
  // 1200 lines went through 200 slots, so the line from SetLogTraceOn has been overwritten and
  // only thread lines remain.
  ASSERT_EQ(ring.size(), 200u);
  for (const std::string &line : ring) EXPECT_TRUE(std::regex_match(line, whole)) << line;

  log.DumpToErrorLog();
  const std::vector<std::string> dumped = DumpedLines(ReadFile(dir / "Error.log"));
  EXPECT_EQ(dumped, ring);

  std::istringstream trace(ReadFile(dir / "trace.log"));
  int count = 0;
  std::string line;
  std::getline(trace, line);  // cErrLog::SetLogTraceOn
  while (std::getline(trace, line)) {
    ++count;
    EXPECT_TRUE(std::regex_match(line.substr(0, line.size() - 1), whole)) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
