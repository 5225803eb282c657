#include "sim/tool/configured_control_folder.h"

#include <optional>

#include "common/ini_file.h"
#include "sim/control/control_socket_folder.h"
#include "sim/control/sim_config_file.h"

namespace sim {

bool FindConfiguredControl(const std::filesystem::path &programFolder, ConfiguredControl &out, std::string &error) {
  out = ConfiguredControl();
  SimConfigText config;
  const bool read = FindSimConfigText(programFolder, config, error);
  out.source = config.source;
  if (!read) return false;
  if (config.text.size() > kMaxSimConfigBytes) {
    error = config.source + ": larger than 1 MB; not a configuration";
    return false;
  }
  // The profile reader keeps a comment after a value as part of it; the simulator does not.
  const std::optional<std::string> value = IniDocument::Parse(config.text).Find("Simulator", "control_socket");
  if (value && !ControlSocketValue(StripConfigComment(*value), config.base, out.on, out.folder, error)) {
    error = config.source + ": control_socket: " + error;
    return false;
  }
  if (out.on && out.folder.empty()) out.folder = DefaultControlFolder();
  return true;
}

}  // namespace sim
