// Building the command blocks that the probe operations send.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/vortin_driver.h"

namespace probe_commands {

// A fresh block with the usual command length, the given leading command bytes and a data phase.
inline vortin::CommandBlock Make(std::initializer_list<std::uint8_t> commandBytes, std::uint8_t direction,
                                 void *data, std::uint32_t length) {
  vortin::CommandBlock block;
  block.SetCommandLength(vortin::kCommandLength);
  std::size_t i = 0;
  for (std::uint8_t b : commandBytes) block.SetCommand(i++, b);
  block.SetDirection(direction);
  block.SetData(data, length);
  return block;
}

}  // namespace probe_commands
