#include "viewer/StudyScan.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "decoder/DICOMDecoder.h"
#include "viewer/SeriesList.h"

namespace {

namespace fs = std::filesystem;

// Thumbnails are made of pictures up to this size (a 64 Mpixel picture takes a second or two
// to draw; anything larger is left without one).
constexpr std::int64_t MaxThumbnailSourcePixels = std::int64_t{1} << 26;

bool Stopped(const std::atomic<bool>* Stop) {
  return Stop && Stop->load(std::memory_order_relaxed);
}

std::string Count(std::size_t N, const char* One, const char* Many) {
  return std::to_string(N) + " " + (N == 1 ? One : Many);
}

// The DICOMDIR's records with their files found; false when it names no file that is there
// (Problem then says why).
bool ReadFromDICOMDir(const std::string& DirFile, TStudyList& List) {
  TDICOMDecoder Decoder;
  try {
    Decoder.Open(DirFile);
  } catch (const std::exception& E) {
    List.Problem = E.what();
    return false;
  }
  std::string Problem;
  try {
    if (Decoder.Decode() == dkNotDICOM) {
      List.Problem = "\"" + DirFile + "\" is not a DICOM file.";
      return false;
    }
  } catch (const std::exception& E) {
    // A cut-short DICOMDIR (a CD burnt in a hurry) still lists the records before the fault.
    Problem = "The DICOMDIR could not be read to its end (" + std::string(E.what()) +
              "): the records before that are listed.";
  }
  TDICOMDir Tree = ReadDICOMDir(Decoder);
  ResolveDICOMDirFiles(Tree, fs::path(DirFile).parent_path().string());

  // Only the files found are kept: the browser opens what it lists. Each series' images in
  // the order of their instance numbers (the records' order where they tie).
  std::size_t Named = 0, Found = 0;
  std::vector<TDirPatient> Patients;
  for (TDirPatient& P : Tree.Patients) {
    std::vector<TDirStudy> Studies;
    for (TDirStudy& S : P.Studies) {
      std::vector<TDirSeries> Series;
      for (TDirSeries& Se : S.Series) {
        Named += Se.Images.size();
        std::erase_if(Se.Images, [](const TDirImage& I) { return I.Path.empty(); });
        Found += Se.Images.size();
        std::stable_sort(Se.Images.begin(), Se.Images.end(),
                         [](const TDirImage& A, const TDirImage& B) {
                           return A.InstanceNumber < B.InstanceNumber;
                         });
        if (!Se.Images.empty()) Series.push_back(std::move(Se));
      }
      S.Series = std::move(Series);
      if (!S.Series.empty()) Studies.push_back(std::move(S));
    }
    P.Studies = std::move(Studies);
    if (!P.Studies.empty()) Patients.push_back(std::move(P));
  }
  Tree.Patients = std::move(Patients);
  if (Found < Named) {
    if (!Problem.empty()) Problem += "\n";
    Problem += Count(Named - Found, "file", "files") + " of the " + std::to_string(Named) +
               " the DICOMDIR names " + (Named - Found == 1 ? "is" : "are") + " not there.";
  }
  List.Problem = Problem;
  if (Found == 0) {
    if (Named == 0 && List.Problem.empty()) List.Problem = "The DICOMDIR names no picture.";
    return false;
  }
  List.FromDICOMDir = true;
  List.AllInFolder = false;
  List.Tree = std::move(Tree);
  return true;
}

// The folder's files and its subfolders', read header-only and grouped.
void ScanFolder(const std::string& Folder, TStudyList& List, const std::atomic<bool>* Stop) {
  bool Truncated = false;
  const std::vector<std::string> Files =
      FolderFilesBelow(Folder, MaxScanDepth, MaxScanFiles, &Truncated);
  if (Truncated) {
    if (!List.Problem.empty()) List.Problem += "\n";
    List.Problem += "Only the first " + std::to_string(MaxScanFiles) + " files were read.";
  }
  // The files directly in the folder, as a folder has always been opened.
  const std::vector<std::string> Direct = FolderFiles(Folder);
  const std::set<std::string> DirectSet(Direct.begin(), Direct.end());
  std::vector<TSeriesEntry> DirectEntries;

  // Study UID -> series UID -> the series' entries, each study under the patient (ID, name) of
  // its first file: the UIDs name a study and a series wherever they are, while a patient's
  // texts may differ from file to file (a name corrected on one modality). Files without a
  // study or series UID share the empty one, as they have always shared the folder's series.
  using TSeriesMap = std::map<std::string, std::vector<TSeriesEntry>>;
  std::map<std::string, TSeriesMap> Studies;
  std::map<std::string, std::pair<std::string, std::string>> StudyPatient;
  for (const std::string& File : Files) {
    if (Stopped(Stop)) break;
    TSeriesEntry Entry;
    const THeaderKind Kind = ReadSeriesHeader(File, Entry);
    const bool InFolder = DirectSet.count(File) > 0;
    if (InFolder && (Kind == THeaderKind::Picture || Kind == THeaderKind::Unreadable))
      DirectEntries.push_back(Entry);
    if (Kind != THeaderKind::Picture) continue;
    if (!InFolder) List.AllInFolder = false;
    StudyPatient.try_emplace(Entry.StudyInstanceUID, Entry.PatientID, Entry.PatientName);
    const std::string StudyUID = Entry.StudyInstanceUID, SeriesUID = Entry.SeriesInstanceUID;
    Studies[StudyUID][SeriesUID].push_back(std::move(Entry));
  }
  List.FolderSeries = ReadingOrder(std::move(DirectEntries));

  std::map<std::pair<std::string, std::string>, TDirPatient> Patients;
  for (auto& [StudyUID, SeriesMap] : Studies) {
    TDirStudy Study;
    for (auto& [SeriesUID, Entries] : SeriesMap) {
      std::stable_sort(Entries.begin(), Entries.end(), SeriesLess);
      const TSeriesEntry& First = Entries.front();
      if (Study.Series.empty()) {
        Study.CharacterSet = First.CharacterSet;
        Study.StudyInstanceUID = StudyUID;
        Study.StudyDate = First.StudyDate;
        Study.StudyTime = First.StudyTime;
        Study.StudyDescription = First.StudyDescription;
      }
      TDirSeries Series;
      Series.CharacterSet = First.CharacterSet;
      Series.SeriesInstanceUID = SeriesUID;
      Series.SeriesNumber = First.SeriesNumber;
      Series.SeriesDescription = First.SeriesDescription;
      Series.Modality = First.Modality;
      for (TSeriesEntry& E : Entries) {
        TDirImage Image;
        Image.CharacterSet = E.CharacterSet;
        Image.RecordType = "IMAGE";
        Image.InstanceNumber = E.InstanceNumber;
        Image.Path = std::move(E.Path);
        Series.Images.push_back(std::move(Image));
      }
      Study.Series.push_back(std::move(Series));
    }
    // Series by number, as their files are read (the UID where numbers tie).
    std::stable_sort(
        Study.Series.begin(), Study.Series.end(),
        [](const TDirSeries& A, const TDirSeries& B) { return A.SeriesNumber < B.SeriesNumber; });
    const auto& Key = StudyPatient.at(StudyUID);
    TDirPatient& Patient = Patients[Key];
    if (Patient.Studies.empty()) {
      Patient.CharacterSet = Study.CharacterSet;
      Patient.PatientID = Key.first;
      Patient.PatientName = Key.second;
    }
    Patient.Studies.push_back(std::move(Study));
  }
  TDICOMDir& Tree = List.Tree;
  for (auto& [Key, Patient] : Patients) {
    // Studies by date and time, oldest first.
    std::stable_sort(
        Patient.Studies.begin(), Patient.Studies.end(), [](const TDirStudy& A, const TDirStudy& B) {
          return std::tie(A.StudyDate, A.StudyTime) < std::tie(B.StudyDate, B.StudyTime);
        });
    Tree.Patients.push_back(std::move(Patient));
  }
  // Patients by name (the ID where names tie), as the map ordered ID first.
  std::stable_sort(
      Tree.Patients.begin(), Tree.Patients.end(), [](const TDirPatient& A, const TDirPatient& B) {
        return std::tie(A.PatientName, A.PatientID) < std::tie(B.PatientName, B.PatientID);
      });
}

}  // namespace

std::vector<const TDirSeries*> TStudyList::AllSeries() const {
  std::vector<const TDirSeries*> All;
  for (const TDirPatient& P : Tree.Patients)
    for (const TDirStudy& S : P.Studies)
      for (const TDirSeries& Se : S.Series) All.push_back(&Se);
  return All;
}

TStudyList ListStudies(const std::string& Path, const std::atomic<bool>* Stop) {
  TStudyList List;
  List.Source = Path;
  std::error_code Error;
  std::string Folder, DirFile;
  if (fs::is_directory(Path, Error)) {
    Folder = Path;
    DirFile = FindDICOMDirIn(Path);
  } else if (IsDICOMDirName(Path)) {
    Folder = fs::path(Path).parent_path().string();
    DirFile = Path;
  } else {
    return List;
  }
  if (!DirFile.empty() && ReadFromDICOMDir(DirFile, List)) return List;
  if (Folder.empty()) Folder = ".";
  ScanFolder(Folder, List, Stop);
  return List;
}

std::vector<std::string> SeriesFiles(const TDirSeries& Series) {
  std::vector<std::string> Files;
  Files.reserve(Series.Images.size());
  for (const TDirImage& I : Series.Images) Files.push_back(I.Path);
  return Files;
}

TStudyOpening HowToOpen(const TStudyList& List) {
  const std::size_t Count = List.SeriesCount();
  if (Count >= 2) return TStudyOpening::Browse;
  if (Count == 1 && (List.FromDICOMDir || !List.AllInFolder)) return TStudyOpening::LoadSeries;
  return TStudyOpening::AsFolder;
}

TThumbnail MakeThumbnail(const std::string& Path, int MaxSide) {
  TThumbnail Out;
  if (MaxSide < 1) return Out;
  TBitmap Picture;
  try {
    TDICOMDecoder Decoder;
    Decoder.Limits.MaxPixels = std::min(Decoder.Limits.MaxPixels, MaxThumbnailSourcePixels);
    // Only the first frame is read, whatever the file's size.
    Decoder.PixelDataInFile = true;
    Decoder.Open(Path);
    if (Decoder.Decode() == dkNotDICOM || !Decoder.DataSetRead() || Decoder.FrameCount() == 0)
      return Out;
    Decoder.DrawToGraphic(Picture, 0, 0);
  } catch (...) {
    return Out;  // no thumbnail: the file shows its error when it is opened
  }
  const std::int64_t W = Picture.Width(), H = Picture.Height();
  if (W <= 0 || H <= 0) return Out;
  const std::int64_t Side = std::max(W, H);
  const std::int64_t TW =
      std::max<std::int64_t>(1, W <= MaxSide && H <= MaxSide ? W : W * MaxSide / Side);
  const std::int64_t TH =
      std::max<std::int64_t>(1, W <= MaxSide && H <= MaxSide ? H : H * MaxSide / Side);
  Out.Width = static_cast<std::int32_t>(TW);
  Out.Height = static_cast<std::int32_t>(TH);
  Out.RGB.resize(static_cast<std::size_t>(TW * TH * 3));
  // Each thumbnail pixel is the mean of the picture's pixels it covers.
  for (std::int64_t Y = 0; Y < TH; ++Y) {
    const std::int64_t Y0 = Y * H / TH, Y1 = std::max(Y0 + 1, (Y + 1) * H / TH);
    for (std::int64_t X = 0; X < TW; ++X) {
      const std::int64_t X0 = X * W / TW, X1 = std::max(X0 + 1, (X + 1) * W / TW);
      std::uint64_t Sum[3] = {0, 0, 0};
      for (std::int64_t SY = Y0; SY < Y1; ++SY) {
        const std::uint8_t* Row = Picture.ScanLine(static_cast<std::int32_t>(SY));
        for (std::int64_t SX = X0; SX < X1; ++SX)
          for (int C = 0; C < 3; ++C) Sum[C] += Row[SX * 3 + C];
      }
      const std::uint64_t N = static_cast<std::uint64_t>((Y1 - Y0) * (X1 - X0));
      std::uint8_t* Target = Out.RGB.data() + (Y * TW + X) * 3;
      for (int C = 0; C < 3; ++C) Target[C] = static_cast<std::uint8_t>((Sum[C] + N / 2) / N);
    }
  }
  return Out;
}

TStudyScanner::TStudyScanner(TListed Listed, TThumbnailDone ThumbnailDone, int ThumbnailSide)
    : FListed(std::move(Listed)),
      FThumbnailDone(std::move(ThumbnailDone)),
      FThumbnailSide(ThumbnailSide),
      FWorker([this](TRequest& Request) { Run(Request); }) {}

TStudyScanner::~TStudyScanner() = default;

void TStudyScanner::Start(unsigned Generation, std::string Path) {
  FWorker.Start(TRequest{Generation, std::move(Path)});
}

void TStudyScanner::Cancel() { FWorker.Cancel(); }

void TStudyScanner::Run(TRequest& Request) {
  TStudyList List = ListStudies(Request.Path, FWorker.Stop());
  std::vector<std::string> Middles;
  for (const TDirSeries* Series : List.AllSeries())
    Middles.push_back(Series->Images[Series->Images.size() / 2].Path);
  if (!FWorker.Deliver([&] {
        if (FListed) FListed(Request.Generation, std::move(List));
      }))
    return;
  for (std::size_t K = 0; K < Middles.size() && !FWorker.Stopped(); ++K) {
    TThumbnail Picture = MakeThumbnail(Middles[K], FThumbnailSide);
    if (!FWorker.Deliver([&] {
          if (FThumbnailDone) FThumbnailDone(Request.Generation, K, std::move(Picture));
        }))
      break;
  }
}
