#include "session/file_save.h"

#include <algorithm>

#include "common/text_case.h"

SaveFormat SaveFormatOf(const std::filesystem::path &path) {
  const std::string extension = LowerCase(path.extension().string());
  return extension == ".hex" || extension == ".srec" || extension == ".s19" ? SaveFormat::kRecords
                                                                              : SaveFormat::kBinary;
}

SaveContent ViewContent(const std::vector<std::uint8_t> &bytes, std::uint32_t base, std::uint32_t size) {
  _DataSegment segment;
  segment.start = base;
  segment.size = static_cast<std::uint32_t>(std::min<std::size_t>(size, bytes.size()));
  segment.data.assign(bytes.begin(), bytes.begin() + segment.size);
  return {{std::move(segment)}, false};
}

bool NeedsStartAddress(const CFileMng &file, SaveFormat format) {
  return format == SaveFormat::kRecords && file.IsBinary();
}

SaveContent FileContent(const CFileMng &file, SaveFormat format, std::optional<std::uint32_t> startAddress) {
  SaveContent content;
  if (format == SaveFormat::kBinary) {
    // Raw bytes only from a raw file: a record file's addresses would be lost.
    if (!file.IsBinary()) {
      content.refused = true;
      return content;
    }
    return ViewContent(file.Image(), 0, file.ImageSize());
  }
  if (file.IsBinary()) return ViewContent(file.Image(), startAddress.value_or(0), file.ImageSize());
  content.segments = file.Segments();
  return content;
}

bool WriteSaveContent(const std::filesystem::path &path, SaveFormat format, const SaveContent &content,
                      const FileReplaceHook &beforeReplace) {
  if (content.refused) return false;
  if (format == SaveFormat::kBinary) {
    const _DataSegment *segment = content.segments.empty() ? nullptr : &content.segments.front();
    return WriteBinaryFile(path, segment ? segment->data.data() : nullptr, segment ? segment->size : 0,
                           beforeReplace) == 1;
  }
  return WriteRecordFile(path, content.segments.data(), content.segments.size(), beforeReplace) == 1;
}

std::string SaveFailedLine(const std::filesystem::path &path) { return "Unable to save \"" + path.string() + "\" !"; }

std::string SavedLine(const std::filesystem::path &path) { return "File saved as " + path.string(); }
