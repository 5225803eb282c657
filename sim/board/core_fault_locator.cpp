/*
 * Decodes the Thumb code of a faulted block again to find the load or store that touched the
 * faulting address. LocateFaultingAccess walks from the block's start, reads half-words through
 * one callback and hands each instruction to DecodeNarrow or DecodeWide, which take register
 * values from the other callback to work out the bytes accessed. A Decoded gives an exact range to
 * compare with the address, an access whose range is not worked out, or no access. No state is
 * kept between calls.
 */
#include "sim/board/core_fault_locator.h"

#include <bit>

namespace sim {

namespace {

// What one instruction does to memory, as far as the locator cares.
struct Decoded {
  unsigned length = 2;  // bytes
  bool memory = false;  // loads or stores
  bool known = false;   // begin and size are exact
  std::uint32_t begin = 0;
  std::uint32_t size = 0;
  bool endsBlock = false;  // a branch, or a write to PC
};

constexpr unsigned kMaxInstructions = 512;  // the longest block the emulator translates

// A size of 0, as an empty register list gives, covers no address and so never matches.
Decoded Access(std::uint32_t begin, std::uint32_t size, bool endsBlock = false) {
  Decoded d;
  d.memory = d.known = true;
  d.begin = begin;
  d.size = size;
  d.endsBlock = endsBlock;
  return d;
}

// begin and size stay 0 here and mean nothing, so known has to be checked before they are used.
Decoded Unknown(bool endsBlock = false) {
  Decoded d;
  d.memory = true;
  d.endsBlock = endsBlock;
  return d;
}

Decoded DecodeNarrow(std::uint32_t pc, std::uint16_t h, const ReadCoreReg &r) {
  const unsigned rn = (h >> 3) & 7, rm = (h >> 6) & 7, imm5 = (h >> 6) & 31;
  // PC counts as the instruction's address plus 4, rounded down to a word: 0x4801 at 0x08000102
  // reads 0x08000104 + 4 = 0x08000108.
  if ((h & 0xF800) == 0x4800) return Access(((pc + 4) & ~3u) + (h & 0xFFu) * 4, 4);  // LDR literal
  if ((h & 0xF000) == 0x5000) {                                                      // register offset
    // Indexed by bits 11:9, the operation; entries 3 and 7 are the sign-extending byte and
    // half-word loads.
    static const std::uint32_t kSizes[8] = {4, 2, 1, 1, 4, 2, 1, 2};
    return Access(r(rn) + r(rm), kSizes[(h >> 9) & 7]);
  }
  if ((h & 0xF000) == 0x6000) return Access(r(rn) + imm5 * 4, 4);
  if ((h & 0xF000) == 0x7000) return Access(r(rn) + imm5, 1);
  if ((h & 0xF000) == 0x8000) return Access(r(rn) + imm5 * 2, 2);
  if ((h & 0xF000) == 0x9000) return Access(r(13) + (h & 0xFFu) * 4, 4);  // SP-relative
  if ((h & 0xFE00) == 0xB400) {                                           // PUSH
    // Nine bits count, the low registers and LR. The stack grows down, so 0xB510 (R4 and LR)
    // covers the 8 bytes from SP - 8.
    std::uint32_t bytes = 4u * static_cast<std::uint32_t>(std::popcount(h & 0x1FFu));
    return Access(r(13) - bytes, bytes);
  }
  if ((h & 0xFE00) == 0xBC00) {  // POP
    std::uint32_t bytes = 4u * static_cast<std::uint32_t>(std::popcount(h & 0x1FFu));
    // Bit 8 puts PC in the list, which makes the POP a branch.
    return Access(r(13), bytes, (h & 0x100) != 0);
  }
  if ((h & 0xF000) == 0xC000) {  // STM, LDM
    return Access(r((h >> 8) & 7), 4u * static_cast<std::uint32_t>(std::popcount(h & 0xFFu)));
  }
  Decoded d;
  d.endsBlock = ((h & 0xF000) == 0xD000 && (h & 0x0E00) != 0x0E00) ||  // B<c>, not UDF or SVC
                (h & 0xF800) == 0xE000 ||                              // B
                (h & 0xFF00) == 0x4700 ||                              // BX, BLX
                (h & 0xF500) == 0xB100 ||                              // CBZ, CBNZ
                ((h & 0xFD00) == 0x4400 && (h & 0x87) == 0x87);        // ADD or MOV to PC
  return d;
}

Decoded DecodeWide(std::uint32_t pc, std::uint16_t h1, std::uint16_t h2, const ReadCoreReg &r) {
  Decoded d;
  d.length = 4;
  const unsigned rn = h1 & 0xF;
  // PC as a base has to be computed here, because the register callback serves 0 to 14 only.
  auto base = [&](unsigned reg) { return reg == 15 ? (pc + 4) & ~3u : r(static_cast<int>(reg)); };
  if ((h1 & 0xFE00) == 0xF800) {  // single load or store
    const unsigned sizeBits = (h1 >> 5) & 3;
    if (sizeBits == 3) return d;
    const std::uint32_t size = 1u << sizeBits;
    const bool load = (h1 & 0x10) != 0;
    const bool toPc = load && ((h2 >> 12) & 0xF) == 15;
    if (rn == 15) {
      std::uint32_t imm = h2 & 0xFFF;
      return Access((h1 & 0x80) ? base(15) + imm : base(15) - imm, size, toPc);
    }
    if (h1 & 0x80) return Access(r(rn) + (h2 & 0xFFFu), size, toPc);  // imm12
    if (h2 & 0x800) {                                                 // imm8, pre- or post-indexed
      std::uint32_t imm = h2 & 0xFF;
      bool pre = (h2 & 0x400) != 0, up = (h2 & 0x200) != 0;
      // Post-indexing accesses the unchanged base and applies the offset afterwards, so imm moves
      // the address only when pre is set.
      return Access(pre ? (up ? r(rn) + imm : r(rn) - imm) : r(rn), size, toPc);
    }
    if ((h2 & 0xFC0) == 0) return Access(r(rn) + (r(h2 & 0xF) << ((h2 >> 4) & 3)), size, toPc);  // register
    return Unknown(toPc);
  }
  if ((h1 & 0xFE40) == 0xE800) {  // LDM, STM
    const unsigned mode = (h1 >> 7) & 3;
    const std::uint32_t bytes = 4u * static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(h2)));
    const bool toPc = (h1 & 0x10) && (h2 & 0x8000);
    // Mode 1 goes up from the base, mode 2 ends just below it: three registers with a base of
    // 0x20000100 cover 0x200000F4 to 0x200000FF in mode 2.
    if (mode == 1) return Access(r(rn), bytes, toPc);
    if (mode == 2) return Access(r(rn) - bytes, bytes, toPc);
    return d;
  }
  if ((h1 & 0xFE40) == 0xE840) {  // load/store dual, exclusive, table branch
    const bool pre = (h1 & 0x100) != 0, writeBack = (h1 & 0x20) != 0, up = (h1 & 0x80) != 0;
    // Either bit marks a dual transfer, two words and so 8 bytes; with both clear the encoding is
    // an exclusive or a table branch, tested below.
    if (pre || writeBack) {
      std::uint32_t imm = (h2 & 0xFFu) * 4;
      return Access(pre ? (up ? base(rn) + imm : base(rn) - imm) : base(rn), 8);
    }
    if ((h1 & 0xFFF0) == 0xE840 || (h1 & 0xFFF0) == 0xE850) return Access(r(rn) + (h2 & 0xFFu) * 4, 4);
    if ((h1 & 0xFFF0) == 0xE8D0 && (h2 & 0xFFE0) == 0xF000) {  // TBB, TBH
      bool half = (h2 & 0x10) != 0;
      return Access(base(rn) + (r(h2 & 0xF) << (half ? 1 : 0)), half ? 2 : 1, true);
    }
    return Unknown();
  }
  if ((h1 & 0xFF20) == 0xED00 && (h2 & 0x0E00) == 0x0A00) {  // VLDR, VSTR
    std::uint32_t imm = (h2 & 0xFFu) * 4;
    return Access((h1 & 0x80) ? base(rn) + imm : base(rn) - imm, (h2 & 0x100) ? 8 : 4);
  }
  // Has to follow the VLDR and VSTR test, because this wider mask matches those encodings too.
  if ((h1 & 0xEE00) == 0xEC00 && (h2 & 0x0E00) == 0x0A00) return Unknown();  // VLDM, VSTM, VPUSH, VPOP
  d.endsBlock = (h1 & 0xF800) == 0xF000 && (h2 & 0x8000) != 0;               // B, BL and the like
  return d;
}

}  // namespace

std::uint32_t LocateFaultingAccess(std::uint32_t blockStart, std::uint32_t faultAddress, const ReadCodeHalf &readCode,
                                   const ReadCoreReg &readRegister) {
  std::uint32_t pc = blockStart;
  std::uint32_t firstUnknown = 0;
  bool haveUnknown = false;
  for (unsigned n = 0; n < kMaxInstructions; ++n) {
    std::uint16_t h1 = 0, h2 = 0;
    if (!readCode(pc, h1)) break;
    // First half-words from 0xE800 up begin a 32-bit instruction; the narrow B, 0xE000 to 0xE7FF,
    // shifts to 0x1C and stays below the limit.
    const bool wide = (h1 >> 11) >= 0x1D;
    if (wide && !readCode(pc + 2, h2)) break;
    Decoded d = wide ? DecodeWide(pc, h1, h2, readRegister) : DecodeNarrow(pc, h1, readRegister);
    // The unsigned subtraction checks both ends at once: for 4 bytes at 0x20000000, address
    // 0x20000003 gives 3 and matches, while 0x1FFFFFFF wraps to 0xFFFFFFFF and does not.
    if (d.memory && d.known && faultAddress - d.begin < d.size) return pc;
    // Only a candidate: the walk goes on, and an exact match further down the block wins over it.
    if (d.memory && !d.known && !haveUnknown) {
      firstUnknown = pc;
      haveUnknown = true;
    }
    if (d.endsBlock) break;
    pc += d.length;
  }
  return haveUnknown ? firstUnknown : blockStart;
}

}  // namespace sim
