#include "session/compared_sources.h"

#include "common/status_code.h"

ComparedFile ComparedOf(const CFileMng &file, std::uint32_t start) {
  ComparedFile compared{file.FileName(), file.IsBinary(), {}};
  if (file.IsBinary()) {
    _DataSegment segment;
    segment.start = start;
    segment.size = file.ImageSize();
    segment.data.assign(file.Image().begin(), file.Image().begin() + file.ImageSize());
    compared.segments.push_back(std::move(segment));
  } else {
    compared.segments = file.Segments();
  }
  return compared;
}

bool ReadComparedDevice(DeviceReads &reads, const ComparedFile &compared, std::vector<std::uint8_t> &bytes) {
  bytes.assign(static_cast<std::size_t>(compared.Size()), 0);
  std::size_t at = 0;
  for (const _DataSegment &segment : compared.segments) {
    if (reads.Read(segment.start, segment.size, bytes.data() + at, true).status != status::kOk) return false;
    at += segment.size;
  }
  return true;
}
