/*
 * Keeps a memory's content in a file as a 16-byte header followed by the raw bytes, and gives it
 * back only when tag, size, length and checksum agree. Both public loaders run through one routine
 * and differ just in where the expected size comes from. Saving writes a sibling file and renames
 * it over the old one. Loading and saving share the header layout and Crc32, so a change to either
 * must be made on both sides.
 */
#include "sim/board/hw_state_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/little_endian.h"

namespace sim {

namespace {

constexpr char kTag[8] = {'V', 'S', 'I', 'M', 'N', 'V', 'M', '1'};
// The tag is at offset 0, the size at 8 and the CRC at 12, the last two as little-endian words.
constexpr std::size_t kHeaderSize = 16;  // tag, size, CRC-32

// Works byte by byte: "Rig 2/A" becomes "Rig_2_A" and ".." becomes "__", while an empty name gives
// "_".
std::string Sanitised(const std::string &name) {
  std::string out;
  for (char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out.empty() ? "_" : out;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t *data, std::size_t size) {
  static const auto table = [] {
    struct Table {
      std::uint32_t entries[256];
    } t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.entries[i] = c;
    }
    return t;
  }();
  // For no bytes at all the two inversions cancel, so empty content has checksum 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = table.entries[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::filesystem::path StateFilePath(const std::filesystem::path &folder, const std::string &boardName,
                                    std::uint16_t deviceId, const std::string &memoryName) {
  char id[8];
  std::snprintf(id, sizeof id, "%03X", unsigned(deviceId));
  return folder / (Sanitised(boardName) + "." + id + "." + Sanitised(memoryName) + ".bin");
}

namespace {

// expected: the content's size, or null to take the size the header gives.
StateLoad LoadState(const std::filesystem::path &path, std::vector<std::uint8_t> &out, const std::size_t *expected,
                    std::string &why) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    // No error here means the file is surely absent; with an error its presence is unknown, so it
    // must not pass for missing.
    if (!error) return StateLoad::kMissing;
    why = "cannot be examined (" + error.message() + ")";
    return StateLoad::kDamaged;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot be opened";
    return StateLoad::kDamaged;
  }
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    why = "cannot be read";
    return StateLoad::kDamaged;
  }
  // The length is tested first because memcmp and the header reads below need those 16 bytes.
  if (file.size() < kHeaderSize || std::memcmp(file.data(), kTag, sizeof kTag) != 0) {
    why = "is not a memory state file";
    return StateLoad::kDamaged;
  }
  const std::uint32_t stored = LoadLe32(file.data() + 8);
  // Without an expected size the next test cannot fail, and the file's length alone checks the
  // header's figure.
  const std::size_t size = expected ? *expected : stored;
  if (stored != size) {
    why = "holds " + std::to_string(stored) + " bytes where the memory has " + std::to_string(size);
    return StateLoad::kDamaged;
  }
  if (file.size() != kHeaderSize + size) {
    why = "has " + std::to_string(file.size() - kHeaderSize) + " bytes of content where its header says " +
          std::to_string(size);
    return StateLoad::kDamaged;
  }
  if (Crc32(file.data() + kHeaderSize, size) != LoadLe32(file.data() + 12)) {
    why = "fails its checksum";
    return StateLoad::kDamaged;
  }
  // The only change to out, so a missing or damaged file leaves the caller's bytes as they were.
  out.assign(file.begin() + kHeaderSize, file.end());
  return StateLoad::kLoaded;
}

}  // namespace

StateLoad LoadStateFile(const std::filesystem::path &path, std::vector<std::uint8_t> &out, std::size_t size,
                        std::string &why) {
  return LoadState(path, out, &size, why);
}

StateLoad LoadStateFileAnySize(const std::filesystem::path &path, std::vector<std::uint8_t> &out, std::string &why) {
  return LoadState(path, out, nullptr, why);
}

bool SaveStateFile(const std::filesystem::path &path, const std::uint8_t *data, std::size_t size, std::string &why) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    why = "its folder cannot be created (" + error.message() + ")";
    return false;
  }
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, kTag, sizeof kTag);
  StoreLe32(header + 8, std::uint32_t(size));
  StoreLe32(header + 12, Crc32(data, size));
  std::filesystem::path temporary = path;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(header), sizeof header);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    // Closing flushes the buffer, so the one test below catches a failed open, write or flush.
    out.close();
    if (!out) {
      why = "cannot be written";
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    // The message is taken before remove overwrites error.
    why = "cannot be replaced (" + error.message() + ")";
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace sim
