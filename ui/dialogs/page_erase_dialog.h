// CPageEraseDlg: the sector erase dialog. A list of the pages or sectors (and data-memory banks)
// with a tick each, Select all, Unselect all, Apply and Cancel. What the rows are and what Apply
// does come from the session; the dialog only shows them and hands over the ticks.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "flash/sector_erase_rows.h"

class QTreeWidget;

class CPageEraseDlg : public QDialog {
  Q_OBJECT

 public:
  struct Actions {
    // The rows to show, asked at each opening.
    std::function<std::vector<SectorEraseRow>()> rows;
    // Erases the ticked rows (one flag per row, in row order); true when the dialog closes.
    std::function<bool(const std::vector<bool> &ticked)> apply;
  };

  explicit CPageEraseDlg(QWidget *parent = nullptr);

  // Fills the list from actions.rows, all rows unticked, and runs the dialog modally.
  int Run(Actions actions);
  // Fills the list without running (Run does it first); for tests and for Run.
  void Initialise(Actions actions);

  QTreeWidget *List() const { return list_; }
  int RowCount() const;
  std::vector<bool> Ticks() const;

  // The buttons' actions, as a click runs them.
  void SelectAll();
  void UnselectAll();
  void Apply();

 private:
  void SetAllTicks(bool ticked);

  QTreeWidget *list_;
  Actions actions_;
};
