// Where the comparisons take their two sides from: the loaded file as a compared file, and the
// device's bytes under each of its segments.
#pragma once

#include <cstdint>
#include <vector>

#include "files/file_mng.h"
#include "session/comparison.h"
#include "session/device_reads.h"

// The file as the comparisons see it; a raw binary file is one segment at start.
ComparedFile ComparedOf(const CFileMng &file, std::uint32_t start = 0);

// The device's bytes of every segment, packed one after the other; false when a read failed.
bool ReadComparedDevice(DeviceReads &reads, const ComparedFile &compared, std::vector<std::uint8_t> &bytes);
