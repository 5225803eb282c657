// What the engine reads of an opened loader file before it places the loader: the StorageInfo
// record, the addresses of the functions, and the check that the functions its memory needs are
// present.
#pragma once

#include <cstdint>

#include "loader/loader_context.h"
#include "loader/loader_file.h"

// Fills the context's record, its StorageInfo segment and the function addresses: 0, 4 when the
// file has no usable StorageInfo, or 6 when Init is missing, or SectorErase or Write for a memory
// that is erased and written (the device's flash, NAND, NOR, SPI and I2C flash).
int DescribeLoader(LoaderFile &file, LoaderContext &context);

// The bytes copied to RAM: the file bytes of the loadable segments other than the record's, once
// ReadStorageInfo (or DescribeLoader) found the record.
std::uint64_t CopiedSize(const LoaderFile &file);
