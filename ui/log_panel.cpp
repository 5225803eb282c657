/*
 * Stamps each message with the local time, inserts it at the document's end in the colour of its
 * kind, and writes the collected text to a file without the colours.
 */
#include "ui/log_panel.h"

#include <QScrollBar>
#include <QTextCursor>
#include <ctime>
#include <fstream>

#include "common/log_line.h"

LogPanel::LogPanel(QWidget *parent) : QTextEdit(parent) {
  setObjectName("logPanel");
  setReadOnly(true);
  setAcceptDrops(false);  // a dropped file goes to the window
  setLineWrapMode(QTextEdit::NoWrap);
  setFont(QFont("DejaVu Sans Mono", 9));
}

void LogPanel::AppendLine(std::string_view text, int kind) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string line = BuildLogLine(text, local);

  const LogKindStyle style = StyleOfLogKind(kind);
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format = cursor.charFormat();
  if (style.defaultColour) {
    // The format at the cursor carries the previous line's colour, so it must be cleared or it
    // would spread to this line.
    format.clearForeground();
  } else {
    format.setForeground(QColor(style.red, style.green, style.blue));
  }
  cursor.insertText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), format);
  setTextCursor(cursor);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool LogPanel::SaveTo(const std::filesystem::path &path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const QByteArray text = toPlainText().toUtf8();
  out.write(text.constData(), text.size());
  // Closing flushes the buffered bytes, so a failure at that point still shows in the result.
  out.close();
  return static_cast<bool>(out);
}
