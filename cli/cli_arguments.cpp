#include "cli/cli_arguments.h"

#include <charconv>
#include <map>

#include "probe/connection_modes.h"

namespace {

const std::map<std::string, CliCommand> kCommands = {
    {"help", CliCommand::kHelp},         {"list", CliCommand::kList},   {"info", CliCommand::kInfo},
    {"read", CliCommand::kRead},         {"write", CliCommand::kWrite},     {"program", CliCommand::kProgram},
    {"verify", CliCommand::kVerify},     {"erase", CliCommand::kErase},     {"ob", CliCommand::kOptionBytes},
    {"blank-check", CliCommand::kBlankCheck}, {"checksum", CliCommand::kChecksum}, {"reset", CliCommand::kReset},
    {"halt", CliCommand::kHalt},         {"run", CliCommand::kRun}};

bool ParseInt(const std::string &text, int &value) {
  const char *end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

CliRequest ParseArguments(const std::vector<std::string> &arguments) {
  CliRequest request;
  bool haveCommand = false;
  CliOptions &o = request.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string &a = arguments[i];
    // An option that takes a value: the next argument, or after '='.
    auto value = [&](std::string &out) {
      const std::size_t eq = a.find('=');
      if (eq != std::string::npos) {
        out = a.substr(eq + 1);
        return true;
      }
      if (i + 1 >= arguments.size()) {
        request.error = "option " + a + " needs a value";
        return false;
      }
      out = arguments[++i];
      return true;
    };
    const std::string name = a.substr(0, a.find('='));
    std::string v;
    if (name == "--help" || name == "-h") {
      request.command = CliCommand::kHelp;
      return request;
    } else if (name == "--version") {
      request.command = CliCommand::kVersion;
      return request;
    } else if (name == "--yes" || name == "-y") {
      o.yes = true;
    } else if (name == "--quiet" || name == "-q") {
      o.quiet = true;
    } else if (name == "--json") {
      o.json = true;
    } else if (name == "--verify") {
      o.verify = true;
    } else if (name == "--verify-while") {
      o.verify = o.verifyWhile = true;
    } else if (name == "--skip-erase") {
      o.skipErase = true;
    } else if (name == "--run") {
      o.run = true;
    } else if (name == "--swd") {
      o.interface = kSwd;
    } else if (name == "--jtag") {
      o.interface = kJtag;
    } else if (name == "--probe") {
      if (!value(o.probe)) return request;
    } else if (name == "--settings") {
      if (!value(o.settings)) return request;
    } else if (name == "--external-loader") {
      if (!value(v)) return request;
      o.externalLoaders.push_back(v);
    } else if (name == "--freq" || name == "--ap") {
      int n = 0;
      if (!value(v)) return request;
      if (!ParseInt(v, n) || n < 0 || (name == "--ap" && n > 255)) {
        request.error = "bad value '" + v + "' for " + name;
        return request;
      }
      (name == "--freq" ? o.khz : o.accessPort) = n;
    } else if (name == "--mode") {
      if (!value(v)) return request;
      if (v == "normal") {
        o.mode = 0;
      } else if (v == "under-reset") {
        o.mode = 1;
      } else if (v == "hot-plug") {
        o.mode = 2;
      } else {
        request.error = "bad mode '" + v + "' (normal, under-reset or hot-plug)";
        return request;
      }
    } else if (name == "--reset") {
      if (!value(v)) return request;
      if (v == "hardware") {
        o.resetMode = kHardwareReset;
      } else if (v == "software") {
        o.resetMode = kSoftwareReset;
      } else if (v == "core") {
        o.resetMode = kCoreReset;
      } else {
        request.error = "bad reset '" + v + "' (hardware, software or core)";
        return request;
      }
    } else if (a.size() > 1 && a[0] == '-' && !haveCommand) {
      request.error = "unknown option " + a;
      return request;
    } else if (!haveCommand) {
      const auto it = kCommands.find(a);
      if (it == kCommands.end()) {
        request.error = "unknown command '" + a + "'";
        return request;
      }
      request.command = it->second;
      haveCommand = true;
    } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
      request.error = "unknown option " + a;
      return request;
    } else {
      request.operands.push_back(a);
    }
  }
  if (!haveCommand && request.error.empty()) request.command = CliCommand::kHelp;
  return request;
}

std::string HelpText() {
  return R"(Usage: Vortin_CLI [options] <command> [operands]

Commands:
  list                      the probes on USB, with their index, serial and firmware
  info                      connect and identify: device, revision, flash size, read-out protection
  read ADDRESS SIZE [FILE]  a hex dump on standard output, or a .bin, .hex or .srec file
  write ADDRESS FILE        write a file's bytes at ADDRESS, by the way the memory there takes them
  write ADDRESS VALUE...    write values at ADDRESS on: bytes, half-words or words by the longest
                            value's digits (2, 4 or 8)
  program FILE [ADDRESS]    program a firmware file (ADDRESS for a raw binary, default 0x08000000)
  verify FILE [ADDRESS]     compare device memory with a firmware file
  erase chip                erase the whole flash
  erase bank 1|2            erase one flash bank
  erase sectors LIST        erase sectors or pages: numbers and ranges, e.g. 0,2-4
  blank-check               check that the flash is erased
  checksum ADDRESS SIZE     the checksum of a memory range
  ob show                   the option bytes, field by field
  ob set FIELD=VALUE...     change option-byte fields and program them
  reset | halt | run        reset the target (and let it run), stop or start its core

Options:
  --probe SERIAL|INDEX      the probe to use (default: the first)
  --swd | --jtag            the debug interface (default: SWD)
  --freq KHZ                the debug clock, the fastest one at or below KHZ
  --mode normal|under-reset|hot-plug
  --reset hardware|software|core
  --ap N                    the access port
  --external-loader FILE    an external memory's loader (repeatable)
  --settings FILE           take the connection settings and the external loaders from a settings
                            file of the window's format, and write the connection settings back
  --verify                  program: verify by reading back after programming
  --verify-while            program: verify each chunk as it is written
  --skip-erase              program: write without erasing first
  --run                     program: reset and run the target afterwards
  --yes                     answer every question with OK; without it a question that cannot
                            be asked on a terminal fails the command
  --quiet                   only errors on standard error
  --json                    one JSON object per command on standard output
  --help, --version

Exit codes:
  0 success   1 other failure   2 usage   3 no probe   4 no usable target
  5 target operation failed   6 verification or blank check failed   7 file error
  8 protection stood in the way
)";
}
