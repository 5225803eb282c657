// A memory view's cells as a Qt table model. The grid's header row and address column become the
// view's headers, so grid cell (row r, column c) is model index (r - 1, c - 1). Cells are made only
// when the view asks for them.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "session/comparison.h"
#include "ui/views/memory_cells.h"

class MemoryGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit MemoryGridModel(QObject *parent = nullptr);

  // Shows other cells (or none); the view is rebuilt.
  void SetCells(std::shared_ptr<const MemoryCells> cells);
  const MemoryCells *Cells() const { return cells_.get(); }

  // Grid coordinates of a model index and back.
  static std::pair<std::uint64_t, int> GridCellOf(const QModelIndex &index);
  QModelIndex IndexOfGridCell(std::uint64_t row, int column) const;

  // Held while a cell is formatted: the bytes behind the cells may be written by a worker.
  void SetDisplayLock(std::recursive_mutex *lock) { lock_ = lock; }
  // Runs before a cell's text is formatted (and outside the display lock): a view that reads its
  // bytes on demand brings them in here.
  std::function<void(std::uint64_t row, int column)> beforeCell;
  // Whether value cells may be edited at all (the ASCII column never may).
  void SetEditable(bool editable) { editable_ = editable; }
  // The cell is drawn again with its current bytes.
  void Refresh(std::uint64_t row, int column);

  // Comparison marks: a differing cell (pink, black text) or one the other side lacks (violet).
  // They stay until other cells are shown or they are cleared.
  void SetMarks(const std::vector<MarkedCell> &marks);
  void ClearMarks();
  std::optional<CellMark> MarkOf(std::uint64_t row, int column) const;

  // The cell is drawn with red text on its next painting only (a value that live update found new).
  void MarkChanged(std::uint64_t row, int column);
  void ClearChangeMarks() { changed_.clear(); }

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

 private:
  std::shared_ptr<const MemoryCells> cells_;
  std::set<std::pair<std::uint64_t, int>> changed_;
  std::map<std::pair<std::uint64_t, int>, CellMark> marks_;
  std::recursive_mutex *lock_ = nullptr;
  bool editable_ = false;
};
