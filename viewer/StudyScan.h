// What a patient CD, DVD, USB stick or folder holds, as the study browser lists it: patients,
// their studies, their series and each series' files in reading order. From the DICOMDIR when
// there is one (its records, its files found whatever the case), otherwise from the headers of
// the folder's files and its subfolders', grouped by patient (ID and name), study
// (StudyInstanceUID) and series (SeriesInstanceUID). Standard library only; the window runs it
// on a worker thread, tests run it directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder/DICOMDir.h"
#include "viewer/LatestRequestWorker.h"

// Limits of a folder's scan: how deep and how many files.
inline constexpr int MaxScanDepth = 8;
inline constexpr std::size_t MaxScanFiles = 100000;

struct TStudyList {
  std::string Source;         // the folder or DICOMDIR file read
  bool FromDICOMDir = false;  // the tree is the DICOMDIR's records
  // Patients -> studies -> series -> images, each image's Path its file (only files found are
  // kept; each series' images in reading order), the texts as stored with their character set.
  TDICOMDir Tree;
  // For a folder without a DICOMDIR: what opening the folder as one series has always given
  // (the pictures directly in it, in reading order), from the same header reads.
  std::vector<std::string> FolderSeries;
  // True when every series' files lie directly in the folder opened.
  bool AllInFolder = true;
  // What the listing could not do, for the user (a DICOMDIR cut short or naming files that are
  // not there, the file limit reached); empty when nothing.
  std::string Problem;

  // The series in list order (patients, their studies, their series), for a flat index.
  std::vector<const TDirSeries*> AllSeries() const;
  std::size_t SeriesCount() const { return AllSeries().size(); }
};

// Lists what Path holds: a DICOMDIR file (by name), a folder holding one, or a folder
// without one. Stops early, returning what it has, once *Stop is set. A DICOMDIR that cannot
// be read, or whose records name no file that is there, gives way to its folder's files.
TStudyList ListStudies(const std::string& Path, const std::atomic<bool>* Stop = nullptr);

// The files of one series in the order the window steps through them.
std::vector<std::string> SeriesFiles(const TDirSeries& Series);

// How the window opens what ListStudies found.
enum class TStudyOpening : std::uint8_t {
  AsFolder,    // as a folder has always opened: FolderSeries (empty: no picture found)
  LoadSeries,  // the one series there is: its files, without the browser
  Browse,      // several series: the browser, and the first series shown
};
TStudyOpening HowToOpen(const TStudyList& List);

// A small picture of a file: its first frame with the automatic window, shrunk by area
// averaging to fit MaxSide x MaxSide (never enlarged). Empty (Width 0) when the file cannot
// be drawn.
struct TThumbnail {
  std::int32_t Width = 0, Height = 0;
  std::vector<std::uint8_t> RGB;  // Width x Height pixels, three bytes each, row 0 at the top
};
TThumbnail MakeThumbnail(const std::string& Path, int MaxSide);

// Lists studies on a worker thread of its own, then makes each series' thumbnail (of its middle
// file), one request at a time: a new request stops the one in progress at its next file, its
// results are dropped, and the caller never waits for the worker.
class TStudyScanner {
 public:
  // Called on the worker: the listing, then each series' thumbnail (Series: its index in
  // AllSeries()). Not called for a request a newer one replaced.
  using TListed = std::function<void(unsigned Generation, TStudyList List)>;
  using TThumbnailDone =
      std::function<void(unsigned Generation, std::size_t Series, TThumbnail Picture)>;
  TStudyScanner(TListed Listed, TThumbnailDone ThumbnailDone, int ThumbnailSide = 64);
  ~TStudyScanner();  // stops the request in progress at its next file and ends the worker
  TStudyScanner(const TStudyScanner&) = delete;
  TStudyScanner& operator=(const TStudyScanner&) = delete;

  void Start(unsigned Generation, std::string Path);
  // Drops the request not yet done.
  void Cancel();

 private:
  struct TRequest {
    unsigned Generation = 0;
    std::string Path;
  };
  void Run(TRequest& Request);
  TListed FListed;
  TThumbnailDone FThumbnailDone;
  int FThumbnailSide;
  TLatestRequestWorker<TRequest> FWorker;  // last: started once everything it uses is there
};
