// The files the viewer steps through: the DICOM files of a folder, or files opened together,
// in the order a radiologist reads them: series number, then instance number, then slice
// location, then file name. Standard library only; the window runs it on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/LatestRequestWorker.h"

// One file of a series and what its header says about its place.
struct TSeriesEntry {
  std::string Path;
  // False when the header could not be read (the file shows its error when stepped to); such
  // files come after the others, in name order.
  bool HeaderRead = false;
  std::int32_t SeriesNumber = 0;    // (0020,0011)
  std::int32_t InstanceNumber = 0;  // (0020,0013), the decoder's ImageNumber
  float SliceLocation = 0;          // (0020,1041)
  // Where the file belongs, for grouping a folder by patient, study and series: texts as the
  // file stores them (without their padding), in its character set.
  std::string CharacterSet;       // (0008,0005)
  std::string PatientName;        // (0010,0010)
  std::string PatientID;          // (0010,0020)
  std::string StudyInstanceUID;   // (0020,000D)
  std::string StudyDate;          // (0008,0020)
  std::string StudyTime;          // (0008,0030)
  std::string StudyDescription;   // (0008,1030)
  std::string SeriesInstanceUID;  // (0020,000E)
  std::string SeriesDescription;  // (0008,103E)
  std::string Modality;           // (0008,0060)
};

// How a file's header reads for a series.
enum class THeaderKind : std::uint8_t {
  Picture,     // a DICOM file with a picture (Rows and Columns given)
  NoPicture,   // DICOM without a picture (a directory, a report, a plan)
  Unreadable,  // a Part 10 file ("DICM") whose header ends in an error or cannot be read
  NotDICOM,    // not DICOM, or cannot be opened
};

// Reads Path's header up to its pixel data into Entry (the file's pixels are never read).
THeaderKind ReadSeriesHeader(const std::string& Path, TSeriesEntry& Entry);

// File names compared as people sort them: runs of digits by their value ("IM2" before
// "IM10"), everything else byte by byte; the folder counts before the name.
bool NameLess(const std::string& PathA, const std::string& PathB);

// The reading order: series, instance, slice location, then name; unread headers last.
bool SeriesLess(const TSeriesEntry& A, const TSeriesEntry& B);

// The regular files directly in Folder, in name order; empty when it cannot be listed.
std::vector<std::string> FolderFiles(const std::string& Folder);

// The regular files in Folder and in its folders below, at most MaxDepth folders down and at
// most MaxFiles of them (Truncated, when given, tells whether the limit cut the listing), each
// folder's files in name order before its subfolders' in name order; folders are entered once
// (a link back up is not followed again). Empty when Folder cannot be listed.
std::vector<std::string> FolderFilesBelow(const std::string& Folder, int MaxDepth,
                                          std::size_t MaxFiles, bool* Truncated = nullptr);

// The entries' paths in reading order (SeriesLess; entries that tie keep their order).
std::vector<std::string> ReadingOrder(std::vector<TSeriesEntry> Entries);

// What was opened together, expanded without reading any file: every regular file of each
// folder and every file named, each once, in name order (the order until the headers are read).
std::vector<std::string> SeriesByName(const std::vector<std::string>& Opened);

// What was opened together, expanded and ordered: each folder's files that hold a picture (its
// other files are left out) and every file named itself (kept whatever it holds, so a failing
// one shows its error), each once, in reading order. Stops early, returning what it has,
// once *Stop is set.
std::vector<std::string> OrderSeries(const std::vector<std::string>& Opened,
                                     const std::atomic<bool>* Stop = nullptr);

// Where a series steps from Index by Step among Count files: around the ends when Wrap, else
// stopping at the first and the last. -1 when Count is 0.
int SeriesStep(int Index, int Step, int Count, bool Wrap);

// Orders series on a worker thread of its own, one request at a time: a new request stops the
// one in progress at its next file, and the caller never waits for the worker.
class TSeriesScanner {
 public:
  // Called on the worker with a request's Generation and its files: first in name order
  // (Ordered false, when the request asked for it), then in reading order (Ordered true). Not
  // called for a request a newer one replaced.
  using TDone =
      std::function<void(unsigned Generation, std::vector<std::string> Files, bool Ordered)>;
  explicit TSeriesScanner(TDone Done);
  ~TSeriesScanner();  // stops the request in progress at its next file and ends the worker
  TSeriesScanner(const TSeriesScanner&) = delete;
  TSeriesScanner& operator=(const TSeriesScanner&) = delete;

  // Orders Opened (see OrderSeries), replacing any request not yet done.
  void Start(unsigned Generation, std::vector<std::string> Opened, bool NameOrderFirst);
  // Drops the request not yet done.
  void Cancel();

 private:
  struct TRequest {
    unsigned Generation = 0;
    std::vector<std::string> Opened;
    bool NameOrderFirst = false;
  };
  void Run(TRequest& Request);
  TDone FDone;
  TLatestRequestWorker<TRequest> FWorker;  // last: started once everything it uses is there
};
