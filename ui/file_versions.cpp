#include "ui/file_versions.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/file_version.h"
#include "common/little_endian.h"

std::optional<FileVersion> ReadFileVersion(const std::filesystem::path &file) {
  if (elf_version(EV_CURRENT) == EV_NONE) return std::nullopt;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<FileVersion> version;
  if (Elf *elf = elf_begin(fd, ELF_C_READ, nullptr)) {
    std::size_t names = 0;
    if (elf_kind(elf) == ELF_K_ELF && elf_getshdrstrndx(elf, &names) == 0) {
      for (Elf_Scn *section = nullptr; (section = elf_nextscn(elf, section)) != nullptr;) {
        GElf_Shdr header;
        if (!gelf_getshdr(section, &header)) continue;
        const char *name = elf_strptr(elf, names, header.sh_name);
        if (!name || std::strcmp(name, DRAVIL_FILE_VERSION_SECTION) != 0) continue;
        Elf_Data *data = elf_getdata(section, nullptr);
        if (!data || !data->d_buf || data->d_size < 16) break;
        const auto *bytes = static_cast<const std::uint8_t *>(data->d_buf);
        FileVersion v{};
        for (int i = 0; i < 4; ++i) v[i] = LoadLe32(bytes + 4 * i);
        version = v;
        break;
      }
    }
    elf_end(elf);
  }
  close(fd);
  return version;
}

namespace {

std::string Numbers(const FileVersion &v, int count) {
  // Four ten-digit numbers, the v, three dots and the final null take 45 bytes.
  char text[64];
  if (count == 3) {
    std::snprintf(text, sizeof text, "v%u.%u.%u", v[0], v[1], v[2]);
  } else {
    std::snprintf(text, sizeof text, "v%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
  }
  return text;
}

}  // namespace

AboutTexts MakeAboutTexts(const std::optional<FileVersion> &program, const std::optional<FileVersion> &tool,
                          const std::optional<FileVersion> &driver) {
  AboutTexts t;
  if (program) {
    t.programShort = "Dravil   " + Numbers(*program, 3);
    t.programFull = "Dravil   " + Numbers(*program, 4);
  } else {
    // programShort stays empty in this case.
    t.programFull = "Dravil   Not found";
  }
  t.tool = "Vortin_CLI.exe           " + (tool ? Numbers(*tool, 4) : std::string("Not found"));
  t.driver = "VortinUSBDriver.dll      " + (driver ? Numbers(*driver, 4) : std::string("Not found"));
  return t;
}
