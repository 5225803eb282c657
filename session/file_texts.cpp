#include "session/file_texts.h"

#include <cstdio>

namespace {

std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string Bracketed(const CFileMng &file) { return "[" + file.FileName() + "]"; }

}  // namespace

std::uint32_t FileChecksum(const CFileMng &file) {
  std::uint32_t sum = 0;
  if (file.IsBinary()) {
    const std::vector<std::uint8_t> &image = file.Image();
    for (std::uint32_t i = 0; i < file.ImageSize() && i < image.size(); ++i) sum += image[i];
    return sum;
  }
  for (const _DataSegment &segment : file.Segments()) {
    for (std::uint32_t i = 0; i < segment.size && i < segment.data.size(); ++i) sum += segment.data[i];
  }
  return sum;
}

std::string FileViewTitle(const CFileMng &file) {
  if (file.IsBinary()) return Bracketed(file) + ", File size: " + std::to_string(file.ImageSize()) + " Bytes";
  if (file.Segments().empty()) return Bracketed(file);
  const _DataSegment &last = file.Segments().back();
  return Bracketed(file) + ", Address range: [" + Hex8(file.Segments().front().start) + " " +
         Hex8(last.start + last.size) + "]";
}

std::vector<std::string> OpenedFileLines(const CFileMng &file) {
  std::string opened = Bracketed(file) + " opened successfully.";
  if (!file.IsBinary() && file.Segments().size() > 1) {
    opened += "\nAddress Ranges ";
    for (const _DataSegment &segment : file.Segments()) {
      opened += "[" + Hex8(segment.start) + " " + Hex8(segment.start + segment.size) + "] ";
    }
  }
  char checksum[32];
  std::snprintf(checksum, sizeof checksum, " checksum : 0x%08X ", FileChecksum(file));
  return {opened, Bracketed(file) + checksum};
}

std::string CompareDeviceCaption(const CFileMng &file) {
  return file.IsLoaded() ? "Compare device memory with " + Bracketed(file) : "Compare device memory with a file";
}

std::string CompareFilesCaption(const CFileMng &file) {
  return file.IsLoaded() ? "Compare " + Bracketed(file) + " with another file" : "Compare two files";
}

OpenPlan PlanOpen(bool pathGiven, bool firstOpenPending, bool forceDialog, bool hasRemembered) {
  if (pathGiven) return {OpenSource::kGiven, "Reading File...", false};
  if (hasRemembered && !forceDialog) return {OpenSource::kRemembered, "Reading File...", firstOpenPending};
  return {OpenSource::kDialog, "Reading File..", false};
}
