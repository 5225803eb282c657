// Saving segments as an Intel HEX or Motorola S-record file, chosen by the path's extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "files/data_segment.h"

// Runs just before a saved file replaces the old one; false abandons the save (tests interrupt it).
using FileReplaceHook = std::function<bool(const std::filesystem::path &temporary)>;

// segments in ascending address order. 1 when written (or for an extension that is neither format),
// 0 when the file could not be created or a write failed on the way. The file is replaced whole:
// after a failure the old one is as it was.
int WriteRecordFile(const std::filesystem::path &path, const _DataSegment *segments, std::size_t count,
                    const FileReplaceHook &beforeReplace = {});

// The bytes as a raw binary file, replaced whole like the record files: 1, or 0 when the file
// could not be written (the old one then stays).
int WriteBinaryFile(const std::filesystem::path &path, const std::uint8_t *data, std::size_t size,
                    const FileReplaceHook &beforeReplace = {});

// The record layouts, apart from the file. Each Append function adds CR LF terminated lines to out.
// A segment whose data is shorter than its size, or that runs past the 4 GB address space, is written
// only as far as both allow (WriteRecordFile refuses such a list instead).

// The bytes of seg that can be written: size, bounded by the data and by the end of the address space.
std::uint32_t WritableBytes(const _DataSegment &seg);

// HEX: the records of seg from byte offset on, up to the next point where an extended linear address
// record is due (at most 256 data records); returns the offset reached, WritableBytes(seg) when done.
// offset is 0 or a value this function returned.
std::uint32_t AppendHexRecords(std::string &out, const _DataSegment &seg, std::uint32_t offset);
void AppendHexSegment(std::string &out, const _DataSegment &seg);
void AppendHexEnd(std::string &out);  // the end-of-file record

// S-record address width, one for the whole file.
enum class SrecWidth { S1, S2, S3 };  // 2, 3, 4 address bytes
SrecWidth SrecWidthFor(std::uint32_t lastAddress);
// From the highest address any non-empty segment holds (S1 when none holds a byte).
SrecWidth ChooseSrecWidth(const _DataSegment *segments, std::size_t count);

// S-records of seg from byte offset on, at most 256 records; returns the offset reached.
std::uint32_t AppendSrecRecords(std::string &out, const _DataSegment &seg, SrecWidth width, std::uint32_t offset);
void AppendSrecSegment(std::string &out, const _DataSegment &seg, SrecWidth width);
void AppendSrecEnd(std::string &out, SrecWidth width);  // the termination record of that width
