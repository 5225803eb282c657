#include "ui/grid/memory_grid_model.h"

#include <QBrush>
#include <QColor>
#include <limits>

namespace {

QColor ColorOf(const Rgb &c) { return QColor(c.red, c.green, c.blue); }
constexpr Rgb kChangedText{255, 0, 0};
constexpr Rgb kDiffersBackground{255, 200, 200};
constexpr Rgb kDiffersText{0, 0, 0};
constexpr Rgb kMissingBackground{238, 130, 238};

}  // namespace

MemoryGridModel::MemoryGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void MemoryGridModel::SetCells(std::shared_ptr<const MemoryCells> cells) {
  beginResetModel();
  cells_ = std::move(cells);
  changed_.clear();
  marks_.clear();
  endResetModel();
}

std::pair<std::uint64_t, int> MemoryGridModel::GridCellOf(const QModelIndex &index) {
  return {static_cast<std::uint64_t>(index.row()) + 1, index.column() + 1};
}

QModelIndex MemoryGridModel::IndexOfGridCell(std::uint64_t row, int column) const {
  // Headings have no model index; without this test row 0 would wrap in the unsigned subtraction.
  if (row == 0 || column == 0) return {};
  return index(static_cast<int>(row - 1), column - 1);
}

void MemoryGridModel::Refresh(std::uint64_t row, int column) {
  const QModelIndex at = IndexOfGridCell(row, column);
  if (at.isValid()) emit dataChanged(at, at, {Qt::DisplayRole, Qt::BackgroundRole});
}

Qt::ItemFlags MemoryGridModel::flags(const QModelIndex &index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (!cells_ || !index.isValid() || !editable_) return flags;
  // AsciiColumn is a grid column, so the index is converted before the comparison.
  if (GridCellOf(index).second != cells_->AsciiColumn()) flags |= Qt::ItemIsEditable;
  return flags;
}

void MemoryGridModel::MarkChanged(std::uint64_t row, int column) {
  changed_.insert({row, column});
  const QModelIndex at = IndexOfGridCell(row, column);
  if (at.isValid()) emit dataChanged(at, at, {Qt::ForegroundRole, Qt::DisplayRole});
}

int MemoryGridModel::rowCount(const QModelIndex &parent) const {
  // A table has no child rows, so a valid parent gets 0. RowCount includes the header row, which
  // is taken off below.
  if (parent.isValid() || !cells_) return 0;
  // Qt counts rows in an int; a 256 MB view needs about 16.8 million.
  return static_cast<int>(std::min<std::uint64_t>(cells_->RowCount() - 1, std::numeric_limits<int>::max()));
}

int MemoryGridModel::columnCount(const QModelIndex &parent) const {
  if (parent.isValid() || !cells_) return 0;
  return cells_->ColumnCount() - 1;
}

QVariant MemoryGridModel::data(const QModelIndex &index, int role) const {
  if (!cells_ || !index.isValid()) return {};
  const auto [row, column] = GridCellOf(index);
  if (role == Qt::DisplayRole && beforeCell) beforeCell(row, column);
  std::unique_lock<std::recursive_mutex> held;
  if (lock_) held = std::unique_lock(*lock_);
  if (!cells_) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return QString::fromStdString(cells_->Cell(row, column).text);
    case Qt::BackgroundRole:
      if (const auto mark = MarkOf(row, column)) {
        return QBrush(ColorOf(*mark == CellMark::kDiffers ? kDiffersBackground : kMissingBackground));
      }
      return QBrush(ColorOf(cells_->Cell(row, column).background));
    case Qt::ForegroundRole: {
      if (changed_.count({row, column})) return QBrush(ColorOf(kChangedText));
      if (MarkOf(row, column) == CellMark::kDiffers) return QBrush(ColorOf(kDiffersText));
      const auto foreground = cells_->Cell(row, column).foreground;
      return foreground ? QVariant(QBrush(ColorOf(*foreground))) : QVariant();
    }
    case Qt::TextAlignmentRole:
      return column == cells_->AsciiColumn() ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    default: return {};
  }
}

QVariant MemoryGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!cells_) return {};
  // Horizontal section 2 is grid cell (0, 3); vertical section 0 is grid cell (1, 0).
  const std::uint64_t row = orientation == Qt::Horizontal ? 0 : static_cast<std::uint64_t>(section) + 1;
  const int column = orientation == Qt::Horizontal ? section + 1 : 0;
  std::unique_lock<std::recursive_mutex> held;
  if (lock_) held = std::unique_lock(*lock_);
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(cells_->Cell(row, column).text);
    case Qt::BackgroundRole:
      // Only the file view colours its headers; a brush for every header would give each one a
      // palette of its own, which the style then draws and caches apart.
      if (cells_->Kind() != ViewKind::kFile) return {};
      return QBrush(ColorOf(cells_->Cell(row, column).background));
    default: return {};
  }
}

void MemoryGridModel::SetMarks(const std::vector<MarkedCell> &marks) {
  for (const MarkedCell &m : marks) marks_[{m.row, m.column}] = m.mark;
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void MemoryGridModel::ClearMarks() {
  if (marks_.empty()) return;
  marks_.clear();
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

std::optional<CellMark> MemoryGridModel::MarkOf(std::uint64_t row, int column) const {
  const auto it = marks_.find({row, column});
  return it == marks_.end() ? std::nullopt : std::optional(it->second);
}
