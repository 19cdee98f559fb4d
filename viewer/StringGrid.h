// A one-column text grid whose row 0 is a fixed row: drawn in the header style, not selectable,
// and kept on top while the other rows scroll.
#pragma once

#include <QHeaderView>
#include <QTableWidget>

// Paints the model's row 0 in place of header captions, so the fixed row is the grid's own
// first row (its text lives in item(0, c) like any other line) and scrolls sideways with it.
class TFixedRowHeader : public QHeaderView {
 public:
  explicit TFixedRowHeader(QWidget* Parent);

 protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
};

class TStringGrid : public QTableWidget {
 public:
  static constexpr int DefaultRowCount = 5;
  static constexpr int DefaultRowHeight = 24;
  static constexpr int DefaultColWidth = 419;
  // Cell text starts this far in from the cell's left and top edges.
  static constexpr int TextInset = 2;

  explicit TStringGrid(QWidget* Parent);
  ~TStringGrid() override;

  // Back to the start state: DefaultRowCount rows, every cell empty, row 0 fixed.
  void Reset();
  // The cell's text; empty for a cell never set.
  QString CellText(int Row, int Col) const;
  // Sets a cell's text as a read-only, selectable item.
  void SetCellText(int Row, int Col, const QString& Text);
  // The widget that draws the fixed row 0.
  QHeaderView* FixedRow() const { return horizontalHeader(); }
};
