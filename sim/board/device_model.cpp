// The modelled devices. Addresses and factory values are what the program reads; option images
// hold the factory option state (level 0, no write protection, software watchdogs).
#include "sim/board/device_model.h"

#include "common/hw_constants.h"
#include "sim/board/hw_orvik_layout.h"

namespace sim {

namespace {

constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * 1024;

// Access port identification values by the core behind the port.
constexpr std::uint32_t kIdrM0 = 0x04770021;
constexpr std::uint32_t kIdrM0Plus = 0x04770031;
constexpr std::uint32_t kIdrM3M4 = 0x24770011;
constexpr std::uint32_t kIdrM7 = 0x74770001;

// Flash-controller option-control words read while identifying a device (the OPTCR group's
// controller is modelled and serves its own).
constexpr std::uint32_t kOptr = 0x40022020;

MemorySpec Flash(std::uint32_t size, std::uint8_t erased = 0xFF) {
  return MemorySpec{"flash", 0x08000000, size, RegionKind::kFlash, true, erased, ""};
}
MemorySpec FlashAlias(std::uint32_t base) {
  return MemorySpec{base == 0 ? "boot alias" : "instruction-bus alias", base, 0, RegionKind::kReadOnly, false, 0,
                    "flash"};
}
MemorySpec Ram(const char *name, std::uint32_t base, std::uint32_t size) {
  return MemorySpec{name, base, size, RegionKind::kRam, false, 0, ""};
}
MemorySpec SystemMemory(std::uint32_t base, std::uint32_t end) {
  return MemorySpec{"system", base, end - base + 1, RegionKind::kReadOnly, false, 0xFF, ""};
}
MemorySpec Otp(std::uint32_t base, std::uint32_t end) {
  return MemorySpec{"otp", base, end - base + 1, RegionKind::kFlash, true, 0xFF, ""};
}
MemorySpec Options(const char *name, std::uint32_t base, std::uint32_t end) {
  return MemorySpec{name, base, end - base + 1, RegionKind::kReadOnly, true, 0xFF, ""};
}
MemorySpec Eeprom(std::uint32_t base, std::uint32_t end) {
  return MemorySpec{"eeprom", base, end - base + 1, RegionKind::kFlash, true, 0x00, ""};
}

FactoryWord Word(std::uint32_t address, std::uint32_t value) { return FactoryWord{address, 4, value}; }
FactoryWord Half(std::uint32_t address, std::uint32_t value) { return FactoryWord{address, 2, value}; }
// A word of the option areas that keep each value with its complement in the upper half.
FactoryWord Paired(std::uint32_t address, std::uint32_t low) { return Word(address, (~low << 16) | (low & 0xFFFF)); }
// A half-word option: value byte low, complement byte high.
FactoryWord PairedByte(std::uint32_t address, std::uint32_t value) {
  return Half(address, ((~value & 0xFF) << 8) | (value & 0xFF));
}

RegisterSpec ReadOnlyWord(const char *name, std::uint32_t address, std::uint32_t value) {
  return RegisterSpec{name, address, value, 0, 0, 0, 0, false};
}
RegisterSpec PlainRegister(const char *name, std::uint32_t address, std::uint32_t reset = 0) {
  return RegisterSpec{name, address, reset, 0xFFFFFFFF, 0, 0, 0, false};
}

// Half-word option areas: RDP, user, data0, data1 and four write-protection bytes.
std::vector<FactoryWord> HalfWordOptions(std::uint32_t base, std::uint32_t rdp) {
  std::vector<FactoryWord> words{PairedByte(base, rdp)};
  for (std::uint32_t offset = 2; offset < 16; offset += 2) words.push_back(PairedByte(base + offset, 0xFF));
  return words;
}

void Append(std::vector<FactoryWord> &to, const std::vector<FactoryWord> &words) {
  to.insert(to.end(), words.begin(), words.end());
}

DeviceModel Armv7(std::uint16_t id, CoreType core, std::uint32_t idWord, std::uint32_t flashSize,
                  std::uint32_t ramSize) {
  DeviceModel m;
  m.id = id;
  m.cores = {core};
  m.accessPorts = {{0, core == CoreType::kM7 ? kIdrM7 : kIdrM3M4}};
  m.idWord = idWord;
  m.idLocation = HW_DBGMCU_IDCODE;
  m.dbgmcuBase = HW_DBGMCU_IDCODE;
  m.flashSize = flashSize;
  m.ramSize = ramSize;
  m.iwdgBases = {HW_IWDG_BASE};
  m.wwdgBase = HW_WWDG_BASE;
  return m;
}

DeviceModel Armv6(std::uint16_t id, CoreType core, std::uint32_t idWord, std::uint32_t flashSize,
                  std::uint32_t ramSize) {
  DeviceModel m = Armv7(id, core, idWord, flashSize, ramSize);
  m.accessPorts = {{0, core == CoreType::kM0 ? kIdrM0 : kIdrM0Plus}};
  m.idLocation = HW_DBGMCU_V6_IDCODE;
  m.dbgmcuBase = HW_DBGMCU_V6_IDCODE;
  m.jtag = false;
  return m;
}

// Sector-flash devices with the option-control register at 0x40023C00.
DeviceModel Optcr(std::uint16_t id, std::uint32_t idWord, std::uint32_t flashSize, std::uint32_t ramSize) {
  DeviceModel m = Armv7(id, CoreType::kM4, idWord, flashSize, ramSize);
  m.memories = {Flash(flashSize),
                FlashAlias(0),
                Ram("sram", 0x20000000, ramSize),
                Ram("ccm", 0x10000000, 64 * KB),
                SystemMemory(0x1FFF0000, 0x1FFF77FF),
                Otp(0x1FFF7800, 0x1FFF7A0F),
                Options("options", 0x1FFFC000, 0x1FFFC00F)};
  m.flashSizeAddress = 0x1FFF7A22;
  // OPTCR 0x0FFFAAED: no write protection, level 0, software watchdog, BOR off, locked.
  m.factoryWords = {Half(0x1FFFC000, 0xAAEC), Half(0x1FFFC008, 0x0FFF)};
  return m;
}

// OPTR-group devices: double-word flash, OTP at 0x1FFF7000 and the size word at 0x1FFF75E0.
DeviceModel OptrLike(DeviceModel m) {
  m.memories = {Flash(m.flashSize), FlashAlias(0), Ram("sram", 0x20000000, m.ramSize),
                SystemMemory(0x1FFF0000, 0x1FFF6FFF), Otp(0x1FFF7000, 0x1FFF73FF)};
  m.flashSizeAddress = 0x1FFF75E0;
  return m;
}

// Half-word devices: the size word sits in system memory, the options right after it.
DeviceModel HalfWord(DeviceModel m, std::uint32_t systemBase, std::uint32_t sizeAddress, std::uint32_t rdp) {
  m.memories = {Flash(m.flashSize), FlashAlias(0), Ram("sram", 0x20000000, m.ramSize),
                SystemMemory(systemBase, 0x1FFFF7FF), Options("options", 0x1FFFF800, 0x1FFFF80F)};
  m.flashSizeAddress = sizeAddress;
  m.factoryWords = HalfWordOptions(0x1FFFF800, rdp);
  return m;
}

std::vector<DeviceModel> BuildModels() {
  std::vector<DeviceModel> models;

  // 0x410: Cortex-M3, half-word flash, level 0 written as A5.
  {
    DeviceModel m = HalfWord(Armv7(0x410, CoreType::kM3, 0x20036410, 128 * KB, 20 * KB), 0x1FFFF000, 0x1FFFF7E0,
                             0xA5);
    m.name = "Vexa32 0x410";
    models.push_back(m);
  }
  // 0x413: the default board.
  {
    DeviceModel m = Optcr(0x413, 0x10076413, 1 * MB, 128 * KB);
    m.name = "Vexa32 0x413";
    models.push_back(m);
  }
  // 0x415: Cortex-M4, two banks of 2 KB pages, option images for both banks.
  {
    DeviceModel m = OptrLike(Armv7(0x415, CoreType::kM4, 0x10076415, 1 * MB, 96 * KB));
    m.name = "Vexa32 0x415";
    m.memories.push_back(Ram("sram2", 0x10000000, 32 * KB));
    m.memories.push_back(Options("options", 0x1FFF7800, 0x1FFF7827));
    m.memories.push_back(Options("options bank 2", 0x1FFFF800, 0x1FFFF827));
    // OPTR 0xFFEFF8AA (level 0, dual bank); areas empty (start above end).
    m.factoryWords = {Word(0x1FFF7800, 0xFFEFF8AA), Word(0x1FFF7804, 0x00100755)};
    for (std::uint32_t bank : {0x1FFF7800u, 0x1FFFF800u}) {
      Append(m.factoryWords, {Word(bank + 0x08, 0xFFFFFFFF), Word(bank + 0x0C, 0x00000000),
                              Word(bank + 0x10, 0x00000000), Word(bank + 0x14, 0xFFFFFFFF),
                              Word(bank + 0x18, 0xFF00FFFF), Word(bank + 0x1C, 0x00FF0000),
                              Word(bank + 0x20, 0xFF00FFFF), Word(bank + 0x24, 0x00FF0000)});
    }
    m.iwdgHasWindow = true;
    models.push_back(m);
  }
  // 0x417: Cortex-M0+, data EEPROM, erased value 0, debug unit behind an RCC clock bit.
  {
    DeviceModel m = Armv6(0x417, CoreType::kM0Plus, 0x10006417, 64 * KB, 8 * KB);
    m.name = "Vexa32 0x417";
    m.erasedValue = 0x00;
    m.memories = {Flash(64 * KB, 0x00),
                  FlashAlias(0),
                  Ram("sram", 0x20000000, 8 * KB),
                  SystemMemory(0x1FF00000, 0x1FF00FFF),
                  Options("options", 0x1FF80000, 0x1FF8001F),
                  Eeprom(0x08080000, 0x080807FF)};
    m.flashSizeAddress = 0x1FF8007C;
    m.flashSizeWidth = 1;
    m.factoryWords = {Paired(0x1FF80000, 0x00AA), Paired(0x1FF80004, 0x0070), Paired(0x1FF80008, 0),
                      Paired(0x1FF8000C, 0), Paired(0x1FF80010, 0), Paired(0x1FF80014, 0),
                      Paired(0x1FF80018, 0), Paired(0x1FF8001C, 0)};
    m.registers = {PlainRegister("RCC debug clock", 0x40021034), PlainRegister("RCC debug clock 2", 0x40021044)};
    m.dbgmcuClockAddress = 0x40021034;
    m.dbgmcuClockMask = 1u << 22;
    models.push_back(m);
  }
  // 0x419: 2 MB in two banks, dual-bank capable, a second option image.
  {
    DeviceModel m = Optcr(0x419, 0x10076419, 2 * MB, 192 * KB);
    m.name = "Vexa32 0x419";
    m.memories.push_back(Options("options bank 2", 0x1FFEC000, 0x1FFEC00F));
    m.factoryWords.push_back(Word(0x1FFF7BF0, 0xFFFF7FFF));  // bit 15 clear: dual-bank capable
    m.factoryWords.push_back(Half(0x1FFEC008, 0x0FFF));  // OPTCR1 0x0FFF0000
    models.push_back(m);
  }
  // 0x422: Cortex-M4, half-word flash with level 0 written as AA.
  {
    DeviceModel m = HalfWord(Armv7(0x422, CoreType::kM4, 0x10016422, 256 * KB, 40 * KB), 0x1FFFD800, 0x1FFFF7CC,
                             0xAA);
    m.name = "Vexa32 0x422";
    m.memories.push_back(Ram("ccm", 0x10000000, 8 * KB));
    models.push_back(m);
  }
  // 0x430: Cortex-M3, half-word flash in two banks of 512 Kbytes, the second with registers of its
  // own; level 0 written as A5.
  {
    DeviceModel m = HalfWord(Armv7(0x430, CoreType::kM3, 0x10006430, 1 * MB, 96 * KB), 0x1FFFE000, 0x1FFFF7E0,
                             0xA5);
    m.name = "Vexa32 0x430";
    models.push_back(m);
  }
  // 0x436: Cortex-M3, erased value 0, two EEPROM banks, the size as a code byte.
  {
    DeviceModel m = Armv7(0x436, CoreType::kM3, 0x10186436, 384 * KB, 48 * KB);
    m.name = "Vexa32 0x436";
    m.erasedValue = 0x00;
    m.memories = {Flash(384 * KB, 0x00),
                  FlashAlias(0),
                  Ram("sram", 0x20000000, 48 * KB),
                  SystemMemory(0x1FF00000, 0x1FF01FFF),
                  Options("options", 0x1FF80000, 0x1FF8001F),
                  Options("options 2", 0x1FF80080, 0x1FF8009F),
                  Eeprom(0x08080000, 0x08082FFF)};
    m.flashSizeAddress = 0x1FF800CC;
    m.flashSizeWidth = 1;
    m.flashSizeCodes = {{384, 0}, {256, 1}, {128, 16}};
    m.factoryWords = {Paired(0x1FF80000, 0x00AA), Paired(0x1FF80004, 0x0078)};
    for (std::uint32_t a = 0x1FF80008; a < 0x1FF80020; a += 4) m.factoryWords.push_back(Paired(a, 0));
    Append(m.factoryWords, {Paired(0x1FF80080, 0), Paired(0x1FF80084, 0)});
    models.push_back(m);
  }
  // 0x440: Cortex-M0, half-word flash, debug unit behind an RCC clock bit.
  {
    DeviceModel m = HalfWord(Armv6(0x440, CoreType::kM0, 0x20006440, 64 * KB, 8 * KB), 0x1FFFEC00, 0x1FFFF7CC, 0xAA);
    m.name = "Vexa32 0x440";
    m.registers = {PlainRegister("RCC debug clock", 0x40021018)};
    m.dbgmcuClockAddress = 0x40021018;
    m.dbgmcuClockMask = 1u << 22;
    models.push_back(m);
  }
  // 0x450: Cortex-M7 (three ports onto it) and a Cortex-M4 on the dual-core variant; RAM at
  // 0x24000000, the ID at 0x5C001000, two independent watchdogs, no window watchdog.
  {
    DeviceModel m = Armv7(0x450, CoreType::kM7, 0x10030450, 2 * MB, 512 * KB);
    m.name = "Vexa32 0x450";
    m.cores = {CoreType::kM7, CoreType::kM4};
    m.secondCoreOptional = true;
    m.accessPorts = {{0, kIdrM7}, {0, kIdrM7}, {0, kIdrM7}, {1, kIdrM3M4}};
    m.idLocation = HW_DBGMCU_IDCODE_0X450;
    m.dbgmcuBase = HW_DBGMCU_IDCODE_0X450;
    m.idViews = {{1, HW_DBGMCU_IDCODE_0X450_M4}};
    m.ramBase = HW_RAM_BASE_0X450;
    m.bootBase = 0x08000000;
    m.memories = {Flash(2 * MB),
                  Ram("axi sram", HW_RAM_BASE_0X450, 512 * KB),
                  Ram("dtcm", 0x20000000, 128 * KB),
                  Ram("itcm", 0x00000000, 64 * KB),
                  Ram("sram d2", 0x30000000, 288 * KB),
                  Ram("sram d3", 0x38000000, 64 * KB),
                  SystemMemory(0x1FF00000, 0x1FF1FFFF),
                  // The options are no memory of the device: the bus reads zeros there.
                  MemorySpec{"options", kOrvikOptionImage, 4 * kOrvikImageWords, RegionKind::kReadZero, true, 0xFF,
                             ""}};
    m.factoryWords = {Half(0x1FF095F0, 0x0900)};  // system memory version
    for (const OrvikFactoryOption &option : kOrvikFactoryOptions) {
      m.factoryWords.push_back(Word(OrvikImageAddress(option.word), option.value));
    }
    for (const OrvikStubHalf &half : kOrvikServiceStub) m.factoryWords.push_back(Half(half.address, half.code));
    const std::uint32_t apb4enr = 0x580244F4;
    m.registers = {PlainRegister("RCC APB4 clock enable", apb4enr),
                   RegisterSpec{"SYSCFG package", 0x58000500, 0, 0, 1u << 16, apb4enr, 1u << 1, false},
                   RegisterSpec{"SYSCFG secure service", 0x58000528, 0, 0, 0, apb4enr, 1u << 1, false},
                   ReadOnlyWord("service set-up", 0x180244DC, 0)};
    m.iwdgBases = {HW_IWDG1_BASE_0X450, HW_IWDG2_BASE_0X450};
    m.wwdgBase = 0;
    models.push_back(m);
  }
  // 0x451: Cortex-M7, boots from the flash's instruction-bus alias, ITCM at 0.
  {
    DeviceModel m = Armv7(0x451, CoreType::kM7, 0x10016451, 2 * MB, 512 * KB);
    m.name = "Vexa32 0x451";
    m.bootBase = 0x00200000;
    m.memories = {Flash(2 * MB),
                  FlashAlias(0x00200000),
                  Ram("sram", 0x20000000, 512 * KB),
                  Ram("itcm", 0x00000000, 16 * KB),
                  SystemMemory(0x1FF00000, 0x1FF0EDFF),
                  Otp(0x1FF0F000, 0x1FF0F40F),  // 16 blocks of 64 bytes, then their lock bytes
                  Options("options", 0x1FFF0000, 0x1FFF001F)};
    m.flashSizeAddress = 0x1FF0F442;
    // OPTCR 0xFFFFAAFD: single bank, level 0; boot addresses 0x00200000 and 0x00100000.
    m.factoryWords = {Half(0x1FFF0000, 0xAAFC), Half(0x1FFF0008, 0xFFFF), Half(0x1FFF0010, 0x0080),
                      Half(0x1FFF0018, 0x0040)};
    models.push_back(m);
  }
  // 0x460: Cortex-M0+, OPTR variant, identified at 0x40015800.
  {
    DeviceModel m = OptrLike(Armv6(0x460, CoreType::kM0Plus, 0x20006460, 64 * KB, 36 * KB));
    m.name = "Vexa32 0x460";
    m.memories[3] = SystemMemory(0x1FFF0000, 0x1FFF1FFF);
    m.memories.push_back(Options("options", 0x1FFF7800, 0x1FFF783F));
    m.iwdgHasWindow = true;
    models.push_back(m);
  }
  // 0x470: Cortex-M4, 2 MB, page size chosen by the option word, area-unit feature word.
  {
    DeviceModel m = OptrLike(Armv7(0x470, CoreType::kM4, 0x10006470, 2 * MB, 192 * KB));
    m.name = "Vexa32 0x470";
    m.factoryWords = {Word(0x1FFF7500, 0)};
    m.memories.push_back(Options("options", 0x1FFF7800, 0x1FFF7827));
    m.memories.push_back(Options("options bank 2", 0x1FFFF800, 0x1FFFF827));
    m.registers = {ReadOnlyWord("option register", kOptr, 0x3FEFF8AA)};  // DBANK set: 4 KB pages
    m.iwdgHasWindow = true;
    models.push_back(m);
  }
  // 0x495: Cortex-M4 and a Cortex-M0+ behind access port 1; the second core boots by C2BOOT and
  // is debuggable while DDS is clear.
  {
    DeviceModel m = OptrLike(Armv7(0x495, CoreType::kM4, 0x20016495, 1 * MB, 192 * KB));
    m.name = "Vexa32 0x495";
    m.cores = {CoreType::kM4, CoreType::kM0Plus};
    m.accessPorts = {{0, kIdrM3M4}, {1, kIdrM0Plus}};
    m.idViews = {{1, HW_DBGMCU_V6_IDCODE}};
    m.flashSizeAddress = 0;
    m.memories.push_back(Ram("sram2a", 0x20030000, 32 * KB));
    m.memories.push_back(Ram("sram2b", 0x20038000, 32 * KB));
    m.memories.push_back(Options("options", 0x1FFF8000, 0x1FFF804F));
    // C2BOOT must survive the resets of the connect sequence that set it.
    RegisterSpec cr4 = PlainRegister("PWR CR4", HW_0X495_PWR_CR4);
    cr4.keptOverSystemReset = true;
    m.registers = {cr4};  // the flash security register SFR is the flash controller's
    m.iwdgHasWindow = true;
    models.push_back(m);
  }
  // 0x9A8: Cortex-M3, the ID in bits 23:12 of 0x40004000, option page behind the flash, no
  // debug unit and no watchdog.
  {
    DeviceModel m = Armv7(0x9A8, CoreType::kM3, 0x000009A8, 128 * KB, 8 * KB);
    m.name = "Vexa32 0x9A8";
    m.idLocation = HW_DEVICE_ID_0X9A8;
    m.dbgmcuBase = 0;
    m.memories = {Flash(128 * KB), FlashAlias(0), Ram("sram", 0x20000000, 8 * KB),
                  Options("options", 0x08040800, 0x0804080F)};
    m.factoryWords = HalfWordOptions(0x08040800, 0xA5);
    for (std::uint32_t offset = 2; offset < 8; offset += 2) {
      m.factoryWords[offset / 2] = Half(0x08040800 + offset, 0xFFFF);  // reserved half-words
    }
    m.iwdgBases = {};
    m.wwdgBase = 0;
    models.push_back(m);
  }
  // 0x9B0: 0x9A8 with 256 Kbytes of 2-Kbyte pages and 16 Kbytes of RAM.
  {
    DeviceModel m = models.back();
    m.id = 0x9B0;
    m.name = "Vexa32 0x9B0";
    m.idWord = 0x000009B0;
    m.flashSize = 256 * KB;
    m.ramSize = 16 * KB;
    m.memories = {Flash(256 * KB), FlashAlias(0), Ram("sram", 0x20000000, 16 * KB),
                  Options("options", 0x08040800, 0x0804080F)};
    models.push_back(m);
  }
  return models;
}

}  // namespace

const std::vector<DeviceModel> &AllDeviceModels() {
  // Never destroyed: board threads may still read it while the process exits.
  static const std::vector<DeviceModel> &models = *new std::vector<DeviceModel>(BuildModels());
  return models;
}

const DeviceModel *FindDeviceModel(std::uint16_t id) {
  for (const DeviceModel &model : AllDeviceModels()) {
    if (model.id == id) return &model;
  }
  return nullptr;
}

}  // namespace sim
