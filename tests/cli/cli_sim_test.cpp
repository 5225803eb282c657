// The built Vortin_CLI against the simulated board, run as a script runs it: its standard output,
// its error lines and its exit code, with the board's memories kept between runs in a state folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "cli/exit_codes.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

const std::filesystem::path kCli = std::filesystem::path(DRAVIL_BIN_DIR) / "Vortin_CLI";

struct Result {
  int exit = -1;
  std::string out, err;
};

std::string ReadAll(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Cli : public ::testing::Test {
 protected:
  void Board(const std::string &keys) {
    std::ofstream(folder / "sim.ini") << "[Simulator]\nstate_dir=" << (folder / "state").string()
                                      << "\ntrace=\ncontrol_socket=off\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\n"
                                         "board=Board1\n[Board1]\n"
                                      << keys << "\n";
  }
  // Runs the tool with the arguments, standard input closed, no terminal.
  Result Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kCli.string());
    std::vector<char *> argv;
    for (std::string &a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"VORTIN_SIM_CONFIG=" + (folder / "sim.ini").string(),
                                    "LD_LIBRARY_PATH=" + std::string(DRAVIL_BIN_DIR), "HOME=" + folder.Path().string()};
    for (char **e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("ASAN_", 0) == 0 || v.rfind("UBSAN_", 0) == 0 || v.rfind("TSAN_", 0) == 0 || v.rfind("PATH=", 0) == 0) {
        env.push_back(v);
      }
    }
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto out = folder / "out.txt", err = folder / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Result r;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }
  std::filesystem::path Hex(const std::string &name, const std::string &records) {
    std::ofstream(folder / name) << records;
    return folder / name;
  }

  TempFolder folder;
};

// A script's reading of one JSON object: its top-level members, each value as written (strings
// without their quotes). Nothing when the text is not one well-formed object.
std::optional<std::map<std::string, std::string>> ParseObject(const std::string &text) {
  std::size_t i = 0;
  auto blank = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  std::function<bool(std::string *)> value;
  auto string = [&](std::string *out) {
    if (i >= text.size() || text[i] != '"') return false;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\') ++i;
      if (out && i < text.size()) *out += text[i];
    }
    return i++ < text.size();
  };
  value = [&](std::string *out) {
    blank();
    if (i >= text.size()) return false;
    const char c = text[i];
    if (c == '"') return string(out);
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i;
      blank();
      if (i < text.size() && text[i] == close) return ++i, true;
      while (true) {
        if (c == '{') {
          blank();
          if (!string(nullptr)) return false;
          blank();
          if (i >= text.size() || text[i++] != ':') return false;
        }
        if (!value(nullptr)) return false;
        blank();
        if (i < text.size() && text[i] == ',') {
          ++i;
          continue;
        }
        return i < text.size() && text[i++] == close;
      }
    }
    const std::size_t start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-' || text[i] == '.')) ++i;
    const std::string word = text.substr(start, i - start);
    if (out) *out = word;
    return word == "true" || word == "false" || word == "null" ||
           (!word.empty() && word.find_first_not_of("-0123456789.eE") == std::string::npos);
  };
  std::map<std::string, std::string> members;
  blank();
  if (i >= text.size() || text[i++] != '{') return std::nullopt;
  while (true) {
    blank();
    std::string key, v;
    if (!string(&key)) return std::nullopt;
    blank();
    if (i >= text.size() || text[i++] != ':' || !value(&v)) return std::nullopt;
    members[key] = v;
    blank();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    if (i >= text.size() || text[i++] != '}') return std::nullopt;
    blank();
    return i == text.size() ? std::optional(members) : std::nullopt;
  }
}

// 16 bytes 00..0F at 0x08000000 and 4 bytes at 0x08004000.
constexpr char kTwoSegments[] =
    ":020000040800F2\n:10000000000102030405060708090A0B0C0D0E0F78\n:04400000DEADBEEF84\n:00000001FF\n";

TEST_F(Cli, InfoAndListAsTextAndJson) {
  Board("device=0x413\npreset=demo");
  const Result list = Run({"list"});
  EXPECT_EQ(list.exit, exit_code::kOk) << list.err;
  EXPECT_EQ(list.out, "0  SIMPROBE01  V2J40S7\n");
  const Result info = Run({"--json", "info"});
  EXPECT_EQ(info.exit, exit_code::kOk) << info.err;
  const auto parsed = ParseObject(info.out);
  ASSERT_TRUE(parsed) << info.out;
  EXPECT_EQ(parsed->at("flash_kbytes"), "1024");
  EXPECT_EQ(parsed->at("device_id"), "0x413");
  EXPECT_EQ(info.out,
            "{\"command\":\"info\",\"ok\":true,\"exit\":0,\"device\":\"Vexa32 device 0x413\",\"device_id\":\"0x413\","
            "\"revision\":\"Rev 2.0\",\"revision_id\":\"0x1007\",\"flash_kbytes\":1024,\"read_protection_level\":0,"
            "\"errors\":[]}\n");
  EXPECT_NE(info.err.find("info   : Device ID:0x413"), std::string::npos) << info.err;
}

TEST_F(Cli, ProgramReadBackAndVerify) {
  Board("device=0x413\npreset=blank");
  const auto file = Hex("two.hex", kTwoSegments);
  const Result program = Run({"--json", "--verify-while", "program", file.string()});
  EXPECT_EQ(program.exit, exit_code::kOk) << program.err;
  EXPECT_NE(program.err.find("Verification...OK"), std::string::npos) << program.err;
  const auto report = ParseObject(program.out);
  ASSERT_TRUE(report) << program.out;
  EXPECT_EQ(report->at("command"), "program");
  EXPECT_EQ(report->at("ok"), "true");
  EXPECT_EQ(report->at("bytes"), "20");
  EXPECT_EQ(report->at("checksum").substr(0, 2), "0x");
  const Result read = Run({"read", "0x08000000", "0x10"});
  EXPECT_EQ(read.exit, exit_code::kOk) << read.err;
  EXPECT_EQ(read.out.substr(0, 59), "0x08000000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
  const Result saved = Run({"read", "0x08004000", "4", (folder / "back.bin").string()});
  EXPECT_EQ(saved.exit, exit_code::kOk) << saved.err;
  EXPECT_EQ(ReadAll(folder / "back.bin"), "\xDE\xAD\xBE\xEF");
  // The whole of the two sectors holds the file over erased flash, as the window leaves it.
  ASSERT_EQ(Run({"read", "0x08000000", "0x8000", (folder / "sectors.bin").string()}).exit, exit_code::kOk);
  std::string expected(0x8000, '\xFF');
  for (int i = 0; i < 16; ++i) expected[i] = static_cast<char>(i);
  expected.replace(0x4000, 4, "\xDE\xAD\xBE\xEF");
  EXPECT_EQ(ReadAll(folder / "sectors.bin"), expected);
  const Result sum = Run({"checksum", "0x08000000", "0x10"});
  EXPECT_EQ(sum.exit, exit_code::kOk) << sum.err;
  EXPECT_EQ(sum.out, "0x00000078\n");
}

TEST_F(Cli, EraseAndBlankCheck) {
  Board("device=0x413\npreset=demo");
  EXPECT_EQ(Run({"blank-check"}).exit, exit_code::kVerification);
  // A question on no terminal fails the command unless --yes answers it.
  const Result asked = Run({"erase", "chip"});
  EXPECT_NE(asked.exit, exit_code::kOk);
  EXPECT_NE(asked.err.find("no terminal to ask"), std::string::npos) << asked.err;
  EXPECT_EQ(Run({"--yes", "erase", "chip"}).exit, exit_code::kOk);
  EXPECT_EQ(Run({"blank-check"}).exit, exit_code::kOk);
  const auto file = Hex("two.hex", kTwoSegments);
  ASSERT_EQ(Run({"program", file.string()}).exit, exit_code::kOk);
  const Result sectors = Run({"erase", "sectors", "0"});
  EXPECT_EQ(sectors.exit, exit_code::kOk) << sectors.err;
  EXPECT_NE(sectors.err.find("Flash sector 0 @0x08000000 erased."), std::string::npos) << sectors.err;
  EXPECT_EQ(Run({"read", "0x08004000", "4"}).out.substr(0, 23), "0x08004000: DE AD BE EF");
  EXPECT_EQ(Run({"erase", "sectors", "40"}).exit, exit_code::kUsage);
}

TEST_F(Cli, FailuresGiveTheirExitCodes) {
  Board("device=0x413\npreset=blank");
  EXPECT_EQ(Run({"frobnicate"}).exit, exit_code::kUsage);
  EXPECT_EQ(Run({"program", (folder / "missing.hex").string()}).exit, exit_code::kFile);
  EXPECT_EQ(Run({"program", Hex("bad.hex", ":10000000ZZ\n").string()}).exit, exit_code::kFile);
  Board("device=0x413\npreset=blank\nexternal_reset=1");
  const Result held = Run({"info"});
  EXPECT_EQ(held.exit, exit_code::kConnection);
  EXPECT_NE(held.err.find("Can not connect to target!"), std::string::npos) << held.err;
  std::ofstream(folder / "sim.ini") << "[Simulator]\ntrace=\ncontrol_socket=off\n";
  const Result none = Run({"--json", "info"});
  EXPECT_EQ(none.exit, exit_code::kNoProbe);
  EXPECT_NE(none.out.find("\"ok\":false,\"exit\":3"), std::string::npos) << none.out;
}

TEST_F(Cli, WriteVerifyAndTheOptionBytes) {
  Board("device=0x413\npreset=blank");
  EXPECT_EQ(Run({"write", "0x08000100", "0x11", "0x22", "0x33"}).exit, exit_code::kOk);
  EXPECT_EQ(Run({"write", "0x08000104", "CAFEBABE"}).exit, exit_code::kOk);
  EXPECT_EQ(Run({"read", "0x08000100", "8"}).out.substr(0, 35), "0x08000100: 11 22 33 FF BE BA FE CA");
  std::ofstream(folder / "four.bin", std::ios::binary) << "\x11\x22\x33\xFF";
  EXPECT_EQ(Run({"verify", (folder / "four.bin").string(), "0x08000100"}).exit, exit_code::kOk);
  const Result differs = Run({"--json", "verify", (folder / "four.bin").string(), "0x08000101"});
  EXPECT_EQ(differs.exit, exit_code::kVerification);
  EXPECT_NE(differs.out.find("\"first_difference\":\"0x08000101\""), std::string::npos) << differs.out;
  EXPECT_EQ(Run({"write", "0x08000100", "0x123456789"}).exit, exit_code::kUsage);

  const Result shown = Run({"ob", "show"});
  EXPECT_EQ(shown.exit, exit_code::kOk) << shown.err;
  EXPECT_NE(shown.out.find("rdp                    0x0\n"), std::string::npos) << shown.out;
  EXPECT_EQ(Run({"ob", "set", "bor=1"}).exit, exit_code::kOk);
  EXPECT_NE(Run({"ob", "show"}).out.find("\nbor                    0x1\n"), std::string::npos);
  EXPECT_EQ(Run({"ob", "set", "nosuchfield=1"}).exit, exit_code::kUsage);
}

TEST_F(Cli, AWeakCellFailsVerificationAndProtectionNeedsAnAnswer) {
  Board("device=0x413\npreset=blank\noption.rdp=1");
  const auto file = Hex("two.hex", kTwoSegments);
  // Lifting read-out protection erases the flash: asked, and refused without a terminal.
  const Result refused = Run({"program", file.string()});
  EXPECT_EQ(refused.exit, exit_code::kProtection) << refused.err;
  EXPECT_NE(refused.err.find("Read out protection is activated."), std::string::npos) << refused.err;
  EXPECT_NE(Run({"--json", "info"}).out.find("\"read_protection_level\":1"), std::string::npos);
  // Answered by --yes, with a cell that does not take its value.
  std::ofstream(folder / "sim.ini", std::ios::app) << "[Fault1]\nmatch=\naction=weak_cell:0x08000004\ncount=0\n";
  const Result weak = Run({"--yes", "--verify", "program", file.string()});
  EXPECT_EQ(weak.exit, exit_code::kVerification) << weak.err;
  EXPECT_NE(weak.err.find("0x08000004"), std::string::npos) << weak.err;
}

TEST_F(Cli, TheCoreAndAnExternalMemory) {
  Board("device=0x413\npreset=demo\nexternal=SNOR");
  EXPECT_EQ(Run({"halt"}).exit, exit_code::kOk);
  EXPECT_EQ(Run({"run"}).exit, exit_code::kOk);
  EXPECT_EQ(Run({"--reset", "software", "reset"}).exit, exit_code::kOk);
  const std::string loader = (std::filesystem::path(DRAVIL_BIN_DIR) / "ExternalLoader" / "SimBoard_SerialNOR.qxldr").string();
  const Result written = Run({"--external-loader", loader, "write", "0x90000010", "0x12", "0x34"});
  EXPECT_EQ(written.exit, exit_code::kOk) << written.err;
  const Result read = Run({"--external-loader", loader, "read", "0x90000010", "2"});
  EXPECT_EQ(read.exit, exit_code::kOk) << read.err;
  EXPECT_EQ(read.out.substr(0, 17), "0x90000010: 12 34");
}

TEST_F(Cli, AWriteProtectedDeviceRefusesTheChipErase) {
  Board("device=0x413\npreset=blank\noption.wrp=1");
  EXPECT_EQ(Run({"erase", "chip"}).exit, exit_code::kProtection);  // the question, unanswered
  const Result refused = Run({"--yes", "erase", "chip"});
  EXPECT_EQ(refused.exit, exit_code::kProtection);
  EXPECT_NE(refused.err.find("Some flash pages are write protected!"), std::string::npos) << refused.err;
}

}  // namespace
