// The table that shows a memory view: fixed headers, column widths by data width, fixed row height,
// and the corner cell's "Address" text.
#pragma once

#include <QTableView>
#include <cstdint>
#include <functional>

class MemoryGridModel;

class MemoryGridView : public QTableView {
  Q_OBJECT

 public:
  explicit MemoryGridView(QWidget *parent = nullptr);

  MemoryGridModel *Model() const { return model_; }
  // Applies the widths of the model's current cells; called after the cells change.
  void ApplyGeometry();
  // First and last grid rows in sight (grid rows count the header as 0).
  std::pair<std::uint64_t, std::uint64_t> VisibleRows() const;
  // Scrolls so that grid row r is the top row.
  void ScrollToRow(std::uint64_t row);
  QString CornerText() const;
  // The first value column in sight, from 0; above 0 when the grid is scrolled sideways.
  int FirstVisibleColumn() const;
  // Makes grid cell (row, column) the current and selected cell; with scroll, its row becomes the
  // top row.
  void FocusCell(std::uint64_t row, int column, bool scroll = true);

  // Decides whether a cell may enter editing now; the model holds the rules that never change.
  std::function<bool(std::uint64_t row, int column)> mayEdit;

 signals:
  // An edit ended with text; delivered after the editor has closed.
  void cellEdited(quint64 row, int column, QString text);
  // Scrolling or resizing changed the cells in sight.
  void visibleRangeChanged();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  MemoryGridModel *model_;
};
