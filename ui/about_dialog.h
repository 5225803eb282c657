// CAboutDlg: the program's picture, a notice, a link to the maker's site, and the versions of the
// program, its command-line tool and the probe driver library found beside it.
#pragma once

#include <QDialog>
#include <filesystem>

class QLabel;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  CAboutDlg(const std::filesystem::path &programFolder, QWidget *parent = nullptr);

  // Reads the versions again and shows them; called at each opening.
  void Refresh();

 private:
  std::filesystem::path programFolder_;
  QLabel *short_;
  QLabel *full_;
  QLabel *tool_;
  QLabel *driver_;
};
