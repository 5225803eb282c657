// A file written whole or not at all: the bytes go to a new temporary file beside it, which
// replaces the file (keeping its permissions, and a link to it staying a link) only once every
// byte is written and on disk. Until then, and after any failure, the old file is as it was. A
// target that exists and is no regular file (a device, a pipe) is written into directly.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();  // a writer that was not committed leaves no temporary behind
  AtomicFileWriter(const AtomicFileWriter &) = delete;
  AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

  // False when the temporary file could not be made (a folder that cannot be written).
  bool Ok() const { return fd_ >= 0 && ok_; }
  bool Write(const void *data, std::size_t size);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Flushes the temporary file and renames it over the target; false keeps the old file.
  // beforeReplace, when given, runs just before the rename and can abandon it (tests use it).
  bool Commit(const std::function<bool(const std::filesystem::path &temporary)> &beforeReplace = {});

  const std::filesystem::path &Target() const { return target_; }

 private:
  void Abandon();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool ok_ = true;
  bool direct_ = false;
};
