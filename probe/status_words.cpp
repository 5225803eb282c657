/*
 * Translates the probe's 16-bit status words into program codes with a line for the log.
 * MapStatusWord searches a fixed table and falls back to a general error that quotes the command
 * bytes, for which it uses CommandBytesText. Neither function keeps state, and logging is left to
 * the caller.
 */
#include "probe/status_words.h"

#include <array>
#include <cstdio>

#include "common/status_code.h"
#include "common/vortin_commands.h"

namespace {

// Words that map to a code; the trace text may print the word with one "%02hx".
struct StatusWordRow {
  std::uint16_t word;
  int code;
  const char *trace;
};

// Several words may share one code, but each word needs its own row, as the first match ends the
// search. A null trace marks a result not worth logging.
constexpr std::array kStatusWords{
    StatusWordRow{vortin::kStatusOk, status::kOk, nullptr},
    StatusWordRow{vortin::kStatusUnknownJtagChain, status::kUnknownTarget,
                  "Unknown JTAG chain detected on target: check JTAG connection"},
    StatusWordRow{vortin::kStatusNoDevice, status::kNoTarget, "No target device detected: check JTAG signals"},
    StatusWordRow{vortin::kStatusNoIdcode, status::kNoTarget,
                  "Error getting target IDCODE: if SWD, check SWD connection"},
    StatusWordRow{vortin::kStatusApFault11, status::kApFault, "Access Port fault: 0x%02hx"},
    StatusWordRow{vortin::kStatusApFault18, status::kApFault, "Access Port fault: 0x%02hx"},
    StatusWordRow{vortin::kStatusApFault19, status::kApFault, "Access Port fault: 0x%02hx"},
    StatusWordRow{vortin::kStatusApFault1A, status::kApFault, "Access Port fault: 0x%02hx"},
    StatusWordRow{vortin::kStatusApInUse, status::kApInUse, "The selected Access Port is already in use"},
    StatusWordRow{vortin::kStatusTraceApOwner, status::kTraceApOwner,
                  "The caller is becoming the new owner of trace Access Ports"},
    StatusWordRow{vortin::kStatusBadApIndex, status::kBadParameter, "Incorrect Access Port index"},
    StatusWordRow{vortin::kStatusTcpId30, status::kTcpIdError, "TCP ID error: 0x%02hx"},
    StatusWordRow{vortin::kStatusTcpId31, status::kTcpIdError, "TCP ID error: 0x%02hx"},
};

}  // namespace

std::string CommandBytesText(const std::uint8_t c[10]) {
  // Ten pairs of digits and nine spaces make 29 characters, 30 with the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X %02X %02X %02X %02X", c[0], c[1], c[2], c[3],
                c[4], c[5], c[6], c[7], c[8], c[9]);
  return text;
}

StatusWordResult MapStatusWord(std::uint16_t word, const std::uint8_t commandBytes[10]) {
  char text[160];
  for (const StatusWordRow &row : kStatusWords) {
    if (row.word != word) continue;
    if (!row.trace) return {row.code, {}};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Rows without a conversion are fine here, since printf ignores surplus arguments.
    std::snprintf(text, sizeof text, row.trace, word);
#pragma GCC diagnostic pop
    return {row.code, text};
  }
  // A word outside the table is an error, not a success. WriteCoreRegister relies on this code to
  // recognise its verify case.
  std::snprintf(text, sizeof text, "Error (0x%hx) after target cmd %s", word, CommandBytesText(commandBytes).c_str());
  return {status::kUnexpectedStatus, text};
}
