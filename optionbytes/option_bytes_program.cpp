// The option-byte engine's primitives: unlocking, erasing the option area, programming each part of
// a record, reloading, and the half-word group's routine in target RAM.
#include <chrono>
#include <thread>

#include "common/hw_constants.h"
#include "common/hw_flash.h"
#include "common/status_code.h"
#include "optionbytes/option_bytes.h"
#include "optionbytes/option_routine_image.h"

namespace {

constexpr std::uint32_t kOptcrOptlock = 1u << 0, kOptcrOptstrt = 1u << 1, kOptcrBusy = 1u << 16;
constexpr std::uint32_t kOptrBusy = 1u << 16, kOptr460Busy2 = 1u << 19, kOptrOptstrt = 1u << 17;
constexpr std::uint32_t kOptrOblLaunch = 1u << 27, kOptrOptlock = 1u << 30, kOptrLock = 1u << 31;
constexpr std::uint32_t kPecrBusy = 1u << 0, kPecrPelock = 1u << 0, kPecrPrglock = 1u << 1, kPecrOptlock = 1u << 2;
constexpr std::uint32_t kPecrOblLaunch = 1u << 18;
constexpr std::uint32_t kHalfBusy = 1u << 0, kHalfOpter = 1u << 5, kHalfStrt = 1u << 6, kHalfOblLaunch = 1u << 13;
constexpr std::uint32_t kPcropRdp = 1u << 31;
constexpr int kCycles = 400;
constexpr int kOptcrCycleMs = 100;
constexpr int kUnboundedWaitSeconds = 40;  // the waits the device gives no count for
constexpr char kStillBusyLine[] = "The flash controller stayed busy: the option bytes were not written.";

}  // namespace

bool OptionBytes::Write(std::uint32_t address, std::uint32_t value) {
  return target_.WriteTargetWord(address, value) == status::kOk;
}

void OptionBytes::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool OptionBytes::WaitNotBusy(std::uint32_t sr, std::uint32_t busy, int cycles, int ms) {
  for (int i = 0; i < cycles; ++i) {
    loader_.KeepWatchdogsAlive();
    Sleep(ms);
    ui_.PumpMessages();
    if ((Word(sr) & busy) == 0) return true;  // a failed read is 0xFFFFFFFF: busy
  }
  ui_.LogMessage(kStillBusyLine, log_kind::kError, false);
  return false;
}

bool OptionBytes::WaitNotBusyFor(std::uint32_t sr, std::uint32_t busy, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while ((Word(sr) & busy) != 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ui_.LogMessage(kStillBusyLine, log_kind::kError, false);
      return false;
    }
    loader_.KeepWatchdogsAlive();
    Sleep(1);
    ui_.PumpMessages();
  }
  return true;
}

int OptionBytes::Reconnect() {
  const ConnectionSettings &s = target_.Settings();
  return target_.ConnectTarget(s.interface, s.connect_under_reset, s.debug_in_low_power, s.hot_plug, s.access_port);
}

int OptionBytes::UnlockFlash() {
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  bool ok = true;
  switch (group) {
    case ObGroup::kOptcr: return Write(m.keyr, HW_FLASH_KEY1) & Write(m.keyr, HW_FLASH_KEY2);
    case ObGroup::kOptr:
    case ObGroup::kOptr460:
      if (Word(m.cr) & kOptrLock) {
        ok = Write(m.keyr, HW_FLASH_KEY1) & Write(m.keyr, HW_FLASH_KEY2);
        ok = ok && (Word(m.cr) & kOptrLock) == 0;
      }
      return ok;
    case ObGroup::kPecrA:
    case ObGroup::kPecrB:
      if (Word(m.cr) & kPecrPelock) {
        ok = Write(m.keyr, HW_FLASH_PEKEY1) & Write(m.keyr, HW_FLASH_PEKEY2);
        ok = ok && (Word(m.cr) & kPecrPelock) == 0;
      }
      return ok;
    case ObGroup::kFlashPage:
      ok = Write(kFlashPageControllerEnable, 1);
      return ok & Write(m.keyr, HW_FLASH_KEY1) & Write(m.keyr, HW_FLASH_KEY2);
    case ObGroup::kOrvik:
    case ObGroup::kPelar: return 0;  // their own families
    default:
      ok = Write(m.keyr, HW_FLASH_KEY1) & Write(m.keyr, HW_FLASH_KEY2);
      if (Id() == 0x430) ok = ok & Write(0x40022044, HW_FLASH_KEY1) & Write(0x40022044, HW_FLASH_KEY2);
      return ok;
  }
}

int OptionBytes::UnlockProgramMemory() {
  const ObRegisterMap m = RegistersOf(Group());
  if (!UnlockFlash()) return 0;
  if ((Word(m.cr) & kPecrPrglock) == 0) return 1;
  // PRGKEYR sits right after PEKEYR in both register sets.
  const std::uint32_t prgkeyr = m.keyr + (HW_PECR_PRGKEYR - HW_PECR_PEKEYR);
  return Write(prgkeyr, HW_FLASH_PRGKEY1) & Write(prgkeyr, HW_FLASH_PRGKEY2);
}

int OptionBytes::UnlockOptionBytes() {
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  if (group == ObGroup::kOptcr) {
    if ((Word(m.optionReg) & kOptcrOptlock) == 0) return 1;
    const bool ok = Write(m.optkeyr, HW_FLASH_OPTKEY1) & Write(m.optkeyr, HW_FLASH_OPTKEY2);
    return ok && (Word(m.optionReg) & kOptcrOptlock) == 0;
  }
  const bool flash = UnlockFlash();
  switch (group) {
    case ObGroup::kOptr:
    case ObGroup::kOptr460: {
      if ((Word(m.cr) & kOptrOptlock) == 0) return flash;
      const bool ok = Write(m.optkeyr, HW_FLASH_OPTKEY1) & Write(m.optkeyr, HW_FLASH_OPTKEY2);
      return flash && ok && (Word(m.cr) & kOptrOptlock) == 0;
    }
    case ObGroup::kPecrA:
    case ObGroup::kPecrB:
      if ((Word(m.cr) & kPecrOptlock) == 0) return 1;
      return flash && Write(m.optkeyr, HW_FLASH_PE_OPTKEY1) & Write(m.optkeyr, HW_FLASH_PE_OPTKEY2);
    case ObGroup::kOrvik:
    case ObGroup::kPelar: return 0;
    default:  // the half-word and flash-page groups: the flash keys open the options too
      return flash && Write(m.optkeyr, HW_FLASH_KEY1) & Write(m.optkeyr, HW_FLASH_KEY2);
  }
}

int OptionBytes::EraseOptionBytes() {
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  const bool flashPage = group == ObGroup::kFlashPage;
  auto wait = [&] { return flashPage ? WaitNotBusy(m.sr, kHalfBusy, 1000, 1) : WaitNotBusy(m.sr, kHalfBusy, 9, 100); };
  if ((Word(m.sr) & kHalfBusy) && !wait()) return 0;
  UnlockOptionBytes();
  const std::uint32_t cr = Word(m.cr);
  bool ok = Write(m.cr, cr | kHalfOpter);
  ok = Write(m.cr, cr | kHalfOpter | kHalfStrt) && ok;
  if (!wait()) return 0;
  ok = Write(m.cr, Word(m.cr) & ~kHalfOpter) && ok;
  return ok ? 1 : 0;
}

int OptionBytes::OptionHalfwordRoutine(std::uint16_t value, std::uint32_t address) {
  const bool armv6m = Group() == ObGroup::kHalfWord0;
  const OptionRoutineLayout &l = armv6m ? kOptionRoutineArmv6m : kOptionRoutineArmv7m;
  loader_.State().loaded = false;  // the routine takes the loader's place in RAM
  RamRoutine routine;
  routine.image = OptionRoutineImage(armv6m);
  routine.base = 0x20000000;
  routine.size = kOptionRoutineSize;
  routine.parameters = {{l.value, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}},
                        {l.address,
                         {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                          static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)}}};
  routine.stack = l.stack;
  routine.entry = l.entry;
  routine.endPoints = {l.successEnd, l.errorEnd};
  routine.maskInterrupts = l.masked;
  std::uint32_t pc = 0;
  const int rc = target_.Routines().RunRoutine(routine, target_.Settings().access_port, [this] {
    loader_.KeepWatchdogsAlive();
    ui_.PumpMessages();
  }, &pc);
  return rc == status::kOk && pc == l.successEnd ? 1 : 4;
}

int OptionBytes::WriteFlashPageOption(std::uint32_t address, std::uint8_t value) {
  return loader_.WriteOptionBytesThroughLoader(address, 1, &value, false, true, target_.LoaderFile()) == status::kOk
             ? 1
             : 4;
}

int OptionBytes::ProgramReadProtection(std::uint32_t level, std::uint32_t sprmod) {
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  const std::uint8_t rdp = RdpByteOf(group, level);
  switch (group) {
    case ObGroup::kOptcr: {
      const std::uint32_t value = (Word(m.optionReg) & ~0xFF01u) | std::uint32_t{rdp} << 8;
      UnlockOptionBytes();
      if (!Write(m.optionReg, value)) return 4;
      const std::uint32_t v = Word(m.optionReg) | kOptcrOptstrt;
      if (!Write(m.optionReg, v)) return 4;
      if (!WaitNotBusy(m.sr, kOptcrBusy, kCycles, kOptcrCycleMs)) return 4;
      return (Word(m.optionReg) & 0x0FFFFFECu) == (v & 0x0FFFFFECu) ? 1 : 4;
    }
    case ObGroup::kOptr:
    case ObGroup::kOptr460: {
      UnlockOptionBytes();
      if (!WaitNotBusy(m.sr, kOptrBusy, kCycles, 1)) return 4;
      const std::uint32_t value = (Word(m.optionReg) & ~0xFFu) | rdp;
      const bool pcropRdp = Word(m.pcrop1er) & kPcropRdp;
      if (!Write(m.optionReg, value)) return 4;
      if (group == ObGroup::kOptr460) {
        ReloadOptionBytes();
      } else {
        if (!Write(m.cr, Word(m.cr) | kOptrOptstrt)) return 4;
        if (!WaitNotBusy(m.sr, kOptrBusy, pcropRdp ? kCycles : 6000, 1)) return 4;
      }
      return Word(m.optionReg) == value ? 1 : 4;
    }
    case ObGroup::kPecrA:
    case ObGroup::kPecrB: {
      UnlockOptionBytes();
      if (!WaitNotBusy(m.sr, kPecrBusy, kCycles, 1)) return 4;
      const std::uint8_t byte = level <= 2 ? rdp : static_cast<std::uint8_t>(sprmod);
      const std::uint32_t word = PecrOptionWord(PecrRdpHalfWord(Id(), byte, sprmod != 0));
      bool written = Write(HW_PECR_OPTION_RDP, word);
      for (int i = 0; group == ObGroup::kPecrB && i < 5 && Word(HW_PECR_OPTION_RDP) != word; ++i) {
        written = Write(HW_PECR_OPTION_RDP, word);
      }
      if (!written || !WaitNotBusy(m.sr, kPecrBusy, kCycles, 1)) return 4;
      return 1;
    }
    case ObGroup::kHalfWord1: return OptionHalfwordRoutine(rdp, kHalfWordOptionArea);
    case ObGroup::kHalfWord3:
    case ObGroup::kHalfWord0:
      if (level > 2) return 1;  // kept
      return OptionHalfwordRoutine(rdp, kHalfWordOptionArea);
    case ObGroup::kFlashPage: return WriteFlashPageOption(kFlashPageOptionArea, rdp);
    default: return 4;
  }
}

int OptionBytes::ProgramUserOptions(OB_STRUCT &r) {
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  const DeviceParameters &device = target_.Device();
  switch (group) {
    case ObGroup::kOptr: {
      if (!UnlockOptionBytes()) return 4;
      if (!Write(m.pcrop1er, (Word(m.pcrop1er) & ~kPcropRdp) | (r.PCROP_RDP ? kPcropRdp : 0))) return 4;
      const std::uint32_t value = OptrValueOf(Id(), r, Word(m.optionReg));
      r.summary = OptrSummaryOf(Id(), value);
      if (r.PCROP_RDP && (Id() == 0x415 || Id() == 0x461 || Id() == 0x470)) r.summary |= 0x8000;
      if (!Write(m.optionReg, value) || !Write(m.cr, Word(m.cr) | kOptrOptstrt)) return 4;
      if (!WaitNotBusy(m.sr, kOptrBusy, kCycles, 1)) return 4;
      return Word(m.optionReg) == value ? 1 : 4;
    }
    case ObGroup::kOptr460: {
      if (!UnlockOptionBytes()) return 4;
      if (!Write(m.pcrop1er, (Word(m.pcrop1er) & ~kPcropRdp) | (r.PCROP_RDP ? kPcropRdp : 0))) return 4;
      const std::uint32_t optr = OptrValueOf(Id(), r, Word(m.optionReg));
      const std::uint32_t secr = SecrValueOf(r, Word(m.secr));
      if (!Write(m.optionReg, optr) || !Write(m.secr, secr)) return 4;
      ReloadOptionBytes();
      return Word(m.optionReg) == optr && Word(m.secr) == secr ? 1 : 4;
    }
    case ObGroup::kPecrA:
    case ObGroup::kPecrB: {
      if (!WaitNotBusy(m.sr, kPecrBusy, kCycles, 1) || !UnlockOptionBytes()) return 4;
      if (Id() == 0x436 && device.flash_size == 256) r.BFB2 = 1;
      const std::uint16_t half = PecrUserHalfWord(Id(), device.flash_size, r);
      r.summary = half;
      return Write(HW_PECR_OPTION_USER, PecrOptionWord(half)) ? 1 : 4;
    }
    case ObGroup::kHalfWord1:
    case ObGroup::kHalfWord3:
    case ObGroup::kHalfWord0: {
      const auto current = static_cast<std::uint8_t>(Word(kHalfWordOptionArea) >> 16);
      r.summary = HalfWordUserSummary(device, r, current);
      return OptionHalfwordRoutine(HalfWordUserByte(device, r, current), kHalfWordOptionArea + 2);
    }
    default: return 1;  // the OPTCR group writes its user options with the rest; the flash-page group has none
  }
}

int OptionBytes::ProgramUserData(std::uint8_t value, int which) {
  return OptionHalfwordRoutine(value, kHalfWordOptionArea + 4 + 2 * static_cast<std::uint32_t>(which != 0));
}

int OptionBytes::ProgramWriteProtection(std::uint32_t wrp1, std::uint32_t wrp2, std::uint32_t wrp3,
                                        std::uint32_t wrp4) {
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  if (IsPecrGroup(group)) {
    if (group == ObGroup::kPecrB && !WaitNotBusy(m.sr, kPecrBusy, kCycles, 1)) return 4;
    UnlockOptionBytes();
    OB_STRUCT r;
    r.wrp1 = wrp1, r.wrp2 = wrp2, r.wrp3 = wrp3, r.wrp4 = wrp4;
    for (const PecrWrite &w : PecrWriteProtectionWrites(Id(), r)) {
      if (!Write(w.address, PecrOptionWord(w.low))) return 4;
      if (!WaitNotBusy(m.sr, kPecrBusy, kCycles, 1)) return 4;
    }
    return 1;
  }
  if (IsHalfWordGroup(group)) {
    int result = 1;
    for (int k = 0; k < HalfWordWrpCount(Id()); ++k) {
      if (OptionHalfwordRoutine(static_cast<std::uint8_t>(wrp1 >> (8 * k)), kHalfWordOptionArea + 8 + 2 * k) != 1) {
        result = 4;
      }
    }
    return result;
  }
  if (group == ObGroup::kFlashPage) {
    for (int k = 0; k < 4; ++k) {
      if (WriteFlashPageOption(kFlashPageOptionArea + 8 + 2 * k, static_cast<std::uint8_t>(wrp1 >> (8 * k))) != 1) {
        return 4;
      }
    }
    return 1;
  }
  return 1;
}

int OptionBytes::ProgramWrpAreas(const OB_STRUCT &r) {
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  if (!UnlockOptionBytes()) return 4;
  bool ok = Write(m.wrp1ar, WrpAreaValue(r.wrp1a_start, r.wrp1a_end)) &&
            Write(m.wrp1br, WrpAreaValue(r.wrp1b_start, r.wrp1b_end));
  if (ok && Id() != 0x462 && group != ObGroup::kOptr460) {
    ok = Write(m.wrp2ar, WrpAreaValue(r.wrp2a_start, r.wrp2a_end)) &&
         Write(m.wrp2br, WrpAreaValue(r.wrp2b_start, r.wrp2b_end));
  }
  if (!ok) return 4;
  if (group == ObGroup::kOptr460) return ReloadOptionBytes(), 1;
  if (!Write(m.cr, Word(m.cr) | kOptrOptstrt) || !WaitNotBusy(m.sr, kOptrBusy, kCycles, 1)) return 4;
  return 1;
}

int OptionBytes::ProgramProtectedAreas(const OB_STRUCT &r) {
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  const std::uint32_t area = target_.Device().area_mask;
  if (!UnlockOptionBytes()) return 4;
  bool ok = Write(m.pcrop1sr, r.pcrop1_start) && Write(m.pcrop1er, (Word(m.pcrop1er) & ~area) | r.pcrop1_end);
  if (ok && (Id() == 0x415 || Id() == 0x461 || Id() == 0x470)) {
    ok = Write(m.pcrop2sr, (Word(m.pcrop2sr) & ~area) | r.pcrop2_start) &&
         Write(m.pcrop2er, (Word(m.pcrop2er) & ~area) | r.pcrop2_end);
  }
  if (ok && group == ObGroup::kOptr460) ok = Write(m.pcrop2sr, r.pcrop2_start) && Write(m.pcrop2er, r.pcrop2_end);
  if (!ok) return 4;
  if (group == ObGroup::kOptr460) return ReloadOptionBytes(), 1;
  if (!Write(m.cr, Word(m.cr) | kOptrOptstrt) || !WaitNotBusy(m.sr, kOptrBusy, kCycles, 1)) return 4;
  return 1;
}

int OptionBytes::ReloadOptionBytes() {
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  const bool swd = target_.Settings().interface == kSwd;
  switch (group) {
    case ObGroup::kOptcr:
      if (!Write(m.optionReg, Word(m.optionReg) | kOptcrOptstrt)) return 4;
      if ((Word(m.sr) & kOptcrBusy) && !WaitNotBusy(m.sr, kOptcrBusy, kCycles, kOptcrCycleMs)) return 4;
      return 1;
    case ObGroup::kOptr:
      Write(m.cr, Word(m.cr) | kOptrOblLaunch | kOptrOptstrt);
      Sleep(100);
      if (swd) Reconnect();
      if (!WaitNotBusy(m.sr, kOptrBusy, kCycles, 1)) return 4;
      if (Id() == 0x470) {
        Sleep(10);
        target_.Connect(target_.ProgramFolder());
        Sleep(100);
      }
      return 1;
    case ObGroup::kOptr460: {
      if (!WaitNotBusyFor(m.sr, kOptrBusy | kOptr460Busy2, kUnboundedWaitSeconds)) return 4;
      const std::uint32_t cr = Word(m.cr);
      Write(m.cr, cr | kOptrOptstrt);
      if (!WaitNotBusyFor(m.sr, kOptrBusy, kUnboundedWaitSeconds)) return 4;
      Write(m.cr, cr | kOptrOblLaunch);
      Sleep(100);
      if (swd) Reconnect();
      return 1;
    }
    case ObGroup::kPecrA:
    case ObGroup::kPecrB: {
      const int unlocked = UnlockOptionBytes();
      UnlockProgramMemory();
      if (!unlocked || !WaitNotBusy(m.sr, kPecrBusy, kCycles, 1)) return 4;
      Write(m.cr, Word(m.cr) | kPecrOblLaunch);
      if (swd) Reconnect();
      return WaitNotBusy(m.sr, kPecrBusy, kCycles, 1) ? 1 : 4;
    }
    case ObGroup::kHalfWord3:
    case ObGroup::kHalfWord0:
      Write(m.cr, Word(m.cr) | kHalfOblLaunch);
      if (group == ObGroup::kHalfWord3) target_.ResetAndRun();
      Reconnect();
      return 1;
    case ObGroup::kHalfWord1:
    case ObGroup::kFlashPage: target_.ResetAndRun(); return 1;
    default: return 4;
  }
}
