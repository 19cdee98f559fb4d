// Attribute extraction: typed fields from the element list, in a fixed step order so that a
// failing step leaves it and every later field as they were.
#include <algorithm>
#include <cmath>

#include "decoder/ByteOrder.h"
#include "decoder/DICOMDecoder.h"
#include "decoder/PixelKernels.h"

namespace {

// The text up to its first zero byte, without blanks at either end.
std::string Trimmed(const std::string& Text) {
  std::string T = Text.substr(0, Text.find('\0'));
  std::size_t First = T.find_first_not_of(' ');
  if (First == std::string::npos) return {};
  return T.substr(First, T.find_last_not_of(' ') - First + 1);
}

[[noreturn]] void IntegerError(const std::string& Text) {
  throw EConvertError("'" + Text + "' is not a valid integer value");
}

// An integer string such as IS: blanks around it are padding, an empty value means absent.
std::int32_t IntegerValue(const std::string& Text) {
  std::string T = Trimmed(Text);
  if (T.empty()) return 0;
  try {
    return TextToInteger(T);
  } catch (const EConvertError&) {
    IntegerError(Text);
  }
}

// A decimal string (DS) stored in an integer field: rounded to the nearest double once, then
// truncated toward zero; it must fit 32 bits. Every failure is the integer conversion's.
std::int32_t TruncatedDecimalValue(const std::string& Text) {
  if (Trimmed(Text).empty()) return 0;
  double Value;
  try {
    Value = TextToDouble(Text);
  } catch (const std::exception&) {
    IntegerError(Text);
  }
  if (!(Value > -2147483649.0 && Value < 2147483648.0)) IntegerError(Text);
  return static_cast<std::int32_t>(Value);
}

// A decimal string stored in a single field; an empty value means absent.
float SingleValue(const std::string& Text, float Absent) {
  if (Trimmed(Text).empty()) return Absent;
  return TextToSingle(Text);
}

// The tags ExtractAttributes reads, sorted, and the first element of each found in one pass
// over the list: a search per attribute would walk a long list some forty times.
constexpr std::uint32_t AttributeTags[] = {
    0x00080020u, 0x00080030u, 0x00080060u, 0x00080080u, 0x00100010u, 0x00100020u, 0x00100040u,
    0x00180050u, 0x00180088u, 0x00181050u, 0x00181060u, 0x00181090u, 0x00181149u, 0x00186018u,
    0x0018601Au, 0x0018601Cu, 0x0018601Eu, 0x00200011u, 0x00200013u, 0x00200032u, 0x00201000u,
    0x00201041u, 0x00280002u, 0x00280004u, 0x00280006u, 0x00280008u, 0x00280010u, 0x00280011u,
    0x00280030u, 0x00280100u, 0x00280101u, 0x00280102u, 0x00280103u, 0x00280106u, 0x00280107u,
    0x00281050u, 0x00281051u, 0x00281052u, 0x00281053u, 0x00281054u, 0x00281055u, 0x00540081u,
    0x00540101u, 0x00541330u, 0x300A00C8u, 0x7FE00010u,
};
static_assert(std::is_sorted(std::begin(AttributeTags), std::end(AttributeTags)));

class TFirstValues {
 public:
  explicit TFirstValues(const TDICOMDecoder& Decoder) : FDecoder(Decoder) {
    for (const TDICOMElement& E : Decoder.Elements) {
      if (E.Group & 1) continue;  // private groups hold none of them
      const int I = Index(E.Group, E.Element);
      if (I >= 0 && !FValues[I]) FValues[I] = &E.Value;
    }
  }
  // The value of the first element with this tag, or nullptr when there is none.
  const std::vector<std::uint8_t>* operator()(std::uint16_t Group, std::uint16_t Element) const {
    const int I = Index(Group, Element);
    return I >= 0 ? FValues[I] : FDecoder.GetElementValue(Group, Element);
  }

 private:
  static int Index(std::uint16_t Group, std::uint16_t Element) {
    const std::uint32_t Key = std::uint32_t{Group} << 16 | Element;
    const auto* Found = std::lower_bound(std::begin(AttributeTags), std::end(AttributeTags), Key);
    return Found != std::end(AttributeTags) && *Found == Key
               ? static_cast<int>(Found - std::begin(AttributeTags))
               : -1;
  }
  const TDICOMDecoder& FDecoder;
  std::array<const std::vector<std::uint8_t>*, std::size(AttributeTags)> FValues{};
};

}  // namespace

void TDICOMDecoder::ExtractPalette() {
  FPalette = {};
  FPaletteProblem.clear();
  if (FPixelLayout.PhotometricInterpretation != "PALETTE COLOR") return;
  TPaletteChannel* Channels[] = {&FPalette.Red, &FPalette.Green, &FPalette.Blue};
  const char* Names[] = {"red", "green", "blue"};
  for (std::uint16_t C = 0; C < 3; ++C) {
    const TPaletteValues Values{GetElementValue(0x0028, 0x1101 + C),
                                GetElementValue(0x0028, 0x1201 + C),
                                GetElementValue(0x0028, 0x1221 + C)};
    std::string Problem;
    if (!BuildPaletteChannel(Values, IsLittleEndian(), FPixelLayout.PixelRepresentation == 1,
                             *Channels[C], Problem)) {
      FPalette = {};
      FPaletteProblem = std::string("the ") + Names[C] + " palette: " + Problem;
      return;
    }
  }
}

void TDICOMDecoder::ExtractAttributes() {
  const TFirstValues Find(*this);
  // The layout's own tags first: they never fail, so a failing step below leaves a layout that
  // belongs to this file. A value too short to hold its number reads as absent.
  auto Word16 = [&](std::uint16_t G, std::uint16_t E) {
    const std::vector<std::uint8_t>* V = Find(G, E);
    return V && V->size() >= 2 ? std::int32_t{Word(V->data(), IsLittleEndian())} : 0;
  };
  const std::vector<std::uint8_t>* Photometric = Find(0x0028, 0x0004);
  FPixelLayout.PhotometricInterpretation = Trimmed(ValueText(Photometric));
  FPixelLayout.PixelRepresentation = Word16(0x0028, 0x0103);
  FPixelLayout.PlanarConfiguration = Word16(0x0028, 0x0006);
  FPixelLayout.PixelVR.clear();
  const TDICOMElement* PixelRecord = nullptr;
  if (const std::vector<std::uint8_t>* Pixels = Find(0x7FE0, 0x0010))
    for (const TDICOMElement& E : Elements)
      if (&E.Value == Pixels) {
        FPixelLayout.PixelVR.assign(E.VR.begin(), E.VR.end());
        PixelRecord = &E;
      }
  ExtractPalette();

  auto US = [&](std::uint16_t G, std::uint16_t E) { return TextToInteger(USText(Find(G, E))); };
  auto IS = [&](std::uint16_t G, std::uint16_t E) {
    return IntegerValue(FirstValueText(Find(G, E)));
  };
  auto DS = [&](std::uint16_t G, std::uint16_t E, float Absent = 0.0f) {
    return SingleValue(FirstValueText(Find(G, E)), Absent);
  };
  // Window values are kept as 16-bit numbers.
  auto Window = [&](std::uint16_t G, std::uint16_t E) {
    return static_cast<double>(
        static_cast<std::int16_t>(TruncatedDecimalValue(FirstValueText(Find(G, E)))));
  };
  // Region bounds are UL: a 4-byte number in the file's byte order.
  auto Region = [&](std::uint16_t G, std::uint16_t E) {
    const std::vector<std::uint8_t>* V = Find(G, E);
    if (!V || V->size() != 4) return IS(G, E);
    return DWord(V->data(), IsLittleEndian());
  };

  const std::vector<std::uint8_t>* Pixels = Find(0x7FE0, 0x0010);
  PixelData = Pixels ? std::span<const std::uint8_t>(*Pixels) : std::span<const std::uint8_t>();
  // Native pixel data left in the file (PixelDataInFile) is read from there, frame by frame.
  FPixelInFile = {};
  if (const TElementOrigin* Origin = PixelRecord ? InFileOrigin(*PixelRecord) : nullptr;
      Origin && PixelRecord->Length != -1)
    FPixelInFile = {Origin->ValueOffset, Origin->LengthInFile};
  BitsAllocated = static_cast<std::uint8_t>(US(0x0028, 0x0100));
  BitsStored = static_cast<std::uint8_t>(US(0x0028, 0x0101));
  HighBit = static_cast<std::uint8_t>(US(0x0028, 0x0102));
  if (HighBit == 0 && BitsAllocated == BitsStored && BitsAllocated > 1)
    HighBit = static_cast<std::uint8_t>(BitsAllocated - 1);
  Columns = US(0x0028, 0x0011);
  Rows = US(0x0028, 0x0010);
  WindowCenter = Window(0x0028, 0x1050);
  WindowWidth = Window(0x0028, 0x1051);
  RescaleIntercept = DS(0x0028, 0x1052);
  RescaleSlope = DS(0x0028, 0x1053, 1.0f);
  if (RescaleSlope == 0) RescaleSlope = 1.0f;
  PixelSpacing = SingleValue(SplitValue(FirstValueText(Find(0x0028, 0x0030)), 0), 1.0f);
  if (PixelSpacing == 0) PixelSpacing = 1.0f;
  PatientName = ValueText(Find(0x0010, 0x0010));
  PatientID = ValueText(Find(0x0010, 0x0020));
  PatientSex = ValueText(Find(0x0010, 0x0040));
  StudyDate = ValueText(Find(0x0008, 0x0020));
  InstitutionName = ValueText(Find(0x0008, 0x0080));
  StudyTime = ValueText(Find(0x0008, 0x0030));
  SamplesPerPixel = US(0x0028, 0x0002);
  MinPixel = US(0x0028, 0x0106);
  MaxPixel = US(0x0028, 0x0107);
  if (WindowCenter == 0 && WindowWidth == 0) {
    const std::int32_t D = MaxPixel - MinPixel;
    WindowCenter = D / 2;
    WindowWidth = D;
  }
  FieldOfViewDimensions = FirstValueText(Find(0x0018, 0x1149));
  SpatialResolution = TruncatedDecimalValue(FirstValueText(Find(0x0018, 0x1050)));
  RegionMinX0 = Region(0x0018, 0x6018);
  RegionMinY0 = Region(0x0018, 0x601A);
  RegionMaxX1 = Region(0x0018, 0x601C);
  RegionMaxY1 = Region(0x0018, 0x601E);
  TriggerTime = FirstValueText(Find(0x0018, 0x1060));
  ImageNumber = IS(0x0020, 0x0013);
  SeriesNumber = IS(0x0020, 0x0011);
  SeriesInStudy = IS(0x0020, 0x1000);
  NumberOfFrames = IS(0x0028, 0x0008);
  ImageIndex = US(0x0054, 0x1330);
  ImagePosition = DS(0x0020, 0x0032);
  CardiacNumberOfImages = IS(0x0018, 0x1090);
  SpacingBetweenSlices = DS(0x0018, 0x0088);
  SliceLocation = DS(0x0020, 0x1041);
  NumberOfSlices = US(0x0054, 0x0081);
  NumberOfTimeSlices = US(0x0054, 0x0101);
  SliceThickness = DS(0x0018, 0x0050);
  ReferenceImageNumber = IS(0x300A, 0x00C8);

  RefreshPixelLayout();
  // Never fails: a value that is not a number reads as absent.
  FPictureFacts =
      ReadPictureFacts(DrawnKind(FPixelLayout), FPixelLayout.PhotometricInterpretation,
                       [&Find](std::uint16_t G, std::uint16_t E) { return Find(G, E); });
  // What the picture cannot show, told once a file is read; a file without a picture has none.
  if (ShowMessage && HasPixels() && Rows != 0 && Columns != 0 && BitsAllocated != 0) {
    if (FPixelLayout.Kind() == TPictureKind::Unsupported)
      ShowMessage("The picture cannot be shown: " + FPixelLayout.UnsupportedReason() +
                  " is not supported");
    else if (FPixelLayout.Kind() == TPictureKind::Palette && FPalette.Empty())
      ShowMessage("The palette cannot be used (" + FPaletteProblem +
                  "): the picture is shown in grey");
  }

  // The matrix holds the first Rows x Columns bytes of the pixel data, 0 where it has none.
  const std::int64_t R = std::max(Rows, 0), C = std::max(Columns, 0);
  Limits.Check(R * C, R * C + R * static_cast<std::int64_t>(sizeof(std::vector<std::uint8_t>)));
  // Pixel data left in the file makes no matrix (see PixelMatrix).
  const std::size_t Items = FPixelItems.First;
  if (FPixelInFile.Length > 0 ||
      (FPixelItems.Count > 0 && Items < FOrigins.size() && FOrigins[Items].LengthInFile >= 0)) {
    std::vector<std::vector<std::uint8_t>>().swap(PixelMatrix);
    return;
  }
  const std::int64_t Size = std::ssize(PixelData);
  auto Source = [&](std::int64_t Row) {
    const std::int64_t K = Row * C;
    return std::pair(PixelData.data() + std::min(K, Size),
                     std::clamp<std::int64_t>(Size - K, 0, C));
  };
  // A matrix of the same shape (the next image of a series) is rewritten in place: nothing to
  // allocate, nothing that can fail half way. Nothing here reads a large matrix back, so its
  // rows are written around the cache.
  if (std::ssize(PixelMatrix) == R &&
      std::all_of(PixelMatrix.begin(), PixelMatrix.end(),
                  [C](const std::vector<std::uint8_t>& Row) { return std::ssize(Row) == C; })) {
    const bool AroundCache = R * C >= DICOMPixels::LargeOutput;
    for (std::int64_t Row = 0; Row < R; ++Row) {
      const auto [From, Have] = Source(Row);
      std::uint8_t* To = PixelMatrix[static_cast<std::size_t>(Row)].data();
      DICOMPixels::Copy(From, Have, To, AroundCache);
      std::fill(To + Have, To + C, std::uint8_t{0});
    }
    if (AroundCache) DICOMPixels::FinishAroundCache();
    return;
  }
  // Each row is copied from the pixel data, and only the cells without a byte are zeroed.
  std::vector<std::vector<std::uint8_t>> Matrix(static_cast<std::size_t>(R));
  for (std::int64_t Row = 0; Row < R; ++Row) {
    const auto [From, Have] = Source(Row);
    std::vector<std::uint8_t>& Cells = Matrix[static_cast<std::size_t>(Row)];
    Cells.reserve(static_cast<std::size_t>(C));
    Cells.assign(From, From + Have);
    Cells.resize(static_cast<std::size_t>(C));
  }
  PixelMatrix = std::move(Matrix);
}
