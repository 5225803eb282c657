// CDravilDlg: the main window. It holds the controls, the menus and the toolbar, and dispatches
// every command by its id.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <string>

#include "common/settings_section.h"
#include "ui/app_context.h"
#include "ui/connection/connect_flow.h"
#include "ui/connection/connection_window.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabBar;
class QTableView;
class QTableWidget;
class CAboutDlg;
class LogPanel;
class QtUserInterface;
class WaitingPanel;

class CDravilDlg : public QMainWindow, public ConnectionWindow {
  Q_OBJECT

 public:
  CDravilDlg(AppContext &context, QtUserInterface &ui);
  ~CDravilDlg() override;

  // Runs the window's start-up: settings, the remembered file's name, the initial view.
  void Initialise();

  // Runs command id as its menu item, shortcut or button would; false when it has no handler yet.
  bool Dispatch(int id);
  // Gives a command its handler (tests replace handlers to see them reached); enables its item.
  void SetCommandHandler(int id, std::function<void()> handler);
  QAction *ActionOf(int id) const;
  bool HasHandler(int id) const { return handlers_.count(id) != 0; }
  // Brackets every command that uses the target: live update stands back meanwhile.
  void PauseLiveUpdate() override;
  void ResumeLiveUpdate() override;
  // Enables or greys the two bank-erase items together.
  void EnableBankErase(bool enable) override;

  // What the connection changes in the window.
  void SetDeviceInfo(InfoRow row, const std::string &text) override;
  void SetConnectionText(const std::string &text) override;
  void SetDeviceText(const std::string &text) override;
  void SetCoreText(const std::string &text) override;
  void ShowDeviceViewInvalid(bool showPlaceholder) override;
  void EnableLiveUpdateBox(bool enable) override;
  ConnectFlow &Connection() { return connection_; }

  LogPanel *Log() const { return log_; }
  WaitingPanel *Panel() const { return panel_; }
  QComboBox *AddressField() const { return address_; }
  QLineEdit *SizeField() const { return size_; }
  QComboBox *WidthField() const { return width_; }
  QTabBar *Tabs() const { return tabs_; }
  int DataWidth() const { return dataWidth_; }
  const SettingsSection &Settings() const { return settings_; }

 public:
  // Opens the document with the system's viewer; false when it is missing or no viewer starts.
  // Tests replace it.
  std::function<bool(const std::filesystem::path &)> openDocument;
  // Receives the first local file dropped on the window.
  std::function<void(const std::filesystem::path &)> fileDropped;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  void BuildMenus();
  void BuildToolbar(QWidget *row);
  QWidget *BuildDeviceList();
  void RegisterHandlers();
  void LoadSettings();
  void SaveSettings();
  void ShutDown();
  void SaveLogPanel();
  void OnWidthChosen(int index);
  void OnLiveUpdateToggled(bool on);
  void ShowTabMenu(const QPoint &at);
  void OpenManual(const char *relative);

  AppContext &context_;
  QtUserInterface &ui_;
  SettingsSection settings_;
  std::map<int, QAction *> actions_;
  std::map<int, std::function<void()>> handlers_;
  std::map<int, QMenu *> menus_;

  QComboBox *address_ = nullptr;
  QLineEdit *size_ = nullptr;
  QComboBox *width_ = nullptr;
  QTableWidget *deviceList_ = nullptr;
  QCheckBox *liveUpdate_ = nullptr;
  QTabBar *tabs_ = nullptr;
  QLabel *deviceTitle_ = nullptr;
  QLabel *fileTitle_ = nullptr;
  QTableView *placeholder_ = nullptr;
  LogPanel *log_ = nullptr;
  QLabel *connectionText_ = nullptr;
  QLabel *deviceText_ = nullptr;
  QLabel *coreText_ = nullptr;
  WaitingPanel *panel_ = nullptr;
  CAboutDlg *about_ = nullptr;

  ConnectFlow connection_;
  int dataWidth_ = 4;
  bool shutDown_ = false;
};
