// The command line of the command-line tool: subcommands, operands and options anywhere, values
// after a blank or an '=', and the usage errors; the sector lists.
#include <gtest/gtest.h>

#include "cli/cli_arguments.h"
#include "cli/cli_commands.h"
#include "probe/connection_modes.h"

namespace {

TEST(CliArguments, CommandsOperandsAndOptions) {
  const CliRequest r = ParseArguments({"--jtag", "program", "fw.bin", "0x08004000", "--verify-while", "--freq=1800",
                                       "--probe", "SN1", "--external-loader", "a.qxldr", "--external-loader=b.qxldr",
                                       "--mode", "hot-plug", "--reset", "core", "--ap", "1", "--yes", "--json"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.command, CliCommand::kProgram);
  EXPECT_EQ(r.operands, (std::vector<std::string>{"fw.bin", "0x08004000"}));
  EXPECT_EQ(r.options.interface, kJtag);
  EXPECT_TRUE(r.options.verify && r.options.verifyWhile);
  EXPECT_EQ(r.options.khz, 1800);
  EXPECT_EQ(r.options.probe, "SN1");
  EXPECT_EQ(r.options.externalLoaders, (std::vector<std::string>{"a.qxldr", "b.qxldr"}));
  EXPECT_EQ(r.options.mode, 2);
  EXPECT_EQ(r.options.resetMode, kCoreReset);
  EXPECT_EQ(r.options.accessPort, 1);
  EXPECT_TRUE(r.options.yes && r.options.json);
  EXPECT_EQ(ParseArguments({}).command, CliCommand::kHelp);
  EXPECT_EQ(ParseArguments({"info", "--help"}).command, CliCommand::kHelp);
  EXPECT_EQ(ParseArguments({"--version"}).command, CliCommand::kVersion);
}

TEST(CliArguments, UsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    const char *error;
  };
  for (const Case &c : {Case{{"flash"}, "unknown command 'flash'"},
                        Case{{"--fast", "info"}, "unknown option --fast"},
                        Case{{"info", "--fast"}, "unknown option --fast"},
                        Case{{"info", "--probe"}, "option --probe needs a value"},
                        Case{{"--ap", "256", "info"}, "bad value '256' for --ap"},
                        Case{{"--freq", "x", "info"}, "bad value 'x' for --freq"},
                        Case{{"--mode", "fast", "info"}, "bad mode 'fast' (normal, under-reset or hot-plug)"},
                        Case{{"--reset", "cold", "info"}, "bad reset 'cold' (hardware, software or core)"}}) {
    EXPECT_EQ(ParseArguments(c.arguments).error, c.error) << c.arguments[0];
  }
  // After the subcommand a single '-' and negative-looking operands stay operands.
  EXPECT_EQ(ParseArguments({"read", "0", "-1"}).operands, (std::vector<std::string>{"0", "-1"}));
}

TEST(CliArguments, SectorLists) {
  std::vector<std::uint32_t> n;
  ASSERT_TRUE(ParseSectorList("0,2-4,7", n));
  EXPECT_EQ(n, (std::vector<std::uint32_t>{0, 2, 3, 4, 7}));
  for (const char *bad : {"", ",", "1,", "a", "4-2", "1-", "-1", "0-99999999"}) {
    EXPECT_FALSE(ParseSectorList(bad, n)) << bad;
  }
}

}  // namespace
