// The table that shows a memory view: fixed headers, column widths by data width, fixed row height,
// and the corner cell's "Address" text.
#pragma once

#include <QTableView>
#include <cstdint>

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

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  MemoryGridModel *model_;
};
