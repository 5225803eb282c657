// Saving a view or the loaded file to a file, apart from the dialogs: which format the chosen
// name asks for, which segments go into it, the refusal of a record file under a binary name, and
// the writing, which replaces an existing file whole or leaves it as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/data_segment.h"
#include "files/file_mng.h"
#include "files/record_writer.h"

enum class SaveFormat { kRecords, kBinary };
// "hex", "srec" and "s19" (in any letter case) are record files; anything else is raw binary.
SaveFormat SaveFormatOf(const std::filesystem::path &path);

inline constexpr char kBinaryFromRecordsRefusal[] = "Cannot save hex/srec file to bin file";

// What a save writes. A view: one segment of its bytes at its base. The loaded file: its segments
// (a raw binary file as one segment at startAddress, which the caller asked for when saving to a
// record file).
struct SaveContent {
  std::vector<_DataSegment> segments;
  bool refused = false;  // a record file saved under a binary name
};
SaveContent ViewContent(const std::vector<std::uint8_t> &bytes, std::uint32_t base, std::uint32_t size);
SaveContent FileContent(const CFileMng &file, SaveFormat format, std::optional<std::uint32_t> startAddress);
// Whether saving the loaded file to this format needs a start address first.
bool NeedsStartAddress(const CFileMng &file, SaveFormat format);

// Writes the content; true when the file now holds it. A failure keeps any old file.
bool WriteSaveContent(const std::filesystem::path &path, SaveFormat format, const SaveContent &content,
                      const FileReplaceHook &beforeReplace = {});

// "Unable to save \"%s\" !" and "File saved as %s".
std::string SaveFailedLine(const std::filesystem::path &path);
std::string SavedLine(const std::filesystem::path &path);
