#include "files/file_mng.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/text_case.h"
#include "files/record_parser.h"
#include "files/segment_merge.h"

namespace {

constexpr const char *kOverlapLine = "Error: File corrupted. Two or more segments defines the same memory zone.";
constexpr const char *kOverlapBox = "File corrupted. Two or more segments defines the same memory zone.";
constexpr const char *kNoMemory = "Cannot allocate memory";

// The largest file whose length, rounded up to a multiple of 4, still fits 32 bits.
constexpr std::uintmax_t kMaxBinaryLength = 0xFFFFFFFC;

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

// Builds the segment list straight from the parser's events: each record's bytes go onto the end
// of the open segment's own buffer, which doubles when full, so no buffer as large as the file is
// needed and nothing is copied at the segment's end. (Reserving up front from the file's size was
// tried: no faster, and it costs address space.)
class SegmentBuilder : public RecordHooks {
 public:
  SegmentBuilder(UserInterface &ui, std::vector<_DataSegment> &segments) : ui_(ui), segments_(segments) {}

  bool BeginSegment(std::uint32_t address) override {
    try {
      segments_.push_back({address, 0, {}});
    } catch (const std::exception &) {
      return NoMemory();
    }
    return true;
  }

  bool Data(const std::uint8_t *bytes, std::size_t count) override {
    _DataSegment &segment = segments_.back();
    if (count > UINT32_MAX - segment.size) return NoMemory();
    try {
      segment.data.insert(segment.data.end(), bytes, bytes + count);
    } catch (const std::exception &) {
      return NoMemory();
    }
    segment.size += static_cast<std::uint32_t>(count);
    return true;
  }

  bool EndSegment() override { return true; }
  void Error(std::uint64_t, std::string_view) override {}
  void Finish() override { SortSegments(segments_); }
  void LineRead() override { ui_.PumpMessages(); }

 private:
  bool NoMemory() {
    ui_.LogMessage(kNoMemory, log_kind::kWarning, true);
    return false;
  }

  UserInterface &ui_;
  std::vector<_DataSegment> &segments_;
};

}  // namespace

CFileMng::CFileMng(UserInterface &ui, std::uint8_t fillByte, const std::filesystem::path &path)
    : ui_(ui), fillByte_(fillByte) {
  if (!path.empty()) Open(path);
}

CFileMng::~CFileMng() = default;

bool CFileMng::Open(const std::filesystem::path &path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return false;
  path_ = path;
  fileName_ = path.filename().string();
  extension_ = path.extension().string();
  return Load();
}

bool CFileMng::Load() {
  // Whatever a failed load leaves behind must not pass for the file now named.
  Release();
  const std::string extension = LowerCase(extension_);
  bool ok = false;
  if (extension == ".bin") {
    ok = LoadBinary();
  } else if (extension == ".hex" || extension == ".srec" || extension == ".s19") {
    ok = LoadText();
  } else {
    ui_.LogMessage("This file type is not supported!\n Supported file type are bin, hex, s19 and srec.",
                   log_kind::kError, true);
  }
  if (!ok) Release();
  loaded_ = ok;
  return ok;
}

void CFileMng::Release() {
  std::vector<_DataSegment>().swap(segments_);
  std::vector<_DataSegment>().swap(unmerged_);
  std::vector<std::uint8_t>().swap(image_);
  imageSize_ = paddedImageSize_ = baseAddress_ = 0;
  binary_ = loaded_ = false;
  fillTotal_ = 0;
}

void CFileMng::ReportNoMemory() {
  ui_.LogMessage(kNoMemory, log_kind::kWarning, true);
  ui_.LogMessage("Failed to open file", log_kind::kError, false);
}

bool CFileMng::LoadBinary() {
  std::error_code error;
  std::unique_ptr<std::FILE, FileCloser> file;
  std::uintmax_t length = 0;
  // Only regular files: a device or a pipe could block or never end.
  if (std::filesystem::is_regular_file(path_, error)) {
    length = std::filesystem::file_size(path_, error);
    if (!error) file.reset(std::fopen(path_.c_str(), "rb"));
  }
  if (!file) {
    ui_.LogMessage("Can not open the selected file for reading!", log_kind::kError, true);
    return false;
  }
  if (length == 0) {
    ui_.LogMessage("Selected file is empty!", log_kind::kWarning, true);
    return false;
  }
  // Longer files would wrap the 32-bit sizes.
  if (length > kMaxBinaryLength) {
    ReportNoMemory();
    return false;
  }
  const std::size_t padded = static_cast<std::size_t>((length + 3) & ~std::uintmax_t{3});
  try {
    image_.assign(padded, fillByte_);
  } catch (const std::exception &) {
    ReportNoMemory();
    return false;
  }
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  constexpr std::size_t kPiece = 16 * 1024 * 1024;
  std::size_t done = 0;
  while (done < length) {
    const std::size_t want = std::min<std::size_t>(kPiece, static_cast<std::size_t>(length) - done);
    const std::size_t got = std::fread(image_.data() + done, 1, want, file.get());
    done += got;
    if (got < want) break;
    ui_.PumpMessages();
  }
  // A short read would leave fill bytes where the file's bytes belong.
  if (done != length) {
    ui_.LogMessage("Can not read selected file!", log_kind::kWarning, true);
    return false;
  }
  imageSize_ = static_cast<std::uint32_t>(length);
  paddedImageSize_ = static_cast<std::uint32_t>(padded);
  baseAddress_ = 0;
  binary_ = true;
  return true;
}

bool CFileMng::LoadText() {
  SegmentBuilder builder(ui_, segments_);
  if (!ParseRecordFile(path_, builder) || segments_.empty()) {
    ui_.LogMessage("This file is empty or corrupted!", log_kind::kError, false);
    return false;
  }
  MergeResult merge;
  try {
    // The segments as read are kept only when merging changes them.
    if (NeedsMerge(segments_)) unmerged_ = segments_;
    merge = MergeSegments(segments_, fillByte_, [this] { ui_.PumpMessages(); });
  } catch (const std::exception &) {
    ReportNoMemory();
    return false;
  }
  if (!merge.merged) std::vector<_DataSegment>().swap(unmerged_);
  fillTotal_ = merge.fillTotal;
  if (merge.overlap) {
    ui_.LogMessage(kOverlapLine, log_kind::kError, false);
    ui_.ShowMessageBox(kOverlapBox, "Dravil", BoxIcon::kError);
  }
  if (!BuildImage()) return false;
  baseAddress_ = segments_.front().start;
  binary_ = false;
  return true;
}

// Every segment in a slot of its own, each slot rounded up to 16 bytes, for the file view.
bool CFileMng::BuildImage() {
  std::uint64_t total = 0;
  std::uint64_t padded = 0;
  for (const _DataSegment &segment : segments_) {
    total += segment.size;
    padded += (std::uint64_t{segment.size} + 15) & ~std::uint64_t{15};
  }
  if (padded > UINT32_MAX) {
    ReportNoMemory();
    return false;
  }
  try {
    // Written once, each slot's bytes then its padding, rather than filled and then copied over.
    image_.clear();
    image_.reserve(static_cast<std::size_t>(padded));
    for (const _DataSegment &segment : segments_) {
      image_.insert(image_.end(), segment.data.begin(), segment.data.begin() + segment.size);
      image_.insert(image_.end(), ((std::size_t{segment.size} + 15) & ~std::size_t{15}) - segment.size, fillByte_);
    }
  } catch (const std::exception &) {
    ReportNoMemory();
    return false;
  }
  imageSize_ = static_cast<std::uint32_t>(total);
  paddedImageSize_ = static_cast<std::uint32_t>(padded);
  return true;
}

const std::string &CFileMng::FileName() const { return fileName_; }
const std::filesystem::path &CFileMng::Path() const { return path_; }
const std::string &CFileMng::Extension() const { return extension_; }
const std::vector<_DataSegment> &CFileMng::Segments() const { return segments_; }
const std::vector<_DataSegment> &CFileMng::UnmergedSegments() const { return unmerged_; }
const std::vector<std::uint8_t> &CFileMng::Image() const { return image_; }
std::uint32_t CFileMng::ImageSize() const { return imageSize_; }
std::uint32_t CFileMng::PaddedImageSize() const { return paddedImageSize_; }
std::uint32_t CFileMng::BaseAddress() const { return baseAddress_; }
bool CFileMng::IsBinary() const { return binary_; }
bool CFileMng::IsLoaded() const { return loaded_; }
std::uint64_t CFileMng::FillTotal() const { return fillTotal_; }
std::uint8_t CFileMng::FillByte() const { return fillByte_; }
void CFileMng::SetFillByte(std::uint8_t fillByte) { fillByte_ = fillByte; }

bool CFileMng::StoreBytes(std::size_t segment, std::uint32_t offset, const std::uint8_t *bytes, std::uint32_t count) {
  if (binary_) {
    if (segment != 0 || std::uint64_t(offset) + count > imageSize_ || image_.size() < imageSize_) return false;
    std::copy(bytes, bytes + count, image_.begin() + offset);
    return true;
  }
  if (segment >= segments_.size() || std::uint64_t(offset) + count > segments_[segment].size) return false;
  std::copy(bytes, bytes + count, segments_[segment].data.begin() + offset);
  // The segment's slot in the image: the slots before it, each rounded up to 16 bytes.
  std::uint64_t slot = 0;
  for (std::size_t i = 0; i < segment; ++i) slot += (std::uint64_t{segments_[i].size} + 15) & ~std::uint64_t{15};
  if (slot + offset + count <= image_.size()) std::copy(bytes, bytes + count, image_.begin() + slot + offset);
  return true;
}
