// CDravilDlg: the main window. It holds the controls, the menus and the toolbar, and dispatches
// every command by its id.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "session/app_context.h"
#include "session/compare_command.h"
#include "session/connection_window.h"
#include "session/flash_commands.h"
#include "session/program_command.h"
#include "session/save_command.h"
#include "ui/views/memory_view_buffer.h"
#include "ui/views/read_requests.h"
#include "ui/views/view_snapshot.h"
#include "ui/window_state.h"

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
class CAddLoaderDlg;
class CPageEraseDlg;
class CProgramDlg;
class CSettingsDlg;
class CCoreDlg;
class CSWVDlg;
class CStartAddrDlg;
class LogPanel;
class MemoryGridView;
class WindowWorkers;
class QtUserInterface;
class WaitingPanel;

class CDravilDlg : public QMainWindow, public ConnectionWindow, private SaveCommandView, private CompareCommandView,
                  private FlashCommandView, private ProgramCommandView {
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
  void EndTargetViews() override;
  void EnableLiveUpdateBox(bool enable) override;
  void StartWorkers() override;
  ConnectFlow &Connection() { return context_.Connection(); }
  WindowState &State() { return state_; }

  // The memory views. ReadMemoryView reads the range of the address and size fields into the
  // Device Memory view: 0, 2 when no target can be used, 4 when the memory could not be read.
  int ReadMemoryView();
  void ShowDeviceView();  // the Device Memory view command
  void ShowFileView();    // the Binary File view command
  // Loads a firmware file and shows it in the Binary File view; false when it does not load.
  bool LoadFile(const std::filesystem::path &path) { return context_.Files().Load(path, *this); }
  // Open file: a given (dropped) path, the remembered file, or the open dialog (always with
  // forceDialog); false when nothing was opened.
  bool OpenFile(const std::filesystem::path &given, bool forceDialog) {
    return context_.Files().Open(given, forceDialog, *this);
  }
  // Close file; logged false closes without the log line.
  void CloseFile(bool logged = true) { context_.Files().Close(logged, *this); }
  // The comparisons (main_window_compare.cpp): device memory against the loaded file, and the
  // loaded file against a second one, in the comparison tab.
  void CompareDeviceWithFile() { context_.Comparisons().CompareDeviceWithFile(*this); }
  void CompareTwoFiles() { context_.Comparisons().CompareTwoFiles(*this); }
  // Ends a comparison: its tab goes; the grids keep their cells.
  void RemoveComparisonTab();
  // A cell selected in one comparison grid selects its match in the other.
  void SyncComparisonSelection(MemoryGridView *from, std::uint64_t row, int column);
  int ComparisonTab() const { return comparisonTabIndex_; }
  MemoryGridView *SecondGrid() const { return secondGrid_; }
  QLabel *SecondTitle() const { return secondTitle_; }

  // Save file (main_window_save.cpp): the current view's bytes or the loaded file.
  void SaveCommand();
  CStartAddrDlg *StartAddressDialog();
  // Enter: reads the current memory view, or goes to the address in the file view.
  void ReadCommand();
  CurrentView View() const { return view_; }
  MemoryGridView *DeviceGrid() const { return deviceGrid_; }
  MemoryGridView *FileGrid() const { return fileGrid_; }
  QTableView *Placeholder() const { return placeholder_; }
  QLabel *DeviceTitle() const { return deviceTitle_; }
  QLabel *FileTitle() const { return fileTitle_; }
  QLabel *CoreText() const { return coreText_; }
  QCheckBox *LiveUpdateBox() const { return liveUpdate_; }
  const MemoryViewBuffer &DeviceBuffer() const { return state_.deviceBuffer; }
  WindowWorkers &Workers() { return *workers_; }
  // Runs fn on the window's thread later; callable from any thread.
  void Post(std::function<void()> fn);
  // Stops the workers and saves what the run leaves behind; the window's close runs it.
  void ShutDown();

  // The External Loader menu: one submenu per selected loader and the item that closes the
  // External memory view (main_window_loaders.cpp).
  void BuildExternalLoaderMenu();
  void RemoveExternalLoaderMenus();
  int ExternalMenuCount() const { return externalMenuCount_; }
  QMenu *ExternalLoaderMenu() const;
  // The loader whose memory the External memory view shows; -1 for none.
  int SelectedExternalLoader() const { return selectedExternalLoader_; }
  // The Add External Loader dialog, made at its first opening.
  CAddLoaderDlg *AddLoaderDialog();
  // The sector erase dialog, made at its first opening, and the command that runs it over the
  // device's flash or an external loader's memory (main_window_flash.cpp).
  CPageEraseDlg *PageEraseDialog();
  void SectorEraseCommand(SectorEraseTarget target);
  // The program dialog, made at its first opening (main_window_program.cpp).
  CProgramDlg *ProgramDialog();
  // The settings dialog and the core panel, each made at its first opening, and their commands
  // (main_window_panels.cpp).
  CSettingsDlg *SettingsDialog();
  void SettingsCommand();
  CCoreDlg *CoreDialog();
  void CoreCommand();
  // The SWV viewer, made at its first use and shown again at every later one.
  CSWVDlg *SwvDialog();

  LogPanel *Log() const { return log_; }
  WaitingPanel *Panel() const { return panel_; }
  QComboBox *AddressField() const { return address_; }
  QLineEdit *SizeField() const { return size_; }
  QComboBox *WidthField() const { return width_; }
  QTabBar *Tabs() const { return tabs_; }
  int DataWidth() const override { return dataWidth_; }

 public:
  // Opens the document with the system's viewer; false when it is missing or no viewer starts.
  // Tests replace it.
  std::function<bool(const std::filesystem::path &)> openDocument;
  // Starts a program without a shell and without waiting for it; false when it did not start.
  std::function<bool(const std::filesystem::path &)> startProgram;
  // Receives the first local file dropped on the window; by default it is opened.
  std::function<void(const std::filesystem::path &)> fileDropped;
  // The open and save dialogs: the chosen file, or nothing for Cancel. Tests replace them.
  std::function<std::optional<std::filesystem::path>()> askOpenPath;
  std::function<std::optional<std::filesystem::path>()> askSavePath;
  // The open dialog of the second file of a comparison.
  std::function<std::optional<std::filesystem::path>()> askComparePath;
  // Runs before a saved file replaces the old one; tests interrupt saves with it.
  std::function<bool(const std::filesystem::path &)> saveInterrupt;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  // What the window shows of Open file and Close file (main_window_files.cpp).
  std::optional<std::filesystem::path> AskOpenPath() override;
  void ReleaseFileViews(bool closing) override;
  void ShowOpenedFile() override;
  void ShowOpenFailed() override;
  void ShowFileClosed(bool fileWasLoaded) override;
  void FileCaptionsChanged() override { UpdateFileCaptions(); }
  // And of Save file (main_window_save.cpp).
  std::optional<std::filesystem::path> AskSavePath() override;
  std::optional<std::uint32_t> AskStartAddress() override;
  void HoldTarget() override { PauseLiveUpdate(); }
  void ReleaseTarget() override { ResumeLiveUpdate(); }
  void ShowFileSaved() override;
  // And of the comparisons (main_window_compare.cpp).
  std::optional<std::filesystem::path> AskComparePath() override;
  void ReleaseSecondFile() override;
  void ShowComparedRange(std::uint32_t start, std::uint64_t size) override;
  void ShowDeviceComparison(const ComparedFile &file, std::vector<std::uint8_t> device, const std::string &title,
                            const ComparisonResult &result) override;
  void ShowTwoFileComparison(const CFileMng &second, const std::string &title, const ComparisonResult &result) override;
  // And of the flash commands (main_window_flash.cpp); HoldTarget and ReleaseTarget serve them too.
  void RereadDeviceMemory() override;
  void ShowDeviceMemoryAt(std::uint32_t address) override;
  bool DeviceMemoryViewShown() const override;
  bool ExternalMemoryViewExists() const override;
  void ShowExternalMemoryAt(std::uint32_t address, std::uint32_t size) override;
  void SwitchToDeviceMemoryView() override;
  std::pair<std::uint32_t, std::uint32_t> AddressAndSize() const override;
  void RegisterFlashHandlers();
  // And of the program commands (main_window_program.cpp).
  void CancelPendingRead() override;
  bool RunProgramDialog() override;
  void ShowProgrammedRange(const std::string &address, const std::string &size) override;

  void BuildMenus();
  void BuildToolbar(QWidget *row);
  QWidget *BuildDeviceList();
  void RegisterHandlers();
  void LoadSettings();
  void SaveSettings();
  void SaveLogPanel();
  // Waits (at most 2 s) until the live-update worker stands still.
  void WaitForLiveUpdateIdle(bool pump);
  void OnWidthChosen(int index);
  // The views (main_window_views.cpp).
  void BuildGrids(QWidget *central, class QVBoxLayout *layout);
  std::uint32_t AddressFieldValue() const;
  std::uint32_t SizeFieldValue() const;
  bool DeviceViewValid() const;
  void SelectTab(int index);
  void DisconnectCommand();
  void Arrange(CurrentView view);
  void ShowDeviceBuffer(bool quiet);
  void ShowFile(bool quiet = false);
  void ShowFileTab();
  // Empties the Binary File grid, which then refers to no file bytes.
  void DetachFileGrid();
  void GoToAddress(std::uint32_t address);
  void AddAddressToHistory(std::uint32_t address);
  void OnHistoryChosen(int index);
  void OnTabChanged(int index);
  bool MayEditDevice(std::uint64_t row, int column);
  void OnDeviceCellEdited(std::uint64_t row, int column, const QString &text);
  void OnFileCellEdited(std::uint64_t row, int column, const QString &text);
  void PublishSnapshot();
  // What the workers found (main_window_read.cpp), on the window's thread.
  void BeforeDeviceCell(std::uint64_t row, int column);
  void DeviceCellsChanged(std::uint64_t generation, const std::vector<std::uint32_t> &offsets);
  void ShrinkDeviceView(std::uint32_t failingAddress);
  void ReaderLostConnection();
  void WatchLostConnection();
  friend class WindowWorkers;
  void OnLiveUpdateToggled(bool on);
  void ShowTabMenu(const QPoint &at);
  void OpenManual(const char *relative);
  std::optional<std::filesystem::path> AskOpenPathWithDialog();
  std::optional<std::filesystem::path> AskSavePathWithDialog();
  void UpdateFileCaptions();
  void RestoreExternalLoaderMenu();
  void AddExternalLoader();
  void GreyExternalViewItems();

  AppContext &context_;
  QtUserInterface &ui_;
  WindowState state_;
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
  MemoryGridView *deviceGrid_ = nullptr;
  MemoryGridView *fileGrid_ = nullptr;
  MemoryGridView *secondGrid_ = nullptr;
  QLabel *secondTitle_ = nullptr;
  LogPanel *log_ = nullptr;
  QLabel *connectionText_ = nullptr;
  QLabel *deviceText_ = nullptr;
  QLabel *coreText_ = nullptr;
  WaitingPanel *panel_ = nullptr;
  CAboutDlg *about_ = nullptr;
  CAddLoaderDlg *addLoader_ = nullptr;
  CPageEraseDlg *pageErase_ = nullptr;
  CProgramDlg *programDialog_ = nullptr;
  CSettingsDlg *settingsDialog_ = nullptr;
  CCoreDlg *coreDialog_ = nullptr;
  CSWVDlg *swvDialog_ = nullptr;
  CStartAddrDlg *startAddress_ = nullptr;
  int externalMenuCount_ = 0;
  int selectedExternalLoader_ = -1;
  int externalTabIndex_ = 0;  // position of the External memory tab; 0: there is none
  int comparisonTabIndex_ = 0;  // position of the comparison tab; 0: there is none
  bool comparingTwoFiles_ = false;
  std::uint32_t firstOffset_ = 0, secondOffset_ = 0;  // how far each compared file starts after the other
  bool syncingSelection_ = false;

  int dataWidth_ = 4;
  bool shutDown_ = false;

  CurrentView view_ = CurrentView::kDevice;
  RequestWindow deviceRequests_;
  std::uint32_t deviceViewAddress_ = 0x08000000;
  std::uint32_t deviceViewSize_ = 0x100;
  bool deviceShown_ = false;  // the Device Memory view has been built at least once
  int fileShownWidth_ = 0;    // 0: the file is not shown
  bool selectingTab_ = false;  // the tab changes because a view was chosen, not by the user
  bool rebuilding_ = false;    // a view is being rebuilt under the display lock
  QString addressText_;  // the address field before a choice from its history
  std::unique_ptr<WindowWorkers> workers_;
};
