/*
 * Shows a MemoryGridModel in a QTableView and turns Qt's zero-based rows and columns into grid
 * coordinates that count the headings. An edit passes mayEdit before an editor opens; the typed
 * text then leaves through cellEdited, and the delegate does not write it to the model. Scrolling
 * and resizing emit visibleRangeChanged, after which VisibleRows and FirstVisibleColumn tell what
 * is in sight. Painting also uses up the model's change marks, so a repaint has a side effect.
 */
#include "ui/grid/memory_grid_view.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include "ui/grid/memory_grid_model.h"

namespace {

constexpr int kRowHeight = 20;

// Refuses an edit when the view says so, and hands the typed text to the view instead of the
// model: what an edit does (a write to the target, a change of the file) runs once the editor is
// gone.
class MemoryGridDelegate : public QStyledItemDelegate {
 public:
  explicit MemoryGridDelegate(MemoryGridView *view) : QStyledItemDelegate(view), view_(view) {}

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const auto [row, column] = MemoryGridModel::GridCellOf(index);
    // An unset mayEdit refuses nothing. A null editor means that no editing starts.
    if (view_->mayEdit && !view_->mayEdit(row, column)) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override {
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line) return;
    const auto [row, column] = MemoryGridModel::GridCellOf(index);
    const QString text = line->text();
    MemoryGridView *view = view_;
    const quint64 r = row;
    const int c = column;
    // Queued, so the signal is sent from the event loop after this call has returned. The view is
    // the context object: if it is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(view, [view, r, c, text] { emit view->cellEdited(r, c, text); }, Qt::QueuedConnection);
  }

 private:
  MemoryGridView *view_;
};

}  // namespace

MemoryGridView::MemoryGridView(QWidget *parent) : QTableView(parent), model_(new MemoryGridModel(this)) {
  setModel(model_);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setFixedWidth(105);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setHighlightSections(false);
  setFont(QFont("DejaVu Sans Mono", 9));
  setCornerButtonEnabled(false);
  // The corner shows the address column's title; Qt has no text of its own there.
  if (auto *corner = findChild<QAbstractButton *>()) corner->installEventFilter(this);
  // The view does not own its delegate; the parent passed to the delegate's constructor deletes
  // it.
  setItemDelegate(new MemoryGridDelegate(this));
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MemoryGridView::visibleRangeChanged);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &MemoryGridView::visibleRangeChanged);
}

void MemoryGridView::resizeEvent(QResizeEvent *event) {
  QTableView::resizeEvent(event);
  emit visibleRangeChanged();
}

int MemoryGridView::FirstVisibleColumn() const {
  const int first = columnAt(0);
  // columnAt gives -1 when no column lies there, as in an empty table; that counts as 0.
  return first <= 0 ? 0 : first;
}

void MemoryGridView::FocusCell(std::uint64_t row, int column, bool scroll) {
  const QModelIndex at = model_->IndexOfGridCell(row, column);
  if (!at.isValid()) return;
  if (scroll) scrollTo(at, QAbstractItemView::PositionAtTop);
  setCurrentIndex(at);
  selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
  viewport()->update();
}

void MemoryGridView::ApplyGeometry() {
  const MemoryCells *cells = model_->Cells();
  if (!cells) return;
  // Starts at 1 because grid column 0 is the address column, drawn as the vertical header with its
  // own fixed width.
  for (int column = 1; column < cells->ColumnCount(); ++column) {
    setColumnWidth(column - 1, MemoryCells::ColumnWidth(column, cells->Width()));
  }
}

std::pair<std::uint64_t, std::uint64_t> MemoryGridView::VisibleRows() const {
  const int first = rowAt(0);
  int last = rowAt(viewport()->height() - 1);
  // {0, 0} means no rows, which a visible row can't give, since grid row 0 is the header.
  if (first < 0) return {0, 0};
  // rowAt gives -1 below the last row: ten rows in a taller viewport end at index 9, so the result
  // is {1, 10}.
  if (last < 0) last = model_->rowCount() - 1;
  return {static_cast<std::uint64_t>(first) + 1, static_cast<std::uint64_t>(last) + 1};
}

void MemoryGridView::ScrollToRow(std::uint64_t row) {
  // Column 1 is the first with a model index; row 0 or a row past the end does nothing.
  const QModelIndex at = model_->IndexOfGridCell(row, 1);
  if (at.isValid()) scrollTo(at, QAbstractItemView::PositionAtTop);
}

QString MemoryGridView::CornerText() const {
  const MemoryCells *cells = model_->Cells();
  return cells ? QString::fromStdString(cells->Cell(0, 0).text) : QString();
}

void MemoryGridView::paintEvent(QPaintEvent *event) {
  QTableView::paintEvent(event);
  // Has to come after the base painting, which asks the model for the colours.
  model_->ClearChangeMarks();  // a changed value is red for one painting only
}

bool MemoryGridView::eventFilter(QObject *watched, QEvent *event) {
  auto *corner = qobject_cast<QAbstractButton *>(watched);
  if (corner && event->type() == QEvent::Paint) {
    QStyleOptionHeader option;
    option.initFrom(corner);
    option.rect = corner->rect();
    // The button is off, its title is not.
    option.state |= QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(QPalette::Active);
    option.text = CornerText().trimmed();
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::OnlyOneSection;
    QPainter painter(corner);
    corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
    // True stops the event here, or the button would paint itself over the title.
    return true;
  }
  return QTableView::eventFilter(watched, event);
}
