#include "decoder/DICOMDir.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "decoder/ByteOrder.h"
#include "decoder/DICOMDecoder.h"

namespace {

// Deepest chain of lower-level offsets followed: patient, study, series and image records need
// four; anything deeper is a fault of the file.
constexpr int MaxDirDepth = 8;
// Entries read from one folder when matching names.
constexpr std::size_t MaxListing = 1 << 20;

std::string Trimmed(std::span<const std::uint8_t> Value) {
  std::size_t End = Value.size();
  while (End > 0 && (Value[End - 1] == ' ' || Value[End - 1] == 0)) --End;
  return {Value.begin(), Value.begin() + static_cast<std::ptrdiff_t>(End)};
}

std::string TrimmedBoth(std::span<const std::uint8_t> Value) {
  std::string S = Trimmed(Value);
  std::size_t Start = 0;
  while (Start < S.size() && S[Start] == ' ') ++Start;
  return S.substr(Start);
}

// An IS value: blanks, an optional sign and decimal digits that fit 32 bits; else 0.
std::int32_t IntegerString(std::span<const std::uint8_t> Value) {
  const std::string S = TrimmedBoth(Value);
  std::size_t I = 0;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';
  if (I == S.size()) return 0;
  std::int64_t N = 0;
  for (; I < S.size(); ++I) {
    if (S[I] < '0' || S[I] > '9') return 0;
    N = N * 10 + (S[I] - '0');
    if (N > std::int64_t{INT32_MAX} + 1) return 0;
  }
  if (Negative) N = -N;
  if (N < INT32_MIN || N > INT32_MAX) return 0;
  return static_cast<std::int32_t>(N);
}

enum class TKind : std::uint8_t { Patient, Study, Series, Image, Other };

// Leaves the viewer can show: images, and dose grids (drawn as grey pictures). Reports,
// presentation states, plans, structure sets, waveforms and the rest name no picture.
TKind KindOf(const std::string& RecordType) {
  if (RecordType == "PATIENT") return TKind::Patient;
  if (RecordType == "STUDY") return TKind::Study;
  if (RecordType == "SERIES") return TKind::Series;
  if (RecordType == "IMAGE" || RecordType == "RT DOSE") return TKind::Image;
  return TKind::Other;
}

// One directory record, read once from its item.
struct TRecord {
  std::int64_t HeaderOffset = 0;  // where its item header starts: the offset that names it
  std::uint32_t Next = 0;         // (0004,1400); 0: the last of its chain
  std::uint32_t Lower = 0;        // (0004,1420); 0: nothing below
  bool Active = true;             // (0004,1410) is not 0x0000
  TKind Kind = TKind::Other;
  std::string Type;
  std::string CharacterSet;
  // The values the tree keeps, by tag.
  std::map<std::uint32_t, std::span<const std::uint8_t>> Values;

  std::string Text(std::uint16_t Group, std::uint16_t Element) const {
    const auto It = Values.find(std::uint32_t{Group} << 16 | Element);
    return It == Values.end() ? std::string() : Trimmed(It->second);
  }
  std::int32_t Integer(std::uint16_t Group, std::uint16_t Element) const {
    const auto It = Values.find(std::uint32_t{Group} << 16 | Element);
    return It == Values.end() ? 0 : IntegerString(It->second);
  }
};

constexpr std::uint32_t Key(std::uint16_t Group, std::uint16_t Element) {
  return std::uint32_t{Group} << 16 | Element;
}

constexpr std::uint32_t KeptTags[] = {Key(0x0004, 0x1500), Key(0x0004, 0x1510), Key(0x0004, 0x1511),
                                      Key(0x0004, 0x1512), Key(0x0008, 0x0020), Key(0x0008, 0x0030),
                                      Key(0x0008, 0x0050), Key(0x0008, 0x0060), Key(0x0008, 0x1030),
                                      Key(0x0008, 0x103E), Key(0x0010, 0x0010), Key(0x0010, 0x0020),
                                      Key(0x0020, 0x000D), Key(0x0020, 0x000E), Key(0x0020, 0x0010),
                                      Key(0x0020, 0x0011), Key(0x0020, 0x0013)};

// An offset (UL): present when its value holds four bytes.
std::optional<std::uint32_t> OffsetValue(const TItemElement* E, bool Little) {
  if (!E || E->Value.size() < 4) return std::nullopt;
  return static_cast<std::uint32_t>(DWord(E->Value.data(), Little));
}

// The values \ separates, each without its padding.
std::vector<std::string> FileIDComponents(std::span<const std::uint8_t> Value) {
  std::vector<std::string> Parts;
  const std::string S = Trimmed(Value);
  if (S.empty()) return Parts;
  std::size_t Start = 0;
  for (;;) {
    const std::size_t End = S.find('\\', Start);
    const std::string Part = S.substr(Start, End == std::string::npos ? End : End - Start);
    Parts.push_back(TrimmedBoth({reinterpret_cast<const std::uint8_t*>(Part.data()), Part.size()}));
    if (End == std::string::npos) break;
    Start = End + 1;
  }
  return Parts;
}

// Where a record's lower-level records go: indices into the tree, -1 for a level not yet there.
struct TContext {
  int Patient = -1, Study = -1, Series = -1;
};

class TTreeBuilder {
 public:
  explicit TTreeBuilder(TDICOMDir& Dir) : FDir(Dir) {}

  // Adds R below Parent. A study without a patient above it (or a series without a study, an
  // image without a series) goes under an empty one made for it and kept in Parent, so its
  // siblings join it. Returns where R's own lower-level records go, or nothing for a record of
  // another kind (skipped, with everything below it).
  std::optional<TContext> Attach(const TRecord& R, TContext& Parent) {
    switch (R.Kind) {
      case TKind::Patient:
        return TContext{NewPatient(&R), -1, -1};
      case TKind::Study:
        EnsurePatient(Parent);
        return TContext{Parent.Patient, NewStudy(Parent, &R), -1};
      case TKind::Series:
        EnsureStudy(Parent);
        return TContext{Parent.Patient, Parent.Study, NewSeries(Parent, &R)};
      case TKind::Image:
        EnsureSeries(Parent);
        AddImage(Parent, R);
        return Parent;
      case TKind::Other:
        break;
    }
    ++FDir.SkippedRecords;
    return std::nullopt;
  }

 private:
  int NewPatient(const TRecord* R) {
    TDirPatient P;
    P.CharacterSet = R ? R->CharacterSet : FDir.CharacterSet;
    if (R) {
      P.PatientName = R->Text(0x0010, 0x0010);
      P.PatientID = R->Text(0x0010, 0x0020);
    }
    FDir.Patients.push_back(std::move(P));
    return static_cast<int>(FDir.Patients.size()) - 1;
  }
  int NewStudy(const TContext& C, const TRecord* R) {
    TDirStudy S;
    S.CharacterSet = R ? R->CharacterSet : FDir.CharacterSet;
    if (R) {
      S.StudyDate = R->Text(0x0008, 0x0020);
      S.StudyTime = R->Text(0x0008, 0x0030);
      S.AccessionNumber = R->Text(0x0008, 0x0050);
      S.StudyDescription = R->Text(0x0008, 0x1030);
      S.StudyInstanceUID = R->Text(0x0020, 0x000D);
      S.StudyID = R->Text(0x0020, 0x0010);
    }
    auto& Studies = FDir.Patients[static_cast<std::size_t>(C.Patient)].Studies;
    Studies.push_back(std::move(S));
    return static_cast<int>(Studies.size()) - 1;
  }
  int NewSeries(const TContext& C, const TRecord* R) {
    TDirSeries S;
    S.CharacterSet = R ? R->CharacterSet : FDir.CharacterSet;
    if (R) {
      S.Modality = R->Text(0x0008, 0x0060);
      S.SeriesDescription = R->Text(0x0008, 0x103E);
      S.SeriesInstanceUID = R->Text(0x0020, 0x000E);
      S.SeriesNumber = R->Integer(0x0020, 0x0011);
    }
    auto& Series = Study(C).Series;
    Series.push_back(std::move(S));
    return static_cast<int>(Series.size()) - 1;
  }
  void AddImage(const TContext& C, const TRecord& R) {
    TDirImage I;
    I.CharacterSet = R.CharacterSet;
    I.RecordType = R.Type;
    if (const auto It = R.Values.find(Key(0x0004, 0x1500)); It != R.Values.end())
      I.FileID = FileIDComponents(It->second);
    I.InstanceNumber = R.Integer(0x0020, 0x0013);
    I.SOPClassUID = R.Text(0x0004, 0x1510);
    I.SOPInstanceUID = R.Text(0x0004, 0x1511);
    I.TransferSyntaxUID = R.Text(0x0004, 0x1512);
    Study(C).Series[static_cast<std::size_t>(C.Series)].Images.push_back(std::move(I));
  }
  TDirStudy& Study(const TContext& C) {
    return FDir.Patients[static_cast<std::size_t>(C.Patient)]
        .Studies[static_cast<std::size_t>(C.Study)];
  }
  void EnsurePatient(TContext& C) {
    if (C.Patient < 0) C = {NewPatient(nullptr), -1, -1};
  }
  void EnsureStudy(TContext& C) {
    EnsurePatient(C);
    if (C.Study < 0) C = {C.Patient, NewStudy(C, nullptr), -1};
  }
  void EnsureSeries(TContext& C) {
    EnsureStudy(C);
    if (C.Series < 0) C.Series = NewSeries(C, nullptr);
  }

  TDICOMDir& FDir;
};

// The records and the offsets naming them.
class TRecords {
 public:
  std::vector<TRecord> List;  // in file order, so by increasing HeaderOffset

  // The record whose item header starts at Offset, or -1.
  int At(std::int64_t Offset) const {
    const auto It =
        std::lower_bound(List.begin(), List.end(), Offset,
                         [](const TRecord& R, std::int64_t O) { return R.HeaderOffset < O; });
    if (It == List.end() || It->HeaderOffset != Offset) return -1;
    return static_cast<int>(It - List.begin());
  }
};

// Follows the chain starting at Offset (each record's next offset) under Parent, and below each
// record its lower-level chain. A record is entered once: an offset leading to one already
// entered (a loop, or two branches claiming one record), to no record, or deeper than
// MaxDirDepth ends its chain there.
void Walk(const TRecords& Records, std::vector<bool>& Entered, TTreeBuilder& Builder,
          TDICOMDir& Dir, std::uint32_t Offset, TContext Parent, int Depth) {
  while (Offset != 0) {
    const int Index = Records.At(Offset);
    if (Index < 0 || Entered[static_cast<std::size_t>(Index)] || Depth >= MaxDirDepth) {
      ++Dir.BrokenOffsets;
      return;
    }
    Entered[static_cast<std::size_t>(Index)] = true;
    const TRecord& R = Records.List[static_cast<std::size_t>(Index)];
    if (!R.Active) {
      ++Dir.SkippedRecords;
    } else if (const std::optional<TContext> Below = Builder.Attach(R, Parent);
               Below && R.Kind != TKind::Image && R.Lower != 0) {
      Walk(Records, Entered, Builder, Dir, R.Lower, *Below, Depth + 1);
    }
    Offset = R.Next;
  }
}

// The records in file order, each under the last record of the level above it: the order
// writers use (a patient, its first study, that study's first series and its images, ...).
void ByRecordOrder(const TRecords& Records, TTreeBuilder& Builder, TDICOMDir& Dir) {
  TContext Current;
  for (const TRecord& R : Records.List) {
    if (!R.Active) {
      ++Dir.SkippedRecords;
      continue;
    }
    TContext Parent;
    switch (R.Kind) {
      case TKind::Patient:
        break;
      case TKind::Study:
        Parent = {Current.Patient, -1, -1};
        break;
      case TKind::Series:
        Parent = {Current.Patient, Current.Study, -1};
        break;
      case TKind::Image:
      case TKind::Other:
        Builder.Attach(R, Current);
        continue;
    }
    if (const std::optional<TContext> Below = Builder.Attach(R, Parent)) Current = *Below;
  }
}

}  // namespace

std::size_t TDICOMDir::ImageCount() const {
  std::size_t Count = 0;
  for (const TDirPatient& P : Patients)
    for (const TDirStudy& S : P.Studies)
      for (const TDirSeries& Se : S.Series) Count += Se.Images.size();
  return Count;
}

TDICOMDir ReadDICOMDir(const TDICOMDecoder& Decoder) {
  TDICOMDir Dir;
  auto TopText = [&Decoder](std::uint16_t Group, std::uint16_t Element) {
    const std::vector<std::uint8_t>* V = Decoder.GetElementValue(Group, Element);
    return V ? Trimmed(*V) : std::string();
  };
  Dir.FileSetID = TopText(0x0004, 0x1130);
  Dir.CharacterSet = TopText(0x0008, 0x0005);

  TRecords Records;
  for (const int Index : Decoder.SequenceItems(0x0004, 0x1220)) {
    const TElementOrigin& Origin = Decoder.ElementOrigin(Index);
    // The offsets name the item's header, 8 bytes before its value.
    if (Origin.ValueOffset < 8) continue;
    const TItemDataSet Item = Decoder.ItemDataSet(Index);
    TRecord R;
    R.HeaderOffset = Origin.ValueOffset - 8;
    const bool Little = Origin.Style.Little;
    R.Next = OffsetValue(Item.Find(0x0004, 0x1400), Little).value_or(0);
    R.Lower = OffsetValue(Item.Find(0x0004, 0x1420), Little).value_or(0);
    if (const TItemElement* InUse = Item.Find(0x0004, 0x1410); InUse && InUse->Value.size() >= 2)
      R.Active = Word(InUse->Value.data(), Little) != 0;
    if (const TItemElement* Type = Item.Find(0x0004, 0x1430)) R.Type = TrimmedBoth(Type->Value);
    R.Kind = KindOf(R.Type);
    const TItemElement* Set = Item.Find(0x0008, 0x0005);
    R.CharacterSet = Set ? Trimmed(Set->Value) : Dir.CharacterSet;
    // The item's data set lives in the decoder's element list, which outlives this function;
    // the spans kept point there.
    for (const TItemElement& E : Item.Elements)
      if (std::find(std::begin(KeptTags), std::end(KeptTags), Key(E.Group, E.Element)) !=
          std::end(KeptTags))
        R.Values.emplace(Key(E.Group, E.Element), E.Value);
    Records.List.push_back(std::move(R));
  }
  // Items are listed in file order; sorting is only a guard for the binary search.
  std::stable_sort(
      Records.List.begin(), Records.List.end(),
      [](const TRecord& A, const TRecord& B) { return A.HeaderOffset < B.HeaderOffset; });
  Dir.RecordCount = static_cast<int>(Records.List.size());
  if (Records.List.empty()) return Dir;

  // Following the offsets is the reading the format means (records may be written in any
  // order). When the root's offset is absent, or the offsets lead to no image at all (every
  // one broken, or all pointing elsewhere), the records' file order is the next best guide:
  // writers put each record's lower-level records right after it.
  std::optional<std::uint32_t> Root;
  if (const int First = Decoder.FindElement(0x0004, 0x1200); First >= 0) {
    const std::vector<std::uint8_t>& V = Decoder.Elements[static_cast<std::size_t>(First)].Value;
    if (V.size() >= 4)
      Root = static_cast<std::uint32_t>(DWord(V.data(), Decoder.ElementOrigin(First).Style.Little));
  }
  if (Root && *Root != 0) {
    std::vector<bool> Entered(Records.List.size(), false);
    TTreeBuilder Builder(Dir);
    Walk(Records, Entered, Builder, Dir, *Root, {}, 0);
    if (Dir.ImageCount() > 0) return Dir;
  }
  TDICOMDir ByOrder;
  ByOrder.FileSetID = std::move(Dir.FileSetID);
  ByOrder.CharacterSet = std::move(Dir.CharacterSet);
  ByOrder.RecordCount = Dir.RecordCount;
  ByOrder.BrokenOffsets = Dir.BrokenOffsets;
  ByOrder.Order = TDirOrder::RecordOrder;
  TTreeBuilder Builder(ByOrder);
  ByRecordOrder(Records, Builder, ByOrder);
  return ByOrder;
}

TDICOMDir ReadDICOMDirFile(const std::string& Path) {
  TDICOMDecoder Decoder;
  Decoder.Open(Path);
  if (Decoder.Decode() == dkNotDICOM) return {};
  TDICOMDir Dir = ReadDICOMDir(Decoder);
  ResolveDICOMDirFiles(Dir, std::filesystem::path(Path).parent_path().string());
  return Dir;
}

std::string FileIDKey(const std::string& Name) {
  std::string Key = Name;
  // "IM000001;1": the version an ISO 9660 file system shows.
  if (const std::size_t Semicolon = Key.rfind(';');
      Semicolon != std::string::npos && Semicolon + 1 < Key.size() &&
      std::all_of(Key.begin() + static_cast<std::ptrdiff_t>(Semicolon) + 1, Key.end(),
                  [](char C) { return C >= '0' && C <= '9'; }))
    Key.erase(Semicolon);
  // "IM000001." : a name without extension as ISO 9660 writes it.
  while (!Key.empty() && Key.back() == '.') Key.pop_back();
  for (char& C : Key)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Key;
}

bool IsDICOMDirName(const std::string& Path) {
  return FileIDKey(std::filesystem::path(Path).filename().string()) == "DICOMDIR";
}

const TFileIDResolver::TListing& TFileIDResolver::Listing(const std::string& Folder) {
  if (const auto It = FListings.find(Folder); It != FListings.end()) return It->second;
  TListing L;
  std::error_code Error;
  std::filesystem::directory_iterator It(Folder, Error), End;
  for (std::size_t Count = 0; !Error && It != End && Count < MaxListing;
       It.increment(Error), ++Count) {
    const std::string Name = It->path().filename().string();
    L.Exact.emplace(Name, Name);
    // Names alike but for case: the smallest wins, whatever order the folder lists them in.
    if (auto [At, Added] = L.Keyed.emplace(FileIDKey(Name), Name); !Added && Name < At->second)
      At->second = Name;
  }
  return FListings.emplace(Folder, std::move(L)).first->second;
}

std::string TFileIDResolver::Find(const std::vector<std::string>& FileID) {
  if (FileID.empty()) return {};
  std::filesystem::path Path(FFolder);
  for (const std::string& Part : FileID) {
    if (Part.empty() || Part == "." || Part == ".." || Part.find('/') != std::string::npos ||
        Part.find('\0') != std::string::npos)
      return {};
    const TListing& L = Listing(Path.string());
    std::string Name;
    if (const auto Exact = L.Exact.find(Part); Exact != L.Exact.end()) {
      Name = Exact->second;
    } else if (const auto Keyed = L.Keyed.find(FileIDKey(Part)); Keyed != L.Keyed.end()) {
      Name = Keyed->second;
    } else {
      return {};
    }
    Path /= Name;
  }
  std::error_code Error;
  return std::filesystem::is_regular_file(Path, Error) ? Path.string() : std::string();
}

void ResolveDICOMDirFiles(TDICOMDir& Dir, const std::string& Folder) {
  TFileIDResolver Resolver(Folder.empty() ? std::string(".") : Folder);
  for (TDirPatient& P : Dir.Patients)
    for (TDirStudy& S : P.Studies)
      for (TDirSeries& Se : S.Series)
        for (TDirImage& I : Se.Images) I.Path = Resolver.Find(I.FileID);
}

std::string FindDICOMDirIn(const std::string& Folder) {
  TFileIDResolver Resolver(Folder);
  return Resolver.Find({"DICOMDIR"});
}
