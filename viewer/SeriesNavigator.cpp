#include "viewer/SeriesNavigator.h"

#include <QByteArray>
#include <QChar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "viewer/ViewerText.h"

namespace {

// How long the window waits after a load before reading its series and loading ahead (ms).
constexpr int IdleBeforeSeriesWork = 150;

// Why a file stepped to is not shown, for its mark in the series bar.
QString ProblemOf(const TLoadResult& R) {
  switch (R.Outcome) {
    case TLoadOutcome::Loaded:
      break;
    case TLoadOutcome::NotDICOM:
      return QStringLiteral("it is not DICOM file!");
    case TLoadOutcome::Notice:
      return MessageText(R.Message);
    case TLoadOutcome::Failed:
      return MessageText(ErrorBoxMessage(R.Message));
  }
  return {};
}

}  // namespace

std::string FileNameOf(const QString& Path) { return QFile::encodeName(Path).toStdString(); }
QString PathOf(const std::string& FileName) {
  return QFile::decodeName(QByteArray::fromStdString(FileName));
}
std::vector<std::string> FileNames(const QStringList& Paths) {
  std::vector<std::string> Names;
  for (const QString& P : Paths) Names.push_back(FileNameOf(P));
  return Names;
}
QStringList Paths(const std::vector<std::string>& FileNames) {
  QStringList P;
  for (const std::string& N : FileNames) P.push_back(PathOf(N));
  return P;
}
// A path as the series lists it: absolute and clean.
QString SeriesPath(const QString& Path) {
  return QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
}

TSeriesNavigator::TSeriesNavigator(TViewerSession& Session, THooks Hooks, QObject* Parent)
    : QObject(Parent), FSession(Session), FHooks(std::move(Hooks)) {
  FPrefetch = std::make_unique<TSeriesPrefetch>();
  FIdleTimer = new QTimer(this);
  FIdleTimer->setSingleShot(true);
  FIdleTimer->setInterval(IdleBeforeSeriesWork);
  connect(FIdleTimer, &QTimer::timeout, this, [this] {
    if (!FScanToStart.isEmpty()) StartScan(std::exchange(FScanToStart, {}), false);
    PrefetchNeighbours();
  });
  // The scanner's results arrive through the event loop, in order.
  FScanner = std::make_unique<TSeriesScanner>([this](unsigned Generation,
                                                     std::vector<std::string> Files, bool Ordered) {
    QMetaObject::invokeMethod(
        this,
        [this, Generation, Ordered, List = Paths(Files)] { Scanned(Generation, List, Ordered); },
        Qt::QueuedConnection);
  });
}

// The scanner's worker goes first: it posts to the navigator.
TSeriesNavigator::~TSeriesNavigator() { FScanner.reset(); }

void TSeriesNavigator::Changed() {
  if (FHooks.Changed) FHooks.Changed();
}

void TSeriesNavigator::Loaded(const QString& Path) {
  const QString Shown = SeriesPath(Path);
  std::optional<TOpenedSeries> Opened = std::exchange(FOpened, std::nullopt);
  FPrefetch->Clear();  // the files may have changed since they were read ahead
  FPath = Shown;
  FProblem.clear();
  FNote.clear();
  if (Opened && Opened->Ordered) {
    FScanner->Cancel();  // nothing is asked of the worker now: a result still coming is stale
    FScanToStart.clear();
    ++FScanGeneration;
    FScanning = false;
    FFiles = Opened->Files;
    FOrdered = true;
  } else {
    FFiles = QStringList{Shown};
    FOrdered = false;
    FScanning = true;
    FScanToStart = Opened ? Opened->Files : QStringList{Shown, QFileInfo(Shown).absolutePath()};
  }
  FIndex = static_cast<int>(std::max<qsizetype>(FFiles.indexOf(Shown), 0));
  if (FFiles.indexOf(Shown) < 0) FFiles = QStringList{Shown};
  Changed();
  // The series is read, and its files loaded ahead, once the window has been idle a moment:
  // loads in quick succession do not share the processor with work for files passed by.
  FIdleTimer->start();
}

void TSeriesNavigator::LoadPath(const QString& Path) {
  FHooks.Load(Path);
  FOpened.reset();  // taken by a load that succeeded, dropped otherwise
}

void TSeriesNavigator::Open(const QStringList& Given) {
  QStringList Opened;
  bool AnyFolder = false;
  for (const QString& P : Given) {
    if (P.isEmpty()) continue;
    Opened.push_back(SeriesPath(P));
    AnyFolder = AnyFolder || QFileInfo(Opened.back()).isDir();
  }
  if (Opened.isEmpty()) return;
  if (AnyFolder) {
    FScanOpened = Opened;
    StartScan(Opened, true);  // the first in reading order is loaded once it is known
    return;
  }
  if (Opened.size() > 1) FOpened = TOpenedSeries{Opened, false};
  LoadPath(Opened.first());
}

void TSeriesNavigator::StartScan(const QStringList& Opened, bool LoadFirst) {
  FScanToStart.clear();
  FScanning = true;
  FScanLoadsFirst = LoadFirst;
  if (LoadFirst && FHooks.OpeningFolders) FHooks.OpeningFolders();
  FScanner->Start(++FScanGeneration, FileNames(Opened), !LoadFirst);
}

void TSeriesNavigator::BeginListing(const QString& Path) {
  FScanner->Cancel();
  FScanToStart.clear();
  ++FScanGeneration;
  FScanning = true;
  FScanOpened = QStringList{Path};
}

void TSeriesNavigator::OpenOrdered(const QStringList& Files) {
  if (Files.isEmpty()) return;
  QStringList Series;
  for (const QString& F : Files) Series.push_back(SeriesPath(F));
  FScanning = false;
  FOpened = TOpenedSeries{Series, true};
  LoadPath(Series.first());
}

void TSeriesNavigator::OpenListedFolder(const QStringList& Files) {
  FScanLoadsFirst = true;
  Scanned(FScanGeneration, Files, true);
}

void TSeriesNavigator::Scanned(unsigned Generation, const QStringList& Files, bool Ordered) {
  const bool LoadFirst = FScanLoadsFirst;
  if (Generation != FScanGeneration) return;  // a newer load or open asked again
  if (Ordered) FScanning = false;
  if (LoadFirst) {
    if (Files.isEmpty()) {
      FHooks.Tell(QStringLiteral("No DICOM picture was found in \"%1\".")
                      .arg(FScanOpened.join(QStringLiteral("\", \""))));
      return;
    }
    FOpened = TOpenedSeries{Files, true};
    LoadPath(Files.first());
    return;
  }
  int Index = static_cast<int>(Files.indexOf(FPath));
  if (Index < 0) {
    // Stepped to a file the headers leave out (not DICOM): the place goes back to the shown one.
    Index = static_cast<int>(Files.indexOf(SeriesPath(PathOf(FSession.FileName()))));
    if (Index < 0) return;  // the shown file is no longer among them: keep the list as it is
    FPath = Files[Index];
    FProblem.clear();
    FNote.clear();
  }
  FFiles = Files;
  FIndex = Index;
  FOrdered = Ordered;
  Changed();
  PrefetchNeighbours();
}

void TSeriesNavigator::Step(int Step, bool Wrap) {
  if (FFiles.size() < 2) return;
  const int Index = SeriesStep(FIndex, Step, static_cast<int>(FFiles.size()), Wrap);
  if (Index != FIndex) Show(Index);
}

void TSeriesNavigator::Show(int Index) {
  if (Index < 0 || Index >= FFiles.size()) return;
  const QString Path = FFiles[Index];
  const std::string FileName = FileNameOf(Path);
  std::optional<TLoadResult> Result = FPrefetch->Take(FileName, FSession);
  if (!Result) Result = FSession.Load(FileName);
  FIndex = Index;
  FPath = Path;
  FProblem.clear();
  // The decoder's notices of a file shown (a picture it cannot draw) go with its place.
  FNote.clear();
  if (Result->Outcome == TLoadOutcome::Loaded)
    for (const std::string& Notice : Result->Notices)
      FNote += QLatin1Char('\n') + MessageText(Notice);
  // A file that fails is marked, not boxed: stepping goes on, and the window keeps what it
  // showed.
  if (Result->Outcome == TLoadOutcome::Loaded) {
    try {
      FHooks.Show(*Result);
    } catch (...) {
      FProblem = MessageText(ErrorBoxMessage(FailureMessage(std::current_exception())));
    }
  } else {
    FProblem = ProblemOf(*Result);
  }
  Changed();
  PrefetchNeighbours();
}

bool TSeriesNavigator::FileReady(int Index) const {
  return Index >= 0 && Index < FFiles.size() && FPrefetch->Holds(FileNameOf(FFiles[Index]));
}

void TSeriesNavigator::PrefetchNeighbours() {
  const int Count = static_cast<int>(FFiles.size());
  if (Count < 2) {
    FPrefetch->Clear();
    return;
  }
  // The next file first: the usual direction.
  std::vector<std::string> Wanted = {FileNameOf(FFiles[SeriesStep(FIndex, 1, Count, true)])};
  if (Count > 2) Wanted.push_back(FileNameOf(FFiles[SeriesStep(FIndex, -1, Count, true)]));
  FPrefetch->Want(Wanted);
}
