// What the file commands say about the loaded file: its checksum, the Binary File view's title,
// the lines of a successful open, and the captions of the comparison commands that name it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_mng.h"

// The sum of all data bytes of the file (every segment, in order), modulo 2^32.
std::uint32_t FileChecksum(const CFileMng &file);
// "[%s], File size: %d Bytes" for a raw binary file, else "[%s], Address range: [0x%08X 0x%08X]".
std::string FileViewTitle(const CFileMng &file);
// "[%s] opened successfully." (with the address ranges of a file of several segments), then the
// checksum line.
std::vector<std::string> OpenedFileLines(const CFileMng &file);
// The captions of "Compare device memory with …" and "Compare … with another file": naming the
// loaded file, or the captions without one.
std::string CompareDeviceCaption(const CFileMng &file);
std::string CompareFilesCaption(const CFileMng &file);

// Where an Open file takes its path from.
enum class OpenSource { kGiven, kRemembered, kDialog };
struct OpenPlan {
  OpenSource source;
  const char *progressText;  // "Reading File..." or, after the dialog, "Reading File.."
  bool forgetOnFailure;      // a remembered path that fails to read at the first open is forgotten
};
// pathGiven: a dropped file. forceDialog: the Open file command and Ctrl+O.
OpenPlan PlanOpen(bool pathGiven, bool firstOpenPending, bool forceDialog, bool hasRemembered);
