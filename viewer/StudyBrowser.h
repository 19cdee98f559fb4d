// The study browser: a window of its own listing what a patient CD, DVD, USB stick or folder
// holds (patients, their studies with date and description, their series with number,
// modality, description, image count and a thumbnail of a middle image), read on a worker
// (TStudyScanner) so the window never waits. Enter or a double-click on a series hands its
// files, in reading order, to whoever opens series (the main window).
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "viewer/StudyScan.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class TStudyBrowser : public QWidget {
  Q_OBJECT

 public:
  explicit TStudyBrowser(QWidget* Parent = nullptr);  // a top-level window even with a parent
  ~TStudyBrowser() override;

  // Lists Path (a folder, or a DICOMDIR file) on the worker; the newest call wins, an older
  // listing and its thumbnails are dropped.
  void Open(const QString& Path);
  // True from Open until its listing is shown.
  bool Listing() const { return FListing; }
  // The listing shown (empty before the first).
  const TStudyList& List() const { return FList; }
  // The tree row of series Index (its place in List().AllSeries()), or nullptr.
  QTreeWidgetItem* SeriesItem(std::size_t Index) const;
  // How many series show their thumbnail.
  std::size_t ThumbnailsShown() const { return FThumbnailsShown; }
  // Hands series Index's files to OpenSeries (nothing for an index out of range).
  void OpenSeriesAt(std::size_t Index);

  // Called when a listing is shown, and each time a thumbnail arrives (tests wait on them).
  std::function<void(const TStudyList& List)> Listed;
  std::function<void()> ThumbnailShown;
  // Called when the user opens a series: its files in reading order.
  std::function<void(const QStringList& Files)> OpenSeries;

  // A text of a record or header as stored (of VR), read in the character set the file
  // declares for it (its Specific Character Set value).
  static QString RecordText(const std::string& Bytes, const std::string& CharacterSet,
                            std::array<char, 2> VR = {'L', 'O'});

  // The controls: where the listing comes from (and what it could not do), the tree, and a line
  // of counts under it.
  QLabel* SourceLab;
  QTreeWidget* StudyTree;
  QLabel* StatusLab;

  // The tree's columns.
  enum TColumn { ccName, ccDate, ccModality, ccNumber, ccImages, ccColumns };
  static constexpr int ThumbnailSide = 64;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Show(unsigned Generation, std::shared_ptr<TStudyList> List);
  void ShowThumbnail(unsigned Generation, std::size_t Series, const TThumbnail& Picture);
  void Activate(QTreeWidgetItem* Item);

  TStudyList FList;
  std::vector<QTreeWidgetItem*> FSeriesItems;  // in List().AllSeries() order
  unsigned FGeneration = 0;
  bool FListing = false;
  std::size_t FThumbnailsShown = 0;
  QElapsedTimer FSince;
  std::unique_ptr<TStudyScanner> FScanner;  // last: its worker posts to the window
};
