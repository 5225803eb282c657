/*
 * Exercises the simulator log through real files and captured standard error. Each file test opens
 * the log in a temporary folder, writes, then reads the text back without closing the log first,
 * so lines must reach the file as they are written. The cases cover concurrent writers, text with
 * line breaks, moving aside at a size limit, and failure to open.
 */
#include "sim/control/sim_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

using ::testing::HasSubstr;

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SimLog, LinesFromManyThreadsStayWholeAndStamped) {
  TempFolder dir;
  sim::SimLog log;
  std::string error;
  ASSERT_TRUE(log.Open(dir / "logs" / "sim.log", error)) << error;  // the folder is made
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 500; ++i) log.Writef("thread %d line %d", t, i);
    });
  // Joining first puts the two lines of the next write at indexes 2000 and 2001.
  for (std::thread &t : threads) t.join();
  log.Write("two\nlines");
  const std::vector<std::string> lines = Lines(ReadFile(dir / "logs" / "sim.log"));
  // 4 threads of 500 lines make 2000, and the text with a line break adds two, each stamped on its
  // own.
  ASSERT_EQ(lines.size(), 2002u);
  const std::regex stamped("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} thread [0-3] line [0-9]+");
  for (std::size_t i = 0; i < 2000; ++i) EXPECT_TRUE(std::regex_match(lines[i], stamped)) << lines[i];
  EXPECT_THAT(lines[2000], HasSubstr(" two"));
  EXPECT_THAT(lines[2001], HasSubstr(" lines"));
}

TEST(SimLog, ErrorsReachStandardErrorEvenWithoutALogFile) {
  sim::SimLog log;
  ::testing::internal::CaptureStderr();
  log.Error("first\nsecond");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "VortinSim: first\nVortinSim: second\n");
}

TEST(SimLog, ALongLogMovesAsideAndStartsAfresh) {
  TempFolder dir;
  sim::SimLog log;
  std::string error;
  ASSERT_TRUE(log.Open(dir / "sim.log", error, 1000)) << error;
  // With a 23-character stamp, a space and the line end, each line takes 44 bytes. 100 lines make
  // 4400 bytes, well past the limit of 1000.
  for (int i = 0; i < 100; ++i) log.Writef("line %03d of the log", i);
  const std::string current = ReadFile(dir / "sim.log");
  const std::string old = ReadFile(dir / "sim.log.1");
  EXPECT_LT(current.size(), 1100u);
  EXPECT_GE(old.size(), 1000u);
  EXPECT_THAT(current, HasSubstr("line 099"));
  EXPECT_THAT(old, ::testing::Not(HasSubstr("line 099")));
}

TEST(SimLog, AnUnwritableLogIsAClearError) {
  TempFolder dir;
  // A plain file stands where the log's folder would have to be, so opening must fail.
  std::ofstream(dir / "file") << "x";
  sim::SimLog log;
  std::string error;
  EXPECT_FALSE(log.Open(dir / "file" / "sim.log", error));
  EXPECT_THAT(error, HasSubstr("cannot open the simulator log"));
  EXPECT_FALSE(log.IsOpen());
}

}  // namespace
