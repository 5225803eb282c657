// Programming a whole record by the sequence of the device's group, and verifying the result.
#include <algorithm>
#include <array>
#include <initializer_list>

#include "common/status_code.h"
#include "optionbytes/option_bytes.h"
#include "target/error_messages.h"

namespace {

bool In(std::uint32_t id, std::initializer_list<std::uint32_t> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

constexpr char kBoxCaption[] = "Dravil";
constexpr char kEraseQuestion[] =
    "Disabling of SPRMOD and/or read protection of user flash sectors will generate a full chip erase.\nDo you want "
    "to continue?";
constexpr char kEraseLine[] =
    "Disabling of SPRMOD and/or read protection of user flash sectors will generate a full chip erase.";
constexpr char kOptrRefusal[] =
    "Read/Write protection can't be disabled.\nTo disable Read/Write protection make sure that the PCROP_RDP bit is "
    "checked, then move RDP Level from Level 1 to Level 0.\nOption bytes will not be updated.";
constexpr char kOptrRegressionLine[] =
    "Disabling of Read/Write protection and/or read protection of user flash sectors will generate a full chip erase.";

constexpr std::uint32_t kOptcrBusy = 1u << 16, kOptcrOptstrt = 1u << 1;
// The device-ID register the target-present test reads.
constexpr std::uint32_t kDeviceIdRegister = 0xE0042000;

// The OPTCR devices whose PCROP sector mode can be switched off at the price of a mass erase.
bool HasSprmod(std::uint32_t id) {
  return In(id, {0x419, 0x421, 0x423, 0x431, 0x433, 0x434, 0x441, 0x458, 0x463});
}

// Whether a write-protection change takes PCROP away: SPRMOD set and going, or a protected
// sector (a set bit in the current mask) that the request leaves unprotected.
bool RemovesPcrop(const OB_STRUCT &current, const OB_STRUCT &requested) {
  return current.SPRMOD == 1 && (requested.SPRMOD == 0 || (current.wrp1 & ~requested.wrp1) != 0);
}

}  // namespace

bool OptionBytes::Ask(bool prompts, const char *question) {
  if (!PromptsShown(prompts)) return true;
  return ui_.AskOkCancel(question, kBoxCaption, BoxIcon::kWarning);
}

int OptionBytes::ApplyOptionBytes(OB_STRUCT record, bool prompts) {
  if (const int rc = loader_.PrepareCoreForLoader(); rc != status::kOk) ReportError(ui_, rc, 1);
  loader_.State().loaded = false;
  OB_STRUCT &r = record;
  OB_STRUCT c;
  ReadOptionBytes(c);
  switch (Group()) {
    case ObGroup::kOptcr: return ApplyOptcr(r, c, prompts);
    case ObGroup::kOptr: return ApplyOptr(r, c, prompts);
    case ObGroup::kOptr460: {
      int result = ProgramUserOptions(r);
      result |= ProgramWrpAreas(r);
      result |= ProgramProtectedAreas(r);
      result |= ProgramReadProtection(r.rdp);
      if (result != 1) return result;
      return Verify(r, &c, r);
    }
    case ObGroup::kPecrA:
    case ObGroup::kPecrB: return ApplyPecr(r, c, prompts);
    case ObGroup::kOrvik:
    case ObGroup::kPelar: return 4;  // programmed by their own families
    default: {
      // The flash-page group first brings a protected device to the requested level.
      if (Group() == ObGroup::kFlashPage && ReadProtectionLevel() != 0) {
        UnlockOptionBytes();
        ProgramReadProtection(r.rdp);
      }
      if (!EraseOptionBytes()) return 4;
      loader_.KeepWatchdogsAlive();
      int result = ProgramReadProtection(r.rdp);
      if (IsHalfWordGroup(Group())) {
        result |= ProgramUserOptions(r) | ProgramUserData(r.data0, 0) | ProgramUserData(r.data1, 1);
      }
      const int w = ProgramWriteProtection(r.wrp1, 0, 0, 0);
      ReloadOptionBytes();
      if ((result | w) != 1) return result | w;
      return Verify(r, &c, r);
    }
  }
}

int OptionBytes::ApplyOptcr(OB_STRUCT &r, const OB_STRUCT &c, bool prompts) {
  const DeviceParameters &device = target_.Device();
  const ObRegisterMap m = RegistersOf(ObGroup::kOptcr);
  const std::uint32_t id = device.device_id;
  if (id == 0x452 && c.rdp == 1 && r.rdp == 0 && c.PCROP_RDP == 1) {
    // The regression takes the protected area with it.
    r.PCROP_RDP = 0;
    r.pcrop1_start = 0;
  }
  OptcrValues v = OptcrValuesOf(device, r, {Word(m.optionReg), Word(m.optcr1), Word(m.optcr2)});
  UnlockOptionBytes();
  v.optcr |= kOptcrOptstrt;

  bool protectAgain = false;
  if (HasSprmod(id) && RemovesPcrop(c, r)) {
    if (c.rdp == 0) {
      if (!Ask(prompts, kEraseQuestion)) {
        cancelled_ = true;
        return 1;
      }
      Log(kEraseLine);
      ProgramReadProtection(1);
      if (r.rdp == 1) {
        v.optcr = (v.optcr & ~0xFF00u) | 0xAA00u;
        protectAgain = true;
      }
    } else if (r.rdp == 1) {
      Log(kEraseLine);
      v.optcr = (v.optcr & ~0xFF00u) | 0xAA00u;
      protectAgain = true;
    }
  }

  if (In(id, {0x419, 0x434})) {
    if (!Write(m.optcr1, v.optcr1) || !WaitNotBusy(m.sr, kOptcrBusy, 400, 100)) return 4;
  } else if (v.writesOptcr1 && !Write(m.optcr1, v.optcr1)) {
    return 4;
  }
  if (v.writesOptcr2 && !Write(m.optcr2, v.optcr2)) return 4;

  // Level 2 cuts the debug port when it takes: a target that stops answering took it.
  auto mute = [&] {
    const std::uint32_t idWord = Word(kDeviceIdRegister);
    return idWord == 0 || (idWord & 0x77777777u) == 0x77777777u;
  };
  if (!Write(m.optionReg, v.optcr)) return r.rdp == 2 && mute() ? 1 : 4;
  bool done = false;
  for (int i = 0; i < 400 && !done; ++i) {
    loader_.KeepWatchdogsAlive();
    Sleep(100);
    ui_.PumpMessages();
    done = (Word(m.sr) & kOptcrBusy) == 0;
    if (!done && r.rdp == 2 && mute()) return 1;
  }
  if (!done) return 4;
  // The cut can come with the end of the programming itself, just after the last poll.
  if (r.rdp == 2 && mute()) return 1;

  std::uint32_t compareMask = 0x0FFFFFEC;
  std::uint32_t expected = v.optcr;
  if (protectAgain) {
    ProgramReadProtection(1);
    compareMask &= ~0xFF00u;
  }
  if (In(id, {0x419, 0x434})) {
    compareMask = device.dual_bank_mode ? 0xCFFFFFFC : 0x8FFFFFFC;
    if (protectAgain) compareMask &= ~0xFF00u;
    if ((Word(m.optcr1) & 0x0FFFFFECu) != (v.optcr1 & 0x0FFF0000u)) return 4;
  } else if (In(id, {0x421, 0x431, 0x433, 0x458})) {
    compareMask = protectAgain ? 0x80FF00ECu : 0x80FFFFECu;
  } else if (id == 0x423) {
    compareMask = protectAgain ? 0x803F00ECu : 0x803FFFECu;
  } else if (In(id, {0x449, 0x452})) {
    compareMask = protectAgain ? 0xC0FF00FCu : 0xC0FFFFFCu;
    if (Word(m.optcr1) != v.optcr1) return 4;
  }
  return (Word(m.optionReg) & compareMask) == (expected & compareMask) ? 1 : 4;
}

int OptionBytes::ApplyOptr(OB_STRUCT &r, const OB_STRUCT &c, bool prompts) {
  const std::uint32_t id = Id();
  const std::uint32_t area = target_.Device().area_mask;
  const bool twoAreas = In(id, {0x415, 0x461, 0x470});
  if (twoAreas && c.rdp == 1 && r.rdp == 0 && (c.PCROP_RDP == 1 || r.PCROP_RDP == 1)) {
    r.pcrop1_start = r.pcrop2_start = area;
    r.pcrop1_end = r.pcrop2_end = 0;
  }
  auto realArea = [](std::uint32_t start, std::uint32_t end) { return start <= end && start != end; };
  auto shrinks = [](std::uint32_t cs, std::uint32_t ce, std::uint32_t rs, std::uint32_t re) { return rs > cs || re < ce; };
  bool reduced = false;
  if (twoAreas) {
    reduced = realArea(c.pcrop1_start, c.pcrop1_end) &&
              shrinks(c.pcrop1_start, c.pcrop1_end, r.pcrop1_start, r.pcrop1_end);
    if (r.DUALBANK == 1) {
      reduced = reduced || (realArea(c.pcrop2_start, c.pcrop2_end) &&
                            shrinks(c.pcrop2_start, c.pcrop2_end, r.pcrop2_start, r.pcrop2_end));
    }
  } else {
    reduced = c.pcrop1_start <= c.pcrop1_end && r.pcrop1_start != r.pcrop1_end &&
              shrinks(c.pcrop1_start, c.pcrop1_end, r.pcrop1_start, r.pcrop1_end);
  }

  if (reduced) {
    if (c.rdp == 0 && PromptsShown(prompts)) {
      ui_.ShowMessageBox(kOptrRefusal, kBoxCaption, BoxIcon::kWarning);
      return 170;
    }
    int result = ProgramUserOptions(r);
    if (c.rdp == 0) {
      result |= ProgramReadProtection(1);
      result |= ReloadOptionBytes();
    } else {
      Log(kOptrRegressionLine);
      result |= ReloadOptionBytes();
    }
    result |= ProgramWrpAreas(r) | ProgramProtectedAreas(r) | ProgramReadProtection(0);
    ReloadOptionBytes();
    if (result != 1) return result;
  } else {
    if (ProgramUserOptions(r) != 1) return 4;
    Write(RegistersOf(ObGroup::kOptr).sr, 0x8000);  // OPTVERR
    ReloadOptionBytes();
    if (ProgramWrpAreas(r) != 1) return 4;
    ReloadOptionBytes();
    if (ProgramProtectedAreas(r) != 1) return 4;
    ReloadOptionBytes();
  }
  if (ProgramReadProtection(r.rdp) != 1) return 4;
  ReloadOptionBytes();
  return Verify(r, &c, r);
}

int OptionBytes::ApplyPecr(OB_STRUCT &r, const OB_STRUCT &c, bool prompts) {
  const std::uint32_t id = Id();
  loader_.KeepWatchdogsAlive();
  const bool erase = In(id, {0x417, 0x425, 0x427, 0x429, 0x447, 0x457}) && c.SPRMOD == 1 &&
                     (r.SPRMOD == 0 || (r.wrp1 & ~c.wrp1) != 0);
  const bool keepLevel = In(id, {0x436, 0x437}) && ReadProtectionLevel() == r.rdp && r.rdp == 0;
  if (!keepLevel) {
    if (erase) {
      if (!Ask(prompts, kEraseQuestion)) {
        cancelled_ = true;
        return 1;
      }
      Log(kEraseLine);
      if (c.rdp == 0) {
        ProgramReadProtection(1, 1);
        ReloadOptionBytes();
      }
      ProgramReadProtection(0, 0);
      ReloadOptionBytes();
    } else {
      ProgramReadProtection(r.rdp, r.SPRMOD);
      if (r.rdp == 0 && c.rdp == 1) ReloadOptionBytes();
    }
  }
  if (ProgramUserOptions(r) != 1) return 4;
  if (ProgramWriteProtection(r.wrp1, r.wrp2, r.wrp3, r.wrp4) != 1) return 4;
  if (erase) ProgramReadProtection(r.rdp, r.SPRMOD);
  ReloadOptionBytes();
  return Verify(r, &c, r);
}

int OptionBytes::VerifyOptionBytes(OB_STRUCT expected) { return Verify(expected, nullptr, expected); }

int OptionBytes::Verify(OB_STRUCT e, const OB_STRUCT *c, const OB_STRUCT &requested) {
  const std::uint32_t id = Id();
  const DeviceParameters &device = target_.Device();
  const ObGroup group = Group();
  if ((group == ObGroup::kOptr || group == ObGroup::kOptr460) && c && c->rdp == 1 && requested.rdp == 0 &&
      requested.PCROP_RDP == 1) {
    // What the regression leaves of the protected areas.
    e.PCROP_RDP = 0;
    const std::uint32_t start = In(id, {0x415, 0x461}) ? 0xFFFF : In(id, {0x460, 0x470}) ? device.area_mask : 0x7FFF;
    e.pcrop1_start = start, e.pcrop1_end = 0;
    if (In(id, {0x415, 0x461, 0x470, 0x460})) e.pcrop2_start = start, e.pcrop2_end = 0;
  }
  OB_STRUCT a;
  ReadOptionBytes(a);
  if (a.rdp != e.rdp) return 4;
  if (In(id, {0x415, 0x450, 0x460, 0x461, 0x470})) {
    if (a.pcrop1_start != e.pcrop1_start || a.pcrop1_end != e.pcrop1_end || a.pcrop2_start != e.pcrop2_start ||
        a.pcrop2_end != e.pcrop2_end) {
      return 4;
    }
  }
  if (In(id, {0x435, 0x462}) && (a.pcrop1_start != e.pcrop1_start || a.pcrop1_end != e.pcrop1_end)) return 4;
  if (In(id, {0x417, 0x419, 0x421, 0x423, 0x425, 0x427, 0x429, 0x431, 0x433, 0x434, 0x441, 0x447, 0x452, 0x457, 0x458,
              0x463}) &&
      a.SPRMOD != e.SPRMOD) {
    return 4;
  }
  const std::uint32_t userMask = device.user_option_mask;
  if ((a.summary & userMask) != (e.summary & userMask)) return 4;
  const bool dataBytes = group != ObGroup::kOptcr && group != ObGroup::kOptr && group != ObGroup::kOptr460 &&
                         !IsPecrGroup(group) && group != ObGroup::kPelar && group != ObGroup::kFlashPage;
  if (dataBytes && (a.data0 != e.data0 || a.data1 != e.data1)) return 4;

  auto bank1Areas = [](const OB_STRUCT &x) {
    return std::array{x.wrp1a_start, x.wrp1a_end, x.wrp1b_start, x.wrp1b_end};
  };
  auto bank2Areas = [](const OB_STRUCT &x) {
    return std::array{x.wrp2a_start, x.wrp2a_end, x.wrp2b_start, x.wrp2b_end};
  };
  const std::uint32_t wrpMask = device.wrp_mask;
  if (In(id, {0x415, 0x461, 0x470})) {
    if (bank1Areas(a) != bank1Areas(e) || bank2Areas(a) != bank2Areas(e)) return 4;
  } else if (In(id, {0x435, 0x460, 0x462, 0x495})) {
    if (bank1Areas(a) != bank1Areas(e)) return 4;
  } else if (IsPecrGroup(group)) {
    if ((a.wrp1 & wrpMask) != (e.wrp1 & wrpMask)) return 4;
    if (id == 0x457 && a.wrp1 != e.wrp1) return 4;
    if (In(id, {0x447, 0x427, 0x436, 0x437}) && a.wrp2 != e.wrp2) return 4;
    if (In(id, {0x436, 0x437}) && a.wrp3 != e.wrp3) return 4;
    if (id == 0x437 && a.wrp4 != e.wrp4) return 4;
  } else if ((a.wrp1 & wrpMask) != (e.wrp1 & wrpMask)) {
    return 4;
  }
  if (id == 0x460 && (a.SEC_SIZE != e.SEC_SIZE || a.BOOT_LOCK != e.BOOT_LOCK)) return 4;
  return 1;
}
