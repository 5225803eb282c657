// A board's options through the simulator: the board query shows them in words, and a board
// brought to read-out protection level 2 stays mute when the simulator starts again with its state
// folder, until the factory reset gives it back as it left the factory.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sim/board/board.h"
#include "sim/control/sim_config.h"
#include "sim/control/simulator.h"
#include "tests/sim/board/debug_port.h"
#include "tests/support/temp_folder.h"

namespace sim {
namespace {

// Every simulator set up from this configuration uses the same state folder, so a second one finds
// what the first left behind. The control socket is off because the tests call Control() directly.
SimConfig ConfigOf(const TempFolder &folder) {
  const std::string text = "[Simulator]\nstate_dir=" + folder.Path().string() +
                           "\ntrace=\ncontrol_socket=off\n[Board1]\ndevice=0x413\npreset=demo\n"
                           "[Probe1]\nserial=SIMPROBE0000000000000001\nboard=Board1\n";
  SimConfig config;
  std::string error;
  EXPECT_TRUE(ParseSimConfig(text, "test", folder.Path(), config, error)) << error;
  return config;
}

TEST(BoardOptions, TheBoardQueryShowsTheLevelAndTheOptionWordsLoadedAndPending) {
  TempFolder folder;
  Simulator simulator;
  simulator.Setup(ConfigOf(folder));
  // The level comes from bits 8 to 15 of OPTCR: 0xAA in 0x0FFFAAEC is level 0. Before any write,
  // the loaded and pending values agree.
  EXPECT_NE(simulator.Control("board Board1").find("\noptions level 0\noption OPTCR loaded 0x0FFFAAEC pending 0x0FFFAAEC"),
            std::string::npos)
      << simulator.Control("board Board1");
  std::shared_ptr<Board> board = simulator.FindBoard("Board1");
  ASSERT_EQ(board->EnterDebug(false, 4000), DebugResult::kOk);
  // Both keys go in, in this order, before OPTCR itself is written.
  ASSERT_EQ(debugport::Write(*board, HW_OPTCR_OPTKEYR, HW_FLASH_OPTKEY1), DebugResult::kOk);
  ASSERT_EQ(debugport::Write(*board, HW_OPTCR_OPTKEYR, HW_FLASH_OPTKEY2), DebugResult::kOk);
  // This changes the pending value alone; the level in force still follows the loaded one.
  ASSERT_EQ(debugport::Write(*board, HW_OPTCR_OPTCR, 0x0FFF55EC), DebugResult::kOk);
  EXPECT_NE(simulator.Control("board Board1").find("option OPTCR loaded 0x0FFFAAEC pending 0x0FFF55EC"),
            std::string::npos)
      << "written, not programmed";
  // Programming makes the pending value the loaded one, and 0x55 in the level byte gives level 1.
  ASSERT_TRUE(debugport::ProgramOptcr(*board, 0x0FFF55EC));
  EXPECT_NE(simulator.Control("board Board1").find("options level 1\noption OPTCR loaded 0x0FFF55EC"), std::string::npos);
}

TEST(BoardOptions, LevelTwoIsMuteAcrossARestartUntilTheFactoryReset) {
  TempFolder folder;
  const SimConfig config = ConfigOf(folder);
  {
    Simulator simulator;
    simulator.Setup(config);
    std::shared_ptr<Board> board = simulator.FindBoard("Board1");
    ASSERT_TRUE(board);
    ASSERT_EQ(board->EnterDebug(false, 4000), DebugResult::kOk);
    ASSERT_TRUE(debugport::ProgramOptcr(*board, 0x0FFFCCEC));  // RDP 0xCC
    // The call that succeeded two lines earlier now gets no answer, without any restart in
    // between.
    EXPECT_EQ(board->EnterDebug(false, 4000), DebugResult::kNoAnswer);
  }
  // The first simulator is gone by now and no save was requested, so the level must have reached
  // the folder by itself.
  Simulator simulator;
  simulator.Setup(config);
  EXPECT_EQ(simulator.FindBoard("Board1")->EnterDebug(false, 4000), DebugResult::kNoAnswer) << "kept in the state";
  // rfind with position 0 matches at the very start, so the reply has to begin with OK.
  EXPECT_EQ(simulator.Control("factory_reset Board1").rfind("OK", 0), 0u);
  std::shared_ptr<Board> board = simulator.FindBoard("Board1");
  ASSERT_EQ(board->EnterDebug(false, 4000), DebugResult::kOk);
  std::uint32_t optcr = 0;
  ASSERT_EQ(debugport::Read(*board, HW_OPTCR_OPTCR, optcr), DebugResult::kOk);
  EXPECT_EQ((optcr >> 8) & 0xFF, 0xAAu) << "level 0 again";
}

}  // namespace
}  // namespace sim
