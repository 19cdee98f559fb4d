// TSeriesNavigator: the files the window steps through and the place of the shown one among
// them. A loaded file's series is what was opened with it, or its folder's files; their headers
// are read on a worker into reading order once the window has been idle a moment, and the next
// and previous files are loaded ahead. Opening folders reads them first and loads the first
// picture. The window's controls are not its own: it reaches them through hooks.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "viewer/SeriesList.h"
#include "viewer/SeriesPrefetch.h"
#include "viewer/ViewerSession.h"

class QTimer;

// File names as the decoder takes them (the file system's encoding) and back.
std::string FileNameOf(const QString& Path);
QString PathOf(const std::string& FileName);
std::vector<std::string> FileNames(const QStringList& Paths);
QStringList Paths(const std::vector<std::string>& FileNames);
// A path as the series lists it: absolute and clean.
QString SeriesPath(const QString& Path);

class TSeriesNavigator : public QObject {
  Q_OBJECT

 public:
  struct THooks {
    // Runs the window's load command for Path, its dialog answered; it calls Loaded when the
    // file is shown.
    std::function<void(const QString& Path)> Load;
    // Shows a file of the series the session has just loaded; an exception marks it failed.
    std::function<void(const TLoadResult& Result)> Show;
    // Tells the user something in a plain message box.
    std::function<void(const QString& Text)> Tell;
    // The list, the place in it, or what is known of the shown file changed.
    std::function<void()> Changed;
    // Folders opened now are read to load their first picture: whatever else was being opened
    // (a listing of a CD) gives way to them.
    std::function<void()> OpeningFolders;
  };

  // The navigator steps what Session shows; Session outlives it.
  TSeriesNavigator(TViewerSession& Session, THooks Hooks, QObject* Parent = nullptr);
  ~TSeriesNavigator() override;

  // Opens files and folders: one file or several, loading the first given; a folder (or any
  // among them), loading the first of its files in reading order once their headers are read.
  // Files opened together form the series; one file alone, its folder's files.
  void Open(const QStringList& Paths);
  // The load command has shown Path: its series becomes what was opened with it, or its folder's
  // files, read once the window has been idle a moment.
  void Loaded(const QString& Path);
  // Shows the file Step files after the shown one (before it when negative), around the ends
  // when Wrap, else stopping there. A file that fails is marked, without a box, and the window
  // keeps what it showed; the next step goes on from it.
  void Step(int Step, bool Wrap = true);
  // Shows file Index (0-based) of the series.
  void Show(int Index);
  // What is opened is being listed elsewhere (a CD, a DICOMDIR, a folder of several series):
  // whatever a folder scan still sends is stale, and the headers count as being read.
  void BeginListing(const QString& Path);
  // Opens Files, already in reading order, as the series, loading the first.
  void OpenOrdered(const QStringList& Files);
  // The listing found a folder of one series, or none, directly in it: it opens as a folder
  // always has, Files being its pictures in reading order.
  void OpenListedFolder(const QStringList& Files);

  // The files (until their headers are read, in name order), the place of the shown (or failed)
  // one, and whether the reading order is known yet.
  const QStringList& Files() const { return FFiles; }
  int Index() const { return FIndex; }
  bool Ordered() const { return FOrdered; }
  // True while the headers of a series (or of a folder to open) are being read.
  bool Scanning() const { return FScanning; }
  // True when file Index has been loaded ahead and waits to be shown.
  bool FileReady(int Index) const;
  // The file at Index, why it is not shown (empty when it is), and the decoder's notices for it
  // when shown, each after a line break.
  const QString& Path() const { return FPath; }
  const QString& Problem() const { return FProblem; }
  const QString& Note() const { return FNote; }

 private:
  // Runs the load command for Path; what was opened with it goes with that load.
  void LoadPath(const QString& Path);
  // Reads the headers of what was opened on a worker; LoadFirst: then loads the first file.
  void StartScan(const QStringList& Opened, bool LoadFirst);
  void Scanned(unsigned Generation, const QStringList& Files, bool Ordered);
  void PrefetchNeighbours();
  void Changed();

  TViewerSession& FSession;
  THooks FHooks;
  QStringList FFiles;
  int FIndex = -1;
  QString FPath;     // the file at FIndex
  QString FProblem;  // why that file is not shown; empty when it is
  QString FNote;     // the decoder's notices for it when shown, each after a line break
  bool FOrdered = false;
  // The series the next load takes instead of its folder's (files opened together); Ordered:
  // already in reading order.
  struct TOpenedSeries {
    QStringList Files;
    bool Ordered = false;
  };
  std::optional<TOpenedSeries> FOpened;
  unsigned FScanGeneration = 0;
  bool FScanning = false;
  bool FScanLoadsFirst = false;  // the scan asked for is of a folder to open
  QStringList FScanToStart;      // what the next idle moment reads the series of
  QStringList FScanOpened;       // the folders (and files) being opened
  QTimer* FIdleTimer;
  std::unique_ptr<TSeriesPrefetch> FPrefetch;
  std::unique_ptr<TSeriesScanner> FScanner;  // last: its worker posts to the navigator
};
