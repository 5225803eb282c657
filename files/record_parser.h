// The Intel HEX and Motorola S-record reader: text in, segment events out. It streams: input may
// arrive in pieces of any size, lines may be of any length, and nothing is allocated per line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

// What a parse reports. A false result from BeginSegment, Data or EndSegment stops the parse as
// a parse error. Finish runs only when the whole input was read without one.
class RecordHooks {
 public:
  virtual ~RecordHooks() = default;
  virtual bool BeginSegment(std::uint32_t address) = 0;
  virtual bool Data(const std::uint8_t *bytes, std::size_t count) = 0;
  virtual bool EndSegment() = 0;
  // line is 1 for the first line, 0 when no line was read.
  virtual void Error(std::uint64_t line, std::string_view message) = 0;
  virtual void Finish() = 0;
  // After every line, so that the window can handle its events.
  virtual void LineRead() {}
};

class RecordParser {
 public:
  explicit RecordParser(RecordHooks &hooks) : hooks_(hooks) {}

  // Text in pieces of any size; false once a parse error was reported.
  bool Feed(const char *text, std::size_t size);
  // End of input: the last line, closing the open segment, the finish event. True when the whole
  // input was read without a parse error.
  bool Finish();

  std::uint64_t LineCount() const { return line_; }
  std::uint32_t StartLinearAddress() const { return startLinear_; }

 private:
  enum class Format { kUndecided, kHex, kSrec };

  bool Line(const char *text, std::size_t size);
  bool HexLine(const char *text, std::size_t size);
  bool SrecLine(const char *text, std::size_t size);
  bool DataEvent(std::uint64_t address, const std::uint8_t *bytes, std::size_t count);
  bool CloseSegment();
  bool Fail(const char *message);
  bool FailDigit(const char *field, const char *text, std::size_t size, std::size_t at);

  RecordHooks &hooks_;
  Format format_ = Format::kUndecided;
  bool failed_ = false;
  std::uint64_t line_ = 0;

  // A line that spans two pieces of input. Only its head matters: the longest record is 521
  // characters and whatever follows its checksum is ignored.
  static constexpr std::size_t kKeptLine = 1024;
  std::array<char, kKeptLine> partial_{};
  std::size_t partialSize_ = 0;
  bool partialPending_ = false;

  std::array<std::uint8_t, 260> record_{};  // count, address, type, up to 255 data bytes, checksum

  bool segmentOpen_ = false;
  std::uint64_t segmentEnd_ = 0;  // address after the open segment's last byte
  std::uint32_t segmentBase_ = 0;
  std::uint32_t linearBase_ = 0;
  std::uint32_t startLinear_ = 0;
};

// Parses text held in memory.
bool ParseRecordText(std::string_view text, RecordHooks &hooks);
// Reads the file in fixed-size pieces; "Unable to open file '%s' for reading" when it cannot.
bool ParseRecordFile(const std::filesystem::path &path, RecordHooks &hooks);
