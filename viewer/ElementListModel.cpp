/*
 * Presents the session's element list as a one-column Qt table model. It keeps only a row count,
 * changed by resetting the model, and builds each line's text from the session when a view asks.
 */
#include "viewer/ElementListModel.h"

#include "viewer/ViewerText.h"

TElementListModel::TElementListModel(const TViewerSession& Session, QObject* Parent)
    : QAbstractTableModel(Parent), FSession(Session) {}

void TElementListModel::SetCount(int Count) {
  // Resetting the model makes views drop every row they hold.
  beginResetModel();
  FCount = Count;
  endResetModel();
}

void TElementListModel::Show() { SetCount(static_cast<int>(FSession.Elements().size())); }

void TElementListModel::Clear() { SetCount(0); }

QString TElementListModel::LineText(int Row) const {
  const std::vector<TDICOMElement>& Elements = FSession.Elements();
  // The session only moves its list between loads, never changes it while it is shown.
  if (Row < 0 || Row >= FCount || static_cast<std::size_t>(Row) >= Elements.size()) return {};
  return ElementLine(FSession.Decoder(), Elements, FSession.CharacterSets(), Row);
}

int TElementListModel::rowCount(const QModelIndex& Parent) const {
  // The model is flat: only the root has rows, and those include EmptyRows blank rows after the
  // elements.
  return Parent.isValid() ? 0 : FCount + EmptyRows;
}

int TElementListModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : 1;
}

QVariant TElementListModel::data(const QModelIndex& Index, int Role) const {
  if (!checkIndex(Index, CheckIndexOption::IndexIsValid)) return {};
  if (Role == Qt::DisplayRole) return LineText(Index.row());
  // A line too long for the list's column shows whole in its tooltip.
  if (Role == Qt::ToolTipRole) {
    QString Line = LineText(Index.row());
    // Lines no longer than LongLine get no tooltip.
    if (Line.size() > LongLine) return Line;
  }
  return {};
}

Qt::ItemFlags TElementListModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
