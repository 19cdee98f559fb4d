// The element list as the grid shows it: one line per element of the session's shown file,
// formatted only when a row is painted or asked for, then five empty rows.
#pragma once

#include <QAbstractTableModel>

#include "viewer/ViewerSession.h"

class TElementListModel : public QAbstractTableModel {
 public:
  static constexpr int EmptyRows = 5;
  // Lines longer than this many characters (about what the column shows) get a tooltip.
  static constexpr int LongLine = 48;

  TElementListModel(const TViewerSession& Session, QObject* Parent);

  // Lists the session's shown elements as they are now (their number is taken here).
  void Show();
  // Back to the start state: no elements, only the empty rows.
  void Clear();
  // The line of Row: the element's text as drawn (its text values in their character set), or
  // empty.
  QString LineText(int Row) const;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  void SetCount(int Count);

  const TViewerSession& FSession;
  int FCount = 0;  // elements listed
};
