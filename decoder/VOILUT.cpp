/*
 * Turns a file's grey transformations into display bytes. ReadGreyTransforms gathers the rescale
 * and window pairs from the decoder's picture facts, the first Modality LUT Sequence item, up to
 * MaxVOILUTs VOI LUT items (each through ReadGreyLUT), the window function and the inversion. A
 * caller picks one VOI and gets a TGreyRendering from Rendering. GreyByte then runs it in a fixed
 * order: modality value from Apply, display value from VOIOutput, inversion, and finally clamping
 * to a byte.
 */
#include "decoder/VOILUT.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "decoder/DICOMDecoder.h"
#include "decoder/TextConvert.h"

namespace {

// Strips spaces and zero bytes from both ends; an all-blank text becomes empty.
std::string Trimmed(std::string Text) {
  const auto Blank = [](char C) { return C == ' ' || C == '\0'; };
  while (!Text.empty() && Blank(Text.back())) Text.pop_back();
  const auto Start = std::find_if_not(Text.begin(), Text.end(), Blank);
  Text.erase(Text.begin(), Start);
  return Text;
}

// A missing element reads as empty text, the same as an empty value.
std::string TextOf(const TItemElement* E) {
  return E ? Trimmed(std::string(E->Value.begin(), E->Value.end())) : std::string();
}

// The first value of a text element, trimmed; empty when the file does not have it.
std::string FirstValue(const TDICOMDecoder& D, std::uint16_t Group, std::uint16_t Element) {
  const std::vector<std::uint8_t>* V = D.GetElementValue(Group, Element);
  if (!V) return {};
  // Only the bytes before the first backslash are kept, since backslash separates multiple values.
  const std::string Text(V->begin(), std::find(V->begin(), V->end(), '\\'));
  return Trimmed(Text);
}

// Bytes must hold at least 2 * Index + 2 bytes; callers check sizes first. Example: bytes 34 12
// read little-endian give 0x1234.
std::uint16_t Word(std::span<const std::uint8_t> Bytes, std::size_t Index, bool Little) {
  const std::uint8_t A = Bytes[2 * Index], B = Bytes[2 * Index + 1];
  return static_cast<std::uint16_t>(Little ? A | (B << 8) : (A << 8) | B);
}

// Round half up: a modality value between two table inputs takes the nearer.
std::int64_t TableInput(double X) {
  // Clamping keeps floor and the cast inside the int64 range. Example: 2.5 gives 3 and -2.5 gives
  // -2.
  constexpr double Limit = 9.0e18;
  return static_cast<std::int64_t>(std::floor(std::clamp(X, -Limit, Limit) + 0.5));
}

}  // namespace

std::uint16_t TGreyLUT::Lookup(std::int64_t Input) const {
  if (Entries.empty()) return 0;
  const std::int64_t Last = std::ssize(Entries) - 1;
  // Compared before subtracting, so that no input overflows.
  if (Input <= FirstMapped) return Entries.front();
  // FirstMapped is an int32 and Last is at most 65535, so the sum cannot overflow. Example:
  // FirstMapped -100 with 3 entries maps -100, -99 and -98 or above to entries 0, 1 and 2.
  if (Input >= FirstMapped + Last) return Entries.back();
  return Entries[static_cast<std::size_t>(Input - FirstMapped)];
}

double TModalityTransform::Apply(std::int32_t Stored) const {
  // The LUT replaces the rescale entirely; its entry is returned without slope or intercept.
  if (LUT) return LUT->Lookup(Stored);
  return Stored * Slope + Intercept;
}

std::vector<TVOI> TGreyTransforms::VOIs() const {
  // Windows come first, so an index below Windows.size() names a window and anything above it
  // names a table.
  std::vector<TVOI> All = Windows;
  All.insert(All.end(), LUTs.begin(), LUTs.end());
  return All;
}

bool ReadGreyLUT(const TItemDataSet& Item, TElementStyle Style, bool InputSigned, TGreyLUT& LUT,
                 std::string& Problem) {
  // Cleared first, so a non-empty Problem after a true result can only mean the table was cut
  // short.
  Problem.clear();
  const TItemElement* Descriptor = Item.Find(0x0028, 0x3002);
  const TItemElement* Data = Item.Find(0x0028, 0x3006);
  // Six bytes are the three 16-bit descriptor words: entry count, first mapped input and bits per
  // entry.
  if (!Descriptor || Descriptor->Value.size() < 6) {
    Problem = "the LUT Descriptor does not hold three values";
    return false;
  }
  if (!Data || Data->Value.size() < 1) {
    Problem = "the LUT Data is empty";
    return false;
  }
  const std::span<const std::uint8_t> D = Descriptor->Value, V = Data->Value;
  const std::uint16_t Declared = Word(D, 0, Style.Little), First = Word(D, 1, Style.Little);
  const std::uint16_t Bits = Word(D, 2, Style.Little);
  const std::int64_t Entries = Declared == 0 ? 65536 : Declared;
  const bool Signed =
      (Descriptor->VR[0] == 'S' && Descriptor->VR[1] == 'S') || (InputSigned && First > 32767);
  TGreyLUT T;
  T.FirstMapped = Signed ? static_cast<std::int16_t>(First) : First;
  const std::int64_t Words = std::ssize(V) / 2;
  // Entries of up to 8 bits lie one to a word where the data has a word for each (as most
  // files write them), otherwise two to a word, the first in its low byte.
  const bool Packed = Bits <= 8 && Words < Entries;
  const std::int64_t Have = std::min(Entries, Packed ? std::ssize(V) : Words);
  if (Have == 0) {
    Problem = "the LUT Data holds no whole entry";
    return false;
  }
  T.Entries.resize(static_cast<std::size_t>(Have));
  for (std::int64_t K = 0; K < Have; ++K) {
    std::uint16_t E;
    if (Packed) {
      // Big-endian words hold their first byte second; the last entry of an odd count may lie
      // in a byte of its own.
      const std::int64_t At = Style.Little || (K ^ 1) >= std::ssize(V) ? K : K ^ 1;
      E = V[static_cast<std::size_t>(At)];
    } else {
      E = Word(V, static_cast<std::size_t>(K), Style.Little);
    }
    T.Entries[static_cast<std::size_t>(K)] = E;
  }
  // Have > 0 here, so max_element has an entry to dereference.
  const std::uint16_t Largest = *std::max_element(T.Entries.begin(), T.Entries.end());
  const int Needed = std::bit_width(Largest);
  // Example: Bits 8 with a largest entry of 1000 gives max(8, 10) = 10. A Bits value of 0 or above
  // 16 is ignored, leaving only the needed width, and that is raised to at least 8.
  T.EntryBits = std::clamp(Bits >= 1 && Bits <= 16 ? std::max<int>(Bits, Needed) : Needed, 8, 16);
  T.Explanation = TextOf(Item.Find(0x0028, 0x3003));
  if (Have < Entries)
    Problem = "the LUT Data holds " + std::to_string(Have) + " of the " + std::to_string(Entries) +
              " entries its descriptor declares";
  // LUT is assigned only on success; on failure the caller's table stays as it was.
  LUT = std::move(T);
  return true;
}

TVOIFunction VOIFunctionFromText(const std::string& Text) {
  const std::string T = Trimmed(Text);
  if (T == "SIGMOID") return TVOIFunction::Sigmoid;
  if (T == "LINEAR_EXACT") return TVOIFunction::LinearExact;
  return TVOIFunction::Linear;
}

const char* VOIFunctionName(TVOIFunction Function) {
  switch (Function) {
    case TVOIFunction::LinearExact:
      return "LINEAR_EXACT";
    case TVOIFunction::Sigmoid:
      return "SIGMOID";
    default:
      return "LINEAR";
  }
}

TGreyTransforms ReadGreyTransforms(const TDICOMDecoder& D) {
  TGreyTransforms G;
  const TPixelLayout& L = D.PixelLayout();
  const bool SignedPixels = L.PixelRepresentation == 1;

  // The rescale and the window pairs as the picture's facts read them.
  const TPictureFacts& Facts = D.PictureFacts();
  G.Rescaled = Facts.Rescaled;
  // Without a rescale the modality transform is the identity, whatever the facts hold.
  G.Modality.Slope = Facts.Rescaled ? Facts.Slope : 1.0;
  G.Modality.Intercept = Facts.Rescaled ? Facts.Intercept : 0.0;

  // Only the first Modality LUT Sequence item is used.
  const std::vector<int> ModalityItems = D.SequenceItems(0x0028, 0x3000);
  if (!ModalityItems.empty()) {
    const int Index = ModalityItems.front();
    const TItemDataSet Item = D.ItemDataSet(Index);
    TGreyLUT LUT;
    std::string Problem;
    if (ReadGreyLUT(Item, D.ElementOrigin(Index).Style, SignedPixels, LUT, Problem)) {
      // For a Modality LUT, the explanation is replaced by Modality LUT Type (0028,3004).
      LUT.Explanation = TextOf(Item.Find(0x0028, 0x3004));
      G.Modality.LUT = std::make_shared<const TGreyLUT>(std::move(LUT));
      G.ModalityLUT = true;
    }
    // Reported on success too, when the table was read but cut short.
    if (!Problem.empty()) G.Problems.push_back("Modality LUT: " + Problem);
  }

  G.Function = VOIFunctionFromText(FirstValue(D, 0x0028, 0x1056));

  for (const TFileWindow& F : Facts.Windows) {
    TVOI W;
    W.Center = F.Center;
    W.Width = F.Width;
    W.Function = G.Function;
    W.Explanation = F.Explanation;
    G.Windows.push_back(std::move(W));
  }

  // A VOI LUT maps modality values: negative ones come from signed samples or a negative
  // rescale intercept; a Modality LUT gives none.
  const bool SignedInput =
      !G.ModalityLUT && (SignedPixels || G.Modality.Intercept < 0 || G.Modality.Slope < 0);
  const std::vector<int> VOIItems = D.SequenceItems(0x0028, 0x3010);
  // The cap counts only usable tables; a failed item still advances K, and its problem number is
  // its 1-based position in the sequence.
  for (std::size_t K = 0; K < VOIItems.size() && G.LUTs.size() < TGreyTransforms::MaxVOILUTs; ++K) {
    const int Index = VOIItems[K];
    TGreyLUT LUT;
    std::string Problem;
    if (ReadGreyLUT(D.ItemDataSet(Index), D.ElementOrigin(Index).Style, SignedInput, LUT,
                    Problem)) {
      TVOI V;
      V.Explanation = LUT.Explanation;
      V.LUT = std::make_shared<const TGreyLUT>(std::move(LUT));
      G.LUTs.push_back(std::move(V));
    }
    if (!Problem.empty()) G.Problems.push_back("VOI LUT " + std::to_string(K + 1) + ": " + Problem);
  }

  G.PresentationInverse = FirstValue(D, 0x2050, 0x0020) == "INVERSE";
  // Either source turns the picture over, but having both still inverts it only once.
  G.Inverse = G.PresentationInverse || L.PhotometricInterpretation == "MONOCHROME1";
  return G;
}

double VOIOutput(const TVOI& VOI, double X) {
  if (VOI.LUT) {
    const std::uint16_t E = VOI.LUT->Lookup(TableInput(X));
    // Each of the 2^bits levels onto 256 display levels, as DCMTK shows a VOI LUT.
    return static_cast<double>((std::uint32_t{E} << 8) >> VOI.LUT->EntryBits);
  }
  const double C = VOI.Center, W = VOI.Width;
  switch (VOI.Function) {
    case TVOIFunction::LinearExact:
      if (!(W > 0)) return X <= C ? 0 : 255;
      if (X <= C - W / 2) return 0;
      if (X > C + W / 2) return 255;
      // Example: centre 40 and width 400 give 0 at or below -160, 255 above 240, and 127.5 at 40.
      return ((X - C) / W + 0.5) * 255;
    case TVOIFunction::Sigmoid:
      if (!(W > 0)) return X <= C ? 0 : 255;
      // Always between 0 and 255, reaching 127.5 at the centre.
      return 255 / (1 + std::exp(-4 * (X - C) / W));
    default:
      if (!(W >= 1)) return X <= C - 0.5 ? 0 : 255;
      if (X <= C - 0.5 - (W - 1) / 2) return 0;
      if (X > C - 0.5 + (W - 1) / 2) return 255;
      // Example: centre 40 and width 400 give 0 at or below -160, 255 above 239.5, and about 127.8
      // at 40.
      return ((X - (C - 0.5)) / (W - 1) + 0.5) * 255;
  }
}

std::uint8_t GreyByte(const TGreyRendering& R, std::int32_t Stored) {
  double Y = VOIOutput(R.VOI, R.Modality.Apply(Stored));
  if (R.Inverse) Y = 255 - Y;
  // The comparison also sends negative values to 0. The cast then truncates, so 127.8 becomes 127.
  if (!(Y > 0)) return 0;  // NaN too
  return static_cast<std::uint8_t>(std::min(Y, 255.0));
}
