// The open and save dialogs of the file commands: the firmware-file filter, ".bin" added to a
// name without an extension, and no overwrite question of their own (the save asks its own).
#pragma once

#include <filesystem>
#include <optional>

class QWidget;

std::optional<std::filesystem::path> AskFirmwareFilePath(QWidget *parent, bool save);
