/*
 * Finds the files of a series and puts them in reading order. ReadSeriesHeader reads only a file's
 * header, to sort it into one of four kinds and fill its sort keys. SeriesLess orders files by
 * series and instance number, then slice location, then natural path order, with unread headers
 * last. SeriesByName gives a list ordered by name alone, and OrderSeries gives one ordered by
 * header. TSeriesScanner runs both on a worker and delivers each list tagged with the request's
 * generation.
 */
#include "viewer/SeriesList.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "decoder/DICOMDecoder.h"

THeaderKind ReadSeriesHeader(const std::string& Path, TSeriesEntry& Entry) {
  // The reset means every early return leaves HeaderRead false and the keys at their defaults,
  // with only Path set.
  Entry = TSeriesEntry{};
  Entry.Path = Path;
  TDICOMDecoder Decoder;
  Decoder.HeaderOnly = true;
  try {
    Decoder.Open(Path);
  } catch (...) {
    // A file that cannot be opened counts as not DICOM, so a folder scan leaves it out.
    return THeaderKind::NotDICOM;
  }
  try {
    if (Decoder.Decode() == dkNotDICOM) return THeaderKind::NotDICOM;
  } catch (...) {
    // Only the "DICM" mark makes a file that fails this early DICOM: any file may pass for a
    // data set without one until its first elements are read.
    return Decoder.FileKind == dkPart10 ? THeaderKind::Unreadable : THeaderKind::NotDICOM;
  }
  // A syntax the decoder cannot read leaves the attributes unread: its notice shows when the
  // file is stepped to.
  if (!Decoder.DataSetRead()) return THeaderKind::Unreadable;
  Entry.HeaderRead = true;
  Entry.SeriesNumber = Decoder.SeriesNumber;
  Entry.InstanceNumber = Decoder.ImageNumber;
  Entry.SliceLocation = Decoder.SliceLocation;
  auto Text = [&Decoder](std::uint16_t Group, std::uint16_t Element) {
    const std::vector<std::uint8_t>* Value = Decoder.GetElementValue(Group, Element);
    if (!Value) return std::string();
    std::size_t End = Value->size();
    while (End > 0 && ((*Value)[End - 1] == ' ' || (*Value)[End - 1] == 0)) --End;
    return std::string(Value->begin(), Value->begin() + static_cast<std::ptrdiff_t>(End));
  };
  Entry.CharacterSet = Text(0x0008, 0x0005);
  Entry.PatientName = Text(0x0010, 0x0010);
  Entry.PatientID = Text(0x0010, 0x0020);
  Entry.StudyInstanceUID = Text(0x0020, 0x000D);
  Entry.StudyDate = Text(0x0008, 0x0020);
  Entry.StudyTime = Text(0x0008, 0x0030);
  Entry.StudyDescription = Text(0x0008, 0x1030);
  Entry.SeriesInstanceUID = Text(0x0020, 0x000E);
  Entry.SeriesDescription = Text(0x0008, 0x103E);
  Entry.Modality = Text(0x0008, 0x0060);
  // A file counts as a picture only when both Rows and Columns are positive.
  return Decoder.Rows > 0 && Decoder.Columns > 0 ? THeaderKind::Picture : THeaderKind::NoPicture;
}

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// -1, 0 or 1 as A sorts before, with or after B, digit runs by value.
int CompareNatural(const std::string& A, const std::string& B) {
  // For example, "IM2" against "IM10": the letters are equal, then the run "2" is shorter than
  // "10", so the result is -1.
  std::size_t I = 0, J = 0;
  while (I < A.size() && J < B.size()) {
    if (IsDigit(A[I]) && IsDigit(B[J])) {
      std::size_t IEnd = I, JEnd = J;
      while (IEnd < A.size() && IsDigit(A[IEnd])) ++IEnd;
      while (JEnd < B.size() && IsDigit(B[JEnd])) ++JEnd;
      // Leading zeros do not count towards the value.
      std::size_t IStart = I, JStart = J;
      while (IStart + 1 < IEnd && A[IStart] == '0') ++IStart;
      while (JStart + 1 < JEnd && B[JStart] == '0') ++JStart;
      // The run's length decides first, with an all-zero run keeping one zero. "007" and "7" both
      // have length 1 and then compare by their digits.
      const std::size_t ILength = IEnd - IStart, JLength = JEnd - JStart;
      if (ILength != JLength) return ILength < JLength ? -1 : 1;
      if (const int C = A.compare(IStart, ILength, B, JStart, JLength); C != 0)
        return C < 0 ? -1 : 1;
      I = IEnd;
      J = JEnd;
      continue;
    }
    // Characters outside digit runs compare as unsigned bytes, so case matters.
    const auto CA = static_cast<unsigned char>(A[I]), CB = static_cast<unsigned char>(B[J]);
    if (CA != CB) return CA < CB ? -1 : 1;
    ++I;
    ++J;
  }
  // A string that is a prefix of the other sorts first.
  if (I < A.size()) return 1;
  if (J < B.size()) return -1;
  return 0;
}

}  // namespace

bool NameLess(const std::string& PathA, const std::string& PathB) {
  const std::filesystem::path A(PathA), B(PathB);
  // The folder is compared before the file name, so the files of one folder stay together.
  if (const int C = CompareNatural(A.parent_path().string(), B.parent_path().string()); C != 0)
    return C < 0;
  if (const int C = CompareNatural(A.filename().string(), B.filename().string()); C != 0)
    return C < 0;
  return PathA < PathB;  // "IM01" and "IM1": still one order
}

bool SeriesLess(const TSeriesEntry& A, const TSeriesEntry& B) {
  // Entries whose header was read sort before those whose header was not.
  if (A.HeaderRead != B.HeaderRead) return A.HeaderRead;
  if (A.HeaderRead) {
    const auto KeyA = std::make_tuple(A.SeriesNumber, A.InstanceNumber);
    const auto KeyB = std::make_tuple(B.SeriesNumber, B.InstanceNumber);
    if (KeyA != KeyB) return KeyA < KeyB;
    // A slice location that is not a number sorts as equal to every other.
    if (A.SliceLocation < B.SliceLocation) return true;
    if (B.SliceLocation < A.SliceLocation) return false;
  }
  // Ties, and pairs of unread headers, fall back to the natural order of the paths.
  return NameLess(A.Path, B.Path);
}

std::vector<std::string> FolderFiles(const std::string& Folder) {
  std::vector<std::string> Files;
  std::error_code Error;
  // An error opening or stepping through the folder ends the listing with what was found so far;
  // nothing is thrown.
  std::filesystem::directory_iterator It(Folder, Error), End;
  for (; !Error && It != End; It.increment(Error)) {
    std::error_code Ignored;
    // Only regular files are listed; subfolders are not entered.
    if (It->is_regular_file(Ignored)) Files.push_back(It->path().string());
  }
  std::sort(Files.begin(), Files.end(), NameLess);
  return Files;
}

std::vector<std::string> FolderFilesBelow(const std::string& Folder, int MaxDepth,
                                          std::size_t MaxFiles, bool* Truncated) {
  if (Truncated) *Truncated = false;
  std::vector<std::string> Files;
  // Holds the canonical paths of folders already entered. A link back to one of them is skipped,
  // which also breaks cycles.
  std::set<std::filesystem::path> Entered;
  // Depth first, each folder's own files before its subfolders', all in name order; an
  // explicit stack, so no depth of folders reaches the C++ stack.
  std::vector<std::pair<std::filesystem::path, int>> Pending{{Folder, 0}};
  while (!Pending.empty()) {
    auto [Path, Depth] = std::move(Pending.back());
    Pending.pop_back();
    std::error_code Error;
    const std::filesystem::path Real = std::filesystem::canonical(Path, Error);
    // A folder whose canonical path cannot be found is skipped.
    if (Error || !Entered.insert(Real).second) continue;
    std::vector<std::string> Here, Below;
    std::filesystem::directory_iterator It(Path, Error), End;
    for (; !Error && It != End; It.increment(Error)) {
      std::error_code Ignored;
      if (It->is_regular_file(Ignored))
        Here.push_back(It->path().string());
      else if (It->is_directory(Ignored) && Depth < MaxDepth)
        Below.push_back(It->path().string());
    }
    std::sort(Here.begin(), Here.end(), NameLess);
    for (std::string& F : Here) {
      // The cap is checked before each file is added, so Files never exceeds MaxFiles. Truncated
      // is set only when a file was actually left out.
      if (Files.size() >= MaxFiles) {
        if (Truncated) *Truncated = true;
        return Files;
      }
      Files.push_back(std::move(F));
    }
    // Pushed last first, so the first in name order is entered next.
    std::sort(Below.begin(), Below.end(), NameLess);
    for (auto D = Below.rbegin(); D != Below.rend(); ++D) Pending.emplace_back(*D, Depth + 1);
  }
  return Files;
}

std::vector<std::string> ReadingOrder(std::vector<TSeriesEntry> Entries) {
  // A stable sort keeps equal entries in their input order.
  std::stable_sort(Entries.begin(), Entries.end(), SeriesLess);
  std::vector<std::string> Paths;
  Paths.reserve(Entries.size());
  for (TSeriesEntry& E : Entries) Paths.push_back(std::move(E.Path));
  return Paths;
}

std::vector<std::string> SeriesByName(const std::vector<std::string>& Opened) {
  std::vector<std::string> Paths;
  std::set<std::string> Seen;
  auto Add = [&](const std::string& Path) {
    // Paths are deduplicated by their lexically normal form, so "a/./b" and "a/b" count once;
    // links are not resolved.
    if (Seen.insert(std::filesystem::path(Path).lexically_normal().string()).second)
      Paths.push_back(Path);
  };
  for (const std::string& Path : Opened) {
    std::error_code Error;
    if (std::filesystem::is_directory(Path, Error))
      for (const std::string& File : FolderFiles(Path)) Add(File);
    else
      Add(Path);
  }
  std::stable_sort(Paths.begin(), Paths.end(), NameLess);
  return Paths;
}

std::vector<std::string> OrderSeries(const std::vector<std::string>& Opened,
                                     const std::atomic<bool>* Stop) {
  // A null Stop never stops the scan.
  auto Stopped = [Stop] { return Stop && Stop->load(std::memory_order_relaxed); };
  std::vector<TSeriesEntry> Entries;
  std::set<std::string> Seen;
  auto Add = [&](const std::string& Path, bool Named) {
    // Once stopped, the remaining files are skipped without being read, and what was gathered is
    // still ordered and returned.
    if (Stopped() || !Seen.insert(std::filesystem::path(Path).lexically_normal().string()).second)
      return;
    TSeriesEntry Entry;
    const THeaderKind Kind = ReadSeriesHeader(Path, Entry);
    // A file named on its own is always kept. A file found in a folder is kept only when it has a
    // picture or is DICOM that cannot be read.
    if (Named || Kind == THeaderKind::Picture || Kind == THeaderKind::Unreadable)
      Entries.push_back(std::move(Entry));
  };
  for (const std::string& Path : Opened) {
    std::error_code Error;
    if (std::filesystem::is_directory(Path, Error))
      for (const std::string& File : FolderFiles(Path)) Add(File, false);
    else
      Add(Path, true);
  }
  return ReadingOrder(std::move(Entries));
}

int SeriesStep(int Index, int Step, int Count, bool Wrap) {
  // -1 when there is nothing to step through.
  if (Count <= 0) return -1;
  // The sum is taken in 64 bits, so Index + Step cannot overflow an int.
  const std::int64_t Wanted = std::int64_t{Index} + Step;
  // The double modulo also wraps negative steps: Index 0, Step -1 and Count 5 give ((-1 % 5) + 5)
  // % 5 = 4.
  if (Wrap) return static_cast<int>(((Wanted % Count) + Count) % Count);
  // Without wrap the step stops at the ends: Index 3, Step 5 and Count 5 give 4.
  return static_cast<int>(std::clamp<std::int64_t>(Wanted, 0, Count - 1));
}

TSeriesScanner::TSeriesScanner(TDone Done)
    : FDone(std::move(Done)), FWorker([this](TRequest& Request) { Run(Request); }) {}

TSeriesScanner::~TSeriesScanner() = default;

void TSeriesScanner::Start(unsigned Generation, std::vector<std::string> Opened,
                           bool NameOrderFirst) {
  FWorker.Start(TRequest{Generation, std::move(Opened), NameOrderFirst});
}

void TSeriesScanner::Cancel() { FWorker.Cancel(); }

void TSeriesScanner::Run(TRequest& Request) {
  auto Deliver = [&](std::vector<std::string> Files, bool Ordered) {
    // The result goes out through the worker's Deliver with the request's generation. Ordered
    // tells the name-only list from the header-sorted one.
    FWorker.Deliver([&] {
      if (FDone) FDone(Request.Generation, std::move(Files), Ordered);
    });
  };
  // The name order is a quick list made without reading any header; the header order follows as a
  // second delivery.
  if (Request.NameOrderFirst) Deliver(SeriesByName(Request.Opened), false);
  // OrderSeries gets the worker's stop flag and skips the remaining files once it is set.
  Deliver(OrderSeries(Request.Opened, FWorker.Stop()), true);
}
