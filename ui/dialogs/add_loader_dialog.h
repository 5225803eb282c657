// CAddLoaderDlg: the loaders of the program's "ExternalLoader" folder with a tick each; confirm
// stores the ticked ones as the selection, clear unticks them all, and cancel reloads the list
// from the settings. Either can refuse to close (too many ticks, a start address taken twice).
#pragma once

#include <QDialog>
#include <vector>

#include "loader/loader_choice.h"

class AppContext;
class QTreeWidget;

class CAddLoaderDlg : public QDialog {
  Q_OBJECT

 public:
  CAddLoaderDlg(AppContext &context, QWidget *parent = nullptr);

  // Lists the folder afresh and ticks the stored selection; exec() runs it first.
  void Initialise();
  int exec() override;
  // The rows filled by the last initialisation.
  int RowCount() const { return rowCount_; }
  QTreeWidget *List() const { return list_; }

  // The buttons' actions, as a click runs them.
  void Confirm();
  void ClearTicks();

 public slots:
  // Cancel, Escape and the close box.
  void reject() override;

 private:
  std::vector<LoaderChoice> TickedRows() const;

  AppContext &context_;
  QTreeWidget *list_;
  std::vector<LoaderChoice> rows_;
  int rowCount_ = 0;
};
