// The log panel: time-stamped lines coloured by their kind, newest at the bottom.
#pragma once

#include <QTextEdit>
#include <filesystem>
#include <string_view>

class LogPanel : public QTextEdit {
  Q_OBJECT

 public:
  explicit LogPanel(QWidget *parent = nullptr);

  // Adds one line built from text (no time stamp) in the colour of kind, and scrolls to it.
  void AppendLine(std::string_view text, int kind);
  // The panel's whole text, replacing the file; false when it cannot be written.
  bool SaveTo(const std::filesystem::path &path) const;
};
