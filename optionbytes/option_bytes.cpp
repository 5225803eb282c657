#include "optionbytes/option_bytes.h"

#include "common/status_code.h"
#include "target/error_messages.h"

std::uint32_t OptionBytes::ReadProtectionLevel() {
  const ObGroup group = Group();
  const ObRegisterMap regs = RegistersOf(group);
  // The flash-page controller answers only once its clock runs, as the flash unlock starts it.
  if (group == ObGroup::kFlashPage) target_.WriteTargetWord(kFlashPageControllerEnable, 1);
  switch (group) {
    case ObGroup::kOptcr: return LevelOfRdpByte(static_cast<std::uint8_t>(Word(regs.optionReg) >> 8));
    case ObGroup::kHalfWord1: {
      const std::uint32_t area = Word(kHalfWordOptionArea);
      return LevelOfOptionArea(static_cast<std::uint8_t>(area), static_cast<std::uint8_t>(area >> 8));
    }
    case ObGroup::kHalfWord3:
    case ObGroup::kHalfWord0:
    case ObGroup::kFlashPage: return LevelOfObr(group, Word(regs.optionReg));
    case ObGroup::kPelar: return LevelOfRdpByte(static_cast<std::uint8_t>(Word(PelarRegisterMap::kOptr)));
    case ObGroup::kOrvik: return LevelOfRdpByte(static_cast<std::uint8_t>(Word(OrvikRegisterMap::kOptsrCur) >> 8));
    default: return LevelOfRdpByte(static_cast<std::uint8_t>(Word(regs.optionReg)));
  }
}

void OptionBytes::ReadOptionBytes(OB_STRUCT &record) {
  if (const int rc = loader_.PrepareCoreForLoader(); rc != status::kOk) ReportError(ui_, rc, 1);
  record = OB_STRUCT{};
  const DeviceParameters &device = target_.Device();
  const ObGroup group = Group();
  const ObRegisterMap m = RegistersOf(group);
  record.rdp = ReadProtectionLevel();
  switch (group) {
    case ObGroup::kOptcr:
      ReadOptcrLayout(device, {Word(m.optionReg), Word(m.optcr1), Word(m.optcr2)}, record);
      break;
    case ObGroup::kOptr:
    case ObGroup::kOptr460: {
      OptrRegisters regs;
      regs.optr = Word(m.optionReg);
      regs.pcrop1sr = Word(m.pcrop1sr), regs.pcrop1er = Word(m.pcrop1er);
      regs.wrp1ar = Word(m.wrp1ar), regs.wrp1br = Word(m.wrp1br);
      regs.pcrop2sr = Word(m.pcrop2sr), regs.pcrop2er = Word(m.pcrop2er);
      regs.wrp2ar = Word(m.wrp2ar), regs.wrp2br = Word(m.wrp2br);
      regs.secr = Word(m.secr);
      ReadOptrLayout(device, regs, record);
      break;
    }
    case ObGroup::kPecrA:
    case ObGroup::kPecrB:
      ReadPecrLayout(device,
                     {Word(m.optionReg), Word(m.wrprot[0]), Word(m.wrprot[1]), Word(m.wrprot[2]), Word(m.wrprot[3])},
                     record);
      break;
    case ObGroup::kFlashPage: ReadFlashPageLayout(Word(m.wrprot[0]), record); break;
    case ObGroup::kPelar: {
      using P = PelarRegisterMap;
      ReadPelarLayout({Word(P::kOptr), Word(P::kPcrop1asr), Word(P::kPcrop1aer), Word(P::kPcrop1bsr),
                       Word(P::kPcrop1ber), Word(P::kWrp1ar), Word(P::kWrp1br), Word(P::kIpccbr), Word(P::kSfr),
                       Word(P::kSrrvr)},
                      record);
      break;
    }
    case ObGroup::kOrvik: {
      using O = OrvikRegisterMap;
      ReadOrvikLayout(OrvikHasSecondCore(),
                      {Word(O::kOptsrCur), Word(O::kPrarCur1), Word(O::kPrarCur2), Word(O::kScarCur1),
                       Word(O::kScarCur2), Word(O::kWpsnCur1), Word(O::kWpsnCur2), Word(O::kBoot7Cur),
                       Word(O::kBoot4Cur)},
                      record);
      break;
    }
    default: ReadHalfWordLayout(device, Word(m.optionReg), Word(m.wrprot[0]), record); break;
  }
}

bool OptionBytes::OrvikHasSecondCore() {
  using O = OrvikRegisterMap;
  const std::uint32_t clock = Word(O::kPackageClock);
  if ((clock & 2u) == 0) Write(O::kPackageClock, clock | 2u);
  const bool dual = (Word(O::kPackage) & (1u << 16)) != 0;
  if ((clock & 2u) == 0) Write(O::kPackageClock, clock);
  return dual;
}
