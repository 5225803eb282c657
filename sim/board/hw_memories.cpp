/*
 * Builds the host buffers behind a simulated board's memories, fills them and registers them with
 * the bus. The constructor layers content in a fixed order, later steps overwriting earlier ones:
 * fill value, factory words, demo application, then saved state, which Save writes out again. An
 * alias has no buffer of its own but points into its target's, so the owned flag keeps filling,
 * saving and restoring to one entry per buffer. The buffers belong to buffers_, which makes each
 * data pointer valid for as long as the object lives.
 */
#include "sim/board/hw_memories.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "sim/board/demo_image.h"
#include "sim/board/hw_state_file.h"

namespace sim {

namespace {

constexpr std::size_t kBufferAlignment = 4096;
constexpr std::uint64_t kMaxFlashSize = 0x08000000;

// The whole range must fit, not just its first byte. The sums are 64-bit because a memory ending
// at the top of the address space ends at 0x100000000, which 32 bits would wrap to 0.
bool Inside(const BoardMemories::Memory &memory, std::uint32_t address, std::uint32_t size) {
  return address >= memory.spec.base && std::uint64_t(address) + size <= std::uint64_t(memory.spec.base) + memory.size;
}

// Writes byte by byte, so neither the host's byte order nor the alignment of p matters: 0x1234
// with size 2 is stored as 34 12.
void StoreLe(std::uint8_t *p, unsigned size, std::uint32_t value) {
  for (unsigned i = 0; i < size; ++i) p[i] = std::uint8_t(value >> (8 * i));
}

}  // namespace

// Page-aligned host memory, as the engines map it.
struct BoardMemories::Buffer {
  explicit Buffer(std::size_t size)
      : bytes(static_cast<std::uint8_t *>(::operator new[](size, std::align_val_t(kBufferAlignment)))) {}
  // Memory from the aligned operator new must be released with the same alignment.
  ~Buffer() { ::operator delete[](bytes, std::align_val_t(kBufferAlignment)); }
  // A copy would free the same bytes twice.
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  std::uint8_t *bytes;
};

std::vector<FactoryWord> BoardFactoryWords(const DeviceModel &model, const BoardOptions &options) {
  std::vector<FactoryWord> words = model.factoryWords;
  if (model.flashSizeAddress != 0) {
    // A flash size set in the options takes the place of the model's, so the size word agrees with
    // the flash that the constructor allocates.
    const std::uint32_t kbytes = options.flashKb != 0 ? options.flashKb : model.flashSize / 1024;
    std::uint32_t value = kbytes;
    for (const auto &[size, code] : model.flashSizeCodes) {
      // A size listed in flashSizeCodes is reported as its code; any other is reported as the
      // plain number of kilobytes.
      if (size == kbytes) value = code;
    }
    words.push_back(FactoryWord{model.flashSizeAddress, model.flashSizeWidth, value});
  }
  for (const auto &[address, value] : options.factoryWords) {
    bool replaced = false;
    for (FactoryWord &word : words) {
      // An override is matched by address alone and keeps the width of the word it replaces. An
      // address not in the list yet adds a four-byte word.
      if (word.address == address) {
        word.value = value;
        replaced = true;
      }
    }
    if (!replaced) words.push_back(FactoryWord{address, 4, value});
  }
  return words;
}

BoardMemories::BoardMemories(const DeviceModel &model, const BoardOptions &options, bool armv6m)
    : model_(model), options_(options) {
  for (const MemorySpec &spec : model.memories) {
    // Aliases wait for the second pass, because their target may come later in the model and must
    // have its buffer first.
    if (!spec.aliasOf.empty()) continue;
    Memory memory;
    memory.spec = spec;
    memory.size = spec.size;
    // The flash window ends where the code region's next area begins.
    if (spec.name == "flash" && options.flashKb != 0) {
      memory.size = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(options.flashKb) * 1024, kMaxFlashSize));
    }
    memory.owned = true;
    // RAM starts with the power-on pattern and ignores the fill value of its spec.
    memory.data = Allocate(memory.size, spec.kind == RegionKind::kRam ? kPowerOnFill : spec.fill);
    // Keeps the spec in step with a size taken from the options, since Inside and AddTo work with
    // the real size.
    memory.spec.size = memory.size;
    memories_.push_back(memory);
  }
  // Aliases view their memory's buffer, at its size; they keep their place in the model's order.
  std::vector<Memory> ordered;
  for (const MemorySpec &spec : model.memories) {
    if (spec.aliasOf.empty()) {
      for (const Memory &memory : memories_) {
        // Copies the entry and its pointer only; the bytes stay where buffers_ holds them.
        if (memory.owned && memory.spec.name == spec.name) ordered.push_back(memory);
      }
      continue;
    }
    for (const Memory &target : memories_) {
      // memories_ holds only owned entries at this point, so an alias that names another alias, or
      // no memory at all, finds no target and is left out.
      if (target.spec.name != spec.aliasOf) continue;
      Memory alias;
      alias.spec = spec;
      alias.data = target.data;
      alias.size = target.size;
      alias.spec.size = target.size;
      ordered.push_back(alias);
    }
  }
  memories_ = ordered;

  // Runs before the demo and the state files, so either can overwrite a factory word that lies
  // inside a memory.
  for (const FactoryWord &word : BoardFactoryWords(model, options)) PlaceFactoryWord(word);

  if (options.preset == "demo") LoadDemo(armv6m);

  if (options.stateFolder.empty()) return;
  for (Memory &memory : memories_) {
    if (!memory.owned || !memory.spec.nonVolatile) continue;
    const auto path = StateFilePath(options.stateFolder, options.name, model.id, memory.spec.name);
    std::vector<std::uint8_t> content;
    std::string why;
    switch (LoadStateFile(path, content, memory.size, why)) {
      case StateLoad::kLoaded:
        // Copies memory.size bytes, so kLoaded has to mean that content holds at least that many.
        std::memcpy(memory.data, content.data(), memory.size);
        restored_.insert(memory.spec.name);
        break;
      // Without a file the memory keeps the content built above.
      case StateLoad::kMissing: break;
      case StateLoad::kDamaged:
        std::fprintf(stderr, "Simulated board \"%s\": the state file \"%s\" of its %s %s; the memory starts fresh.\n",
                     options.name.c_str(), path.string().c_str(), memory.spec.name.c_str(), why.c_str());
        break;
    }
  }
}

// Defined here because destroying buffers_ needs the complete Buffer type.
BoardMemories::~BoardMemories() = default;

void BoardMemories::LoadDemo(bool armv6m) {
  Memory *flash = nullptr;
  for (Memory &memory : memories_) {
    if (memory.owned && memory.spec.name == "flash") flash = &memory;
  }
  if (!flash) return;
  const FirmwareImage image = DemoImage(armv6m);
  if (!image.data || image.size == 0) {
    std::fprintf(stderr, "Simulated board \"%s\": no demo application was built; the flash stays erased.\n",
                 options_.name.c_str());
  } else if (image.size > flash->size) {
    // An image that is too large is refused as a whole, never cut to fit.
    std::fprintf(stderr,
                 "Simulated board \"%s\": the demo application (%u bytes) does not fit its flash (%u bytes); "
                 "the flash stays erased.\n",
                 options_.name.c_str(), image.size, flash->size);
  } else {
    // Flash beyond the image keeps what it held, factory words included.
    std::memcpy(flash->data, image.data, image.size);
  }
}

// Adding to buffers_ may move the owning pointers but not the bytes they own, so data pointers
// handed out earlier stay good.
std::uint8_t *BoardMemories::Allocate(std::uint32_t size, std::uint8_t fill) {
  // A memory of size 0 still gets one byte, while the fill below writes none.
  buffers_.push_back(std::make_unique<Buffer>(size == 0 ? 1 : size));
  std::memset(buffers_.back()->bytes, fill, size);
  return buffers_.back()->bytes;
}

// A word inside a memory is part of its content (fresh content for a non-volatile memory, which
// the state folder may replace); a word elsewhere goes into a read-only factory page.
void BoardMemories::PlaceFactoryWord(const FactoryWord &word) {
  // Any width other than 1 or 2 is stored as four bytes.
  const unsigned size = word.size == 1 || word.size == 2 ? word.size : 4;
  for (const Memory &memory : memories_) {
    if (memory.owned && Inside(memory, word.address, size)) {
      StoreLe(memory.data + (word.address - memory.spec.base), size, word.value);
      return;
    }
  }
  // Rounds down to the page start, which works only while kFactoryPageSize is a power of two.
  // Words that share a page share one buffer.
  const std::uint32_t base = word.address & ~(kFactoryPageSize - 1);
  Memory *page = nullptr;
  for (Memory &candidate : factoryPages_) {
    if (candidate.spec.base == base) page = &candidate;
  }
  if (!page) {
    Memory fresh;
    fresh.spec = MemorySpec{"factory words", base, kFactoryPageSize, RegionKind::kReadOnly, false, 0xFF, ""};
    fresh.size = kFactoryPageSize;
    fresh.owned = true;
    fresh.data = Allocate(kFactoryPageSize, 0xFF);
    factoryPages_.push_back(fresh);
    // Taken after the push, which may move the vector's elements.
    page = &factoryPages_.back();
  }
  // A word that runs past its page is cut there; the model's words all sit inside one.
  const std::uint32_t offset = word.address - base;
  StoreLe(page->data + offset, std::min<std::uint32_t>(size, kFactoryPageSize - offset), word.value);
}

void BoardMemories::AddTo(Bus &bus, const std::map<std::string, MmioDevice *> &controllers) {
  for (const Memory &page : factoryPages_) {
    bus.AddMemory(page.spec.name, page.spec.base, page.size, page.spec.kind, page.data);
  }
  for (const Memory &memory : memories_) {
    const auto controller = controllers.find(memory.spec.name);
    // A controller may also take the stores into a read-only memory it programs (option words).
    if (memory.owned && memory.spec.kind != RegionKind::kRam && controller != controllers.end()) {
      bus.AddFlash(memory.spec.name, memory.spec.base, memory.size, memory.data, controller->second);
    } else {
      // RAM, aliases and memories without a controller are added under their own kind.
      bus.AddMemory(memory.spec.name, memory.spec.base, memory.size, memory.spec.kind, memory.data);
    }
  }
}

// Refills RAM only; flash and other memories keep their content through a power cycle. Aliases are
// skipped, as their target's refill already shows through them.
void BoardMemories::PowerOn() {
  for (const Memory &memory : memories_) {
    if (memory.owned && memory.spec.kind == RegionKind::kRam) std::memset(memory.data, kPowerOnFill, memory.size);
  }
}

void BoardMemories::Save() const {
  if (options_.stateFolder.empty()) return;
  for (const Memory &memory : memories_) {
    // The same test as in the constructor, so what is saved here is what a later start looks for.
    if (!memory.owned || !memory.spec.nonVolatile) continue;
    const auto path = StateFilePath(options_.stateFolder, options_.name, model_.id, memory.spec.name);
    std::string why;
    // A failed save is reported and the loop goes on to the next memory.
    if (!SaveStateFile(path, memory.data, memory.size, why)) {
      std::fprintf(stderr, "Simulated board \"%s\": the state file \"%s\" of its %s %s.\n", options_.name.c_str(),
                   path.string().c_str(), memory.spec.name.c_str(), why.c_str());
    }
  }
}

const BoardMemories::Memory *BoardMemories::Find(const std::string &name) const {
  for (const Memory &memory : memories_) {
    if (memory.spec.name == name) return &memory;
  }
  return nullptr;
}

// The range must lie within one memory; one that crosses into a neighbour gives null. Aliases
// count too, so an address in an alias leads to the same host byte as in its target.
std::uint8_t *BoardMemories::Bytes(std::uint32_t address, std::uint32_t size) const {
  for (const Memory &memory : memories_) {
    if (Inside(memory, address, size)) return memory.data + (address - memory.spec.base);
  }
  return nullptr;
}

// Board memories are searched before the factory pages, the same preference PlaceFactoryWord has
// when it stores a word.
const std::uint8_t *BoardMemories::FactoryBytes(std::uint32_t address, std::uint32_t size) const {
  if (const std::uint8_t *bytes = Bytes(address, size)) return bytes;
  for (const Memory &page : factoryPages_) {
    if (Inside(page, address, size)) return page.data + (address - page.spec.base);
  }
  return nullptr;
}

}  // namespace sim
