// Hand-assembled Thumb code for the core tests: the few encodings they use, and a program buffer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace thumb {

constexpr std::uint16_t MovsImm(unsigned rd, unsigned imm8) { return 0x2000 | rd << 8 | (imm8 & 0xFF); }
constexpr std::uint16_t AddsImm(unsigned rd, unsigned imm8) { return 0x3000 | rd << 8 | (imm8 & 0xFF); }
constexpr std::uint16_t SubsImm(unsigned rd, unsigned imm8) { return 0x3800 | rd << 8 | (imm8 & 0xFF); }
constexpr std::uint16_t LslsImm(unsigned rd, unsigned rm, unsigned shift) { return (shift & 31) << 6 | rm << 3 | rd; }
// ldr rt, [pc, #4 * words]: the word at the instruction's address + 4, rounded down to a word, + 4 * words.
constexpr std::uint16_t LdrLiteral(unsigned rt, unsigned words) { return 0x4800 | rt << 8 | (words & 0xFF); }
constexpr std::uint16_t LdrImm(unsigned rt, unsigned rn, unsigned words) {
  return 0x6800 | (words & 31) << 6 | rn << 3 | rt;
}
constexpr std::uint16_t StrImm(unsigned rt, unsigned rn, unsigned words) {
  return 0x6000 | (words & 31) << 6 | rn << 3 | rt;
}
constexpr std::uint16_t Bx(unsigned rm) { return 0x4700 | rm << 3; }
constexpr std::uint16_t Bkpt(unsigned imm8 = 0) { return 0xBE00 | (imm8 & 0xFF); }
constexpr std::uint16_t Svc(unsigned imm8) { return 0xDF00 | (imm8 & 0xFF); }
constexpr std::uint16_t kUdf = 0xDE00;
constexpr std::uint16_t kNop = 0xBF00;
constexpr std::uint16_t kWfi = 0xBF30;
constexpr std::uint16_t kWfe = 0xBF20;
constexpr std::uint16_t kBranchToSelf = 0xE7FE;
constexpr std::uint16_t kBneBack1 = 0xD1FD;  // bne to the instruction before this one

// Little-endian bytes of a program: instructions, then literal words where a program needs them.
class Program {
 public:
  Program(std::initializer_list<std::uint16_t> code) {
    for (std::uint16_t op : code) Half(op);
  }
  Program &Half(std::uint16_t op) {
    bytes_.push_back(static_cast<std::uint8_t>(op));
    bytes_.push_back(static_cast<std::uint8_t>(op >> 8));
    return *this;
  }
  // A literal word, aligned to 4 bytes within the program.
  Program &Word(std::uint32_t value) {
    if (bytes_.size() % 4) Half(kNop);
    Half(static_cast<std::uint16_t>(value));
    return Half(static_cast<std::uint16_t>(value >> 16));
  }
  const std::vector<std::uint8_t> &Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace thumb
