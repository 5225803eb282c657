// CFileMng: one loaded firmware file (binary, Intel HEX or S-record) as a sorted list of segments
// and a flat image that places them one after another for display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/user_interface.h"
#include "files/data_segment.h"

class CFileMng {
 public:
  // fillByte pads the image and fills merge gaps: the low byte of the device's erased value.
  explicit CFileMng(UserInterface &ui, std::uint8_t fillByte = 0xFF, const std::filesystem::path &path = {});
  virtual ~CFileMng();
  CFileMng(const CFileMng &) = delete;
  CFileMng &operator=(const CFileMng &) = delete;

  // False when the file does not exist (nothing shown) or does not load (the reason is logged).
  bool Open(const std::filesystem::path &path);
  // Loads the recorded path again, by its extension.
  bool Load();
  // Unloads the file: no data, not loaded; the path stays recorded.
  void Close() { Release(); }

  const std::string &FileName() const;
  const std::filesystem::path &Path() const;
  const std::string &Extension() const;                      // with its dot, as found
  const std::vector<_DataSegment> &Segments() const;          // sorted, merged; empty for binary
  const std::vector<_DataSegment> &UnmergedSegments() const;  // as read; empty unless a merge happened
  const std::vector<std::uint8_t> &Image() const;             // padded image size bytes
  std::uint32_t ImageSize() const;
  std::uint32_t PaddedImageSize() const;
  std::uint32_t BaseAddress() const;
  bool IsBinary() const;
  bool IsLoaded() const;
  std::uint64_t FillTotal() const;
  std::uint8_t FillByte() const;
  void SetFillByte(std::uint8_t fillByte);
  // Changes count bytes of a segment in memory (of the image, for a binary file), image included;
  // false when they do not all lie inside it.
  bool StoreBytes(std::size_t segment, std::uint32_t offset, const std::uint8_t *bytes, std::uint32_t count);

 private:
  void Release();
  bool LoadBinary();
  bool LoadText();
  bool BuildImage();
  void ReportNoMemory();

  UserInterface &ui_;
  std::uint8_t fillByte_;
  std::string fileName_;
  std::filesystem::path path_;
  std::string extension_;
  std::vector<_DataSegment> segments_;
  std::vector<_DataSegment> unmerged_;
  std::vector<std::uint8_t> image_;
  std::uint32_t imageSize_ = 0;
  std::uint32_t paddedImageSize_ = 0;
  std::uint32_t baseAddress_ = 0;
  bool binary_ = false;
  bool loaded_ = false;
  std::uint64_t fillTotal_ = 0;
};
