/*
 * Reads a whole ELF32 image into memory and takes three things from it: the bytes of each loadable
 * segment, the runs of Thumb code in executable sections, and the CPU architecture attribute.
 * ReadTargetElf checks the header tables first, because Reader's numeric accessors index without a
 * bounds check. It collects all section headers before it looks at symbols, since a symbol table
 * names its string table by section index. The mapping symbols are then gathered for every section
 * before any code is cut out, as a run ends where the next mark begins.
 */
#include "target_elf.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "common/little_endian.h"

namespace {

constexpr std::uint32_t kShtSymtab = 2;
constexpr std::uint32_t kShtArmAttributes = 0x70000003;
constexpr std::uint32_t kShfExecInstr = 0x4;
constexpr std::uint32_t kPtLoad = 1;
constexpr unsigned kTagCpuArch = 6;

class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t> &data) : data_(data) {}
  // Callers pass 32-bit header fields widened to 64 bits, so the sum cannot wrap round and pass by
  // accident.
  bool Has(std::uint64_t offset, std::uint64_t size) const { return offset + size <= data_.size(); }
  std::uint32_t U8(std::uint64_t offset) const { return data_[offset]; }
  std::uint32_t U16(std::uint64_t offset) const { return LoadLe16(&data_[offset]); }
  std::uint32_t U32(std::uint64_t offset) const { return LoadLe32(&data_[offset]); }
  std::vector<std::uint8_t> Bytes(std::uint64_t offset, std::uint64_t size) const {
    return {data_.begin() + static_cast<long>(offset), data_.begin() + static_cast<long>(offset + size)};
  }
  // Stops at the terminating zero or at the end of the data; an offset past the end gives an empty
  // string.
  std::string String(std::uint64_t offset) const {
    std::string text;
    while (offset < data_.size() && data_[offset] != 0) text += static_cast<char>(data_[offset++]);
    return text;
  }

 private:
  // Only a reference, so the vector must outlive the Reader.
  const std::vector<std::uint8_t> &data_;
};

struct Section {
  std::uint32_t name, type, flags, address, offset, size, link, entrySize;
};

// Tag_CPU_arch from an "aeabi" attributes section, or -1.
int ReadCpuArch(const Reader &in, const Section &section) {
  std::uint64_t at = section.offset;
  std::uint64_t end = std::uint64_t{section.offset} + section.size;
  if (section.size < 1 || in.U8(at) != 'A') return -1;
  ++at;
  // Decodes a ULEB128 number and moves pos past it: seven bits a byte, lowest group first, so 0x81
  // 0x01 gives 1 + (1 << 7) = 129. It stops at the section's end or after five bytes.
  auto uleb = [&](std::uint64_t &pos) {
    std::uint32_t value = 0;
    for (int shift = 0; pos < end && shift < 32; shift += 7) {
      std::uint32_t byte = in.U8(pos++);
      value |= (byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    return value;
  };
  while (at + 4 <= end) {
    // The length counts its own four bytes, so it is added to where the length field starts.
    std::uint64_t vendorEnd = std::min(at + in.U32(at), end);
    std::string vendor = in.String(at + 4);
    std::uint64_t pos = at + 4 + vendor.size() + 1;
    if (vendor == "aeabi" && pos + 5 <= vendorEnd && in.U8(pos) == 1 /* whole file */) {
      // This size counts from the tag byte at pos, which with the four size bytes makes the 5
      // skipped next.
      std::uint64_t fileEnd = std::min(pos + in.U32(pos + 1), vendorEnd);
      pos += 5;
      while (pos < fileEnd) {
        unsigned tag = uleb(pos);
        if (tag == kTagCpuArch) return static_cast<int>(uleb(pos));
        // Text-valued tags: the two CPU names, compatibility and the odd tags above 32.
        if (tag == 4 || tag == 5 || tag == 67 || (tag > 32 && tag % 2 == 1)) {
          pos += in.String(pos).size() + 1;
        } else if (tag == 32) {
          // This tag carries a number and then a text; both must be skipped to land on the next
          // tag.
          uleb(pos);
          pos += in.String(pos).size() + 1;
        } else {
          uleb(pos);
        }
      }
    }
    // A length of zero would leave at where it is and loop for ever.
    if (vendorEnd <= at) break;
    at = vendorEnd;
  }
  return -1;
}

}  // namespace

bool ReadTargetElf(const std::string &path, TargetElf &out, std::string &error) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), {});
  Reader in(data);
  // A file that could not be opened leaves data empty and is refused here too. The magic is the
  // bytes 7F 45 4C 46 read as a little-endian word.
  if (!in.Has(0, 0x34) || in.U32(0) != 0x464C457F || in.U8(4) != 1 || in.U8(5) != 1) {
    error = path + ": not a little-endian ELF32 file";
    return false;
  }
  std::uint32_t phoff = in.U32(0x1C), shoff = in.U32(0x20);
  std::uint32_t phentsize = in.U16(0x2A), phnum = in.U16(0x2C);
  std::uint32_t shentsize = in.U16(0x2E), shnum = in.U16(0x30);
  // The minimum entry sizes cover every field read below; the last one in a section header is the
  // word at +36.
  if (!in.Has(phoff, std::uint64_t{phentsize} * phnum) || !in.Has(shoff, std::uint64_t{shentsize} * shnum) ||
      phentsize < 32 || shentsize < 40) {
    error = path + ": header tables out of the file";
    return false;
  }

  // Reset only now: a refused header leaves out untouched, while a later failure leaves what was
  // gathered so far.
  out = {};
  for (std::uint32_t i = 0; i < phnum; ++i) {
    std::uint64_t at = phoff + std::uint64_t{i} * phentsize;
    std::uint32_t offset = in.U32(at + 4), paddr = in.U32(at + 12), filesz = in.U32(at + 16);
    // A segment with no bytes in the file, such as zero-initialised data, has nothing to compare.
    if (in.U32(at) != kPtLoad || filesz == 0) continue;
    if (!in.Has(offset, filesz)) {
      error = path + ": segment out of the file";
      return false;
    }
    out.loads.push_back({paddr, in.Bytes(offset, filesz)});
  }

  std::vector<Section> sections;
  for (std::uint32_t i = 0; i < shnum; ++i) {
    std::uint64_t at = shoff + std::uint64_t{i} * shentsize;
    sections.push_back({in.U32(at), in.U32(at + 4), in.U32(at + 8), in.U32(at + 12), in.U32(at + 16), in.U32(at + 20),
                        in.U32(at + 24), in.U32(at + 36)});
  }

  // Mapping symbols ($t code, $d data, $a Arm code) per section, by address.
  std::map<std::uint32_t, std::map<std::uint32_t, char>> marks;
  for (const Section &symtab : sections) {
    // An entry size of at least 16 holds a whole symbol and keeps the loop below moving forward.
    if (symtab.type == kShtSymtab && symtab.entrySize >= 16 && symtab.link < sections.size()) {
      if (!in.Has(symtab.offset, symtab.size)) {
        error = path + ": symbol table out of the file";
        return false;
      }
      const Section &strtab = sections[symtab.link];
      for (std::uint32_t at = symtab.offset; at + 16 <= symtab.offset + symtab.size; at += symtab.entrySize) {
        std::string name = in.String(std::uint64_t{strtab.offset} + in.U32(at));
        // Accepts "$t" and "$t.1" but not "$tx". Letters other than t are kept as well, because
        // they end the code run before them.
        if (name.size() >= 2 && name[0] == '$' && (name.size() == 2 || name[2] == '.')) {
          marks[in.U16(at + 14)][in.U32(at + 4)] = name[1];
        }
      }
    }
    if (symtab.type == kShtArmAttributes && in.Has(symtab.offset, symtab.size)) {
      out.cpuArch = ReadCpuArch(in, symtab);
    }
  }

  for (std::uint32_t index = 0; index < sections.size(); ++index) {
    const Section &section = sections[index];
    if ((section.flags & kShfExecInstr) == 0 || section.size == 0) continue;
    if (!in.Has(section.offset, section.size)) {
      error = path + ": section out of the file";
      return false;
    }
    const std::map<std::uint32_t, char> &inSection = marks[index];
    for (auto mark = inSection.begin(); mark != inSection.end(); ++mark) {
      if (mark->second != 't') continue;
      std::uint32_t begin = mark->first;
      // With $t at 0x08000000 and $d at 0x080000F0 the run is 0xF0 bytes; the last mark's run goes
      // to the section's end.
      std::uint32_t end = std::next(mark) == inSection.end() ? section.address + section.size : std::next(mark)->first;
      // Marks outside the section would turn into wrong file offsets in the subtraction below.
      if (begin < section.address || end > section.address + section.size || end <= begin) continue;
      out.code.push_back({begin, in.Bytes(section.offset + (begin - section.address), end - begin)});
    }
  }
  return true;
}
