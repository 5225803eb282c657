// The stored content of one non-volatile memory of a board: a small header (a tag, the content's
// size and a CRC-32 of it) and the bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

// The file that keeps memory memoryName of the board boardName (a device ID of deviceId) in
// folder; names are reduced to letters, digits, '-' and '_' so that they stay inside it.
std::filesystem::path StateFilePath(const std::filesystem::path &folder, const std::string &boardName,
                                    std::uint16_t deviceId, const std::string &memoryName);

enum class StateLoad { kLoaded, kMissing, kDamaged };

// Reads the content into out (size bytes); on kDamaged, why receives the reason.
StateLoad LoadStateFile(const std::filesystem::path &path, std::vector<std::uint8_t> &out, std::size_t size,
                        std::string &why);
// The same for content whose size the file itself gives (the pages a sparse memory wrote).
StateLoad LoadStateFileAnySize(const std::filesystem::path &path, std::vector<std::uint8_t> &out, std::string &why);
// Writes the content through a temporary file, so that a failed write leaves the old file. False
// with why set when it fails.
bool SaveStateFile(const std::filesystem::path &path, const std::uint8_t *data, std::size_t size, std::string &why);

std::uint32_t Crc32(const std::uint8_t *data, std::size_t size);

}  // namespace sim
