// A one-column text grid whose row 0 is a fixed row: drawn in the header style, not selectable,
// and kept on top while the other rows scroll.
#pragma once

#include <QHeaderView>
#include <QTableView>

#include "viewer/ElementListModel.h"

// Paints the model's row 0 in place of header captions, so the fixed row is the grid's own
// first row (its text comes from the model like any other line) and scrolls sideways with it.
class TFixedRowHeader : public QHeaderView {
 public:
  explicit TFixedRowHeader(QWidget* Parent);

 protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
};

// The grid is a view over the element list; it formats only the rows it paints.
class TStringGrid : public QTableView {
 public:
  static constexpr int DefaultRowCount = TElementListModel::EmptyRows;
  static constexpr int DefaultRowHeight = 24;
  static constexpr int DefaultColWidth = 419;
  // Cell text starts this far in from the cell's left and top edges.
  static constexpr int TextInset = 2;

  TStringGrid(TElementListModel* List, QWidget* Parent);
  ~TStringGrid() override;

  // Back to the start state: DefaultRowCount rows, every cell empty, row 0 fixed.
  void Reset();
  // Lists the session's shown elements, followed by the empty rows.
  void ShowElements();
  int rowCount() const { return FList->rowCount(); }
  int columnCount() const { return FList->columnCount(); }
  // The cell's text; empty for a cell that has none.
  QString CellText(int Row, int Col) const;
  // The widget that draws the fixed row 0.
  QHeaderView* FixedRow() const { return horizontalHeader(); }
  TElementListModel* List() const { return FList; }

 private:
  TElementListModel* FList;
};
