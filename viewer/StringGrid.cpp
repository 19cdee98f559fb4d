/*
 * Sets up a one-column QTableView over the element list in which row 0 is painted by
 * TFixedRowHeader instead of the body, so it stays put while the other rows scroll. TCellDelegate
 * lets the style paint each cell's background, selection and focus, then draws the text itself at
 * TextInset, clipped to the cell with no ellipsis. Reset and ShowElements only forward to the
 * model; the modelReset handler hides row 0 in the body again and repaints the header, which reads
 * its text from the model.
 */
#include "viewer/StringGrid.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws a cell's text from TextInset pixels in, cut off at the cell's edges (no ellipsis).
class TCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override {
    QStyleOptionViewItem Opt = Option;
    // initStyleOption fills in the index's text, font and state before the style sees the option.
    initStyleOption(&Opt, Index);
    const QString Text = Opt.text;
    // Emptying the text makes the style draw only the cell's frame and highlight, so the text is
    // not drawn twice or elided by the style.
    Opt.text.clear();
    const QWidget* Widget = Opt.widget;
    // With no widget in the option, the application's style paints the cell.
    QStyle* Style = Widget ? Widget->style() : QApplication::style();
    Style->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, Widget);

    const bool Selected = Opt.state & QStyle::State_Selected;
    // The text colour follows the window's active or inactive state as well as the selection.
    const QPalette::ColorGroup Group =
        (Opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    Painter->save();
    // The clip is what cuts long text at the cell's right edge, since drawText is given no width
    // limit of its own.
    Painter->setClipRect(Opt.rect);
    Painter->setFont(Opt.font);
    Painter->setPen(
        Opt.palette.color(Group, Selected ? QPalette::HighlightedText : QPalette::Text));
    // The inset applies only at the left and top; the right and bottom edges stay at the cell's
    // rectangle.
    Painter->drawText(Opt.rect.adjusted(TStringGrid::TextInset, TStringGrid::TextInset, 0, 0),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
    Painter->restore();
  }
};

}  // namespace

// A horizontal header with fixed, unclickable, unmovable sections, the height of one body row, so
// it looks like the grid's first row.
TFixedRowHeader::TFixedRowHeader(QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent) {
  setSectionsClickable(false);
  setHighlightSections(false);
  setSectionsMovable(false);
  setSectionResizeMode(QHeaderView::Fixed);
  setFixedHeight(TStringGrid::DefaultRowHeight);
}

// Paints the section's raised header background through the style, then column LogicalIndex of the
// model's row 0 at the same inset as the cells.
void TFixedRowHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
  if (!Rect.isValid()) return;
  QStyleOptionHeader Opt;
  initStyleOption(&Opt);
  Opt.rect = Rect;
  Opt.section = LogicalIndex;
  Opt.state |= QStyle::State_Raised;
  if (isEnabled()) Opt.state |= QStyle::State_Enabled;
  style()->drawControl(QStyle::CE_HeaderSection, &Opt, Painter, this);

  // With no model the section shows no text.
  const QString Text = model() ? model()->index(0, LogicalIndex).data().toString() : QString();
  Painter->save();
  Painter->setClipRect(Rect);
  Painter->setPen(palette().color(QPalette::ButtonText));
  Painter->drawText(Rect.adjusted(TStringGrid::TextInset, TStringGrid::TextInset, 0, 0),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
  Painter->restore();
}

TStringGrid::TStringGrid(TElementListModel* List, QWidget* Parent)
    : QTableView(Parent), FList(List) {
  setModel(FList);
  // Installs the fixed-row header in place of the default captions.
  setHorizontalHeader(new TFixedRowHeader(this));
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Every cell is drawn by the clipping delegate.
  setItemDelegate(new TCellDelegate(this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Vertical scrolling moves whole rows, horizontal scrolling moves by pixels.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setShowGrid(true);
  setCornerButtonEnabled(false);
  horizontalHeader()->setDefaultSectionSize(DefaultColWidth);
  // Column 0 is set explicitly besides the default section size; the reset handler sets it again.
  setColumnWidth(0, DefaultColWidth);

  // A new list starts the rows anew: row 0 is shown by the header, so the body starts with
  // row 1; the header draws row 0 from the model but only repaints by itself on header changes.
  connect(FList, &QAbstractItemModel::modelReset, this, [this] {
    // Row 0 is hidden in the body because the header already shows it.
    setRowHidden(0, true);
    setColumnWidth(0, DefaultColWidth);
    horizontalHeader()->viewport()->update();
  });

  // Puts the model into its start state at construction.
  Reset();
}

// The list outlives this part of the grid and still signals while the base classes go.
TStringGrid::~TStringGrid() { FList->disconnect(this); }

void TStringGrid::Reset() { FList->Clear(); }

void TStringGrid::ShowElements() { FList->Show(); }

// Reads the model's display text, so row 0 can be read here even though the body hides it.
QString TStringGrid::CellText(int Row, int Col) const {
  return FList->data(FList->index(Row, Col)).toString();
}
