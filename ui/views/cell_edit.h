// The rules of an edited value cell, without the grid: what the typed text means, whether it fits
// the cell, and the waiting text while a cell of a kind of memory is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/hex_text.h"
#include "target/memory_kind.h"


struct CellValue {
  bool ok = false;
  std::uint32_t value = 0;
  std::string refusal;  // the box's text when not ok
};

// Checks text as the value of a cell of width bytes. noDigitsIsZero: a text without digits counts
// as 0 (the file view) rather than being refused.
CellValue CheckCellValue(const std::string &text, int width, bool noDigitsIsZero);

// For the last cell of a file's data, where only count (< width) bytes remain: the value must fit
// in them.
bool FitsInBytes(std::uint32_t value, std::uint32_t count);

// The waiting panel's text while a cell at such an address is written.
const char *WritingText(MemoryKind kind);
