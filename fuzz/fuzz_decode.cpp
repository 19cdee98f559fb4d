// Decodes arbitrary bytes as a file, renders them with the automatic window, with a window
// taken from the input and in a frame taken from the input, and lists every element. The sound
// outcomes are the core's own errors or a complete decode; anything else (a crash, a sanitizer
// report, another exception, a broken invariant) aborts. The input is decoded twice on one decoder,
// which must give the same both times, then with the pixel data left in the file
// (PixelDataInFile), which must give the same again; then that file is cut short where the input
// says and its frames drawn again, which may only fail with their own error. Afterwards the
// decoder must still read a known good file, as the viewer does after an error box.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"
#include "fuzz/MemoryFile.h"

namespace {

void Check(bool Condition, const char* What) { FuzzCheck(Condition, "fuzz_decode", What); }

// "Cannot decode frame N of M: ..." (every codec's), "Cannot read frame N of M: ..." (a file cut
// short since Decode), or "Deflated data ..." (the data set's).
bool IsPixelDataMessage(const std::string& M) {
  return M.starts_with("Cannot decode frame ") || M.starts_with("Cannot read frame ") ||
         M.starts_with("Deflated data ");
}

// A Part 10 file with a 2 x 2 8-bit picture whose display bytes are 0, 64, 128, 255.
std::vector<std::uint8_t> GoodFile() {
  std::vector<std::uint8_t> B(128, 0);
  auto Add = [&B](std::initializer_list<int> List) {
    for (int V : List) B.push_back(static_cast<std::uint8_t>(V));
  };
  Add({'D', 'I', 'C', 'M'});
  Add({0x02, 0x00, 0x00, 0x00, 'U', 'L', 4, 0, 26, 0, 0, 0});
  Add({0x02, 0x00, 0x10, 0x00, 'U', 'I', 18, 0});
  for (char C : std::string("1.2.840.10008.1.2")) Add({C});
  Add({0});
  Add({0x28, 0x00, 0x10, 0x00, 2, 0, 0, 0, 2, 0});
  Add({0x28, 0x00, 0x11, 0x00, 2, 0, 0, 0, 2, 0});
  Add({0x28, 0x00, 0x00, 0x01, 2, 0, 0, 0, 8, 0});
  Add({0xE0, 0x7F, 0x10, 0x00, 4, 0, 0, 0, 0x00, 0x40, 0x80, 0xFF});
  return B;
}

// Renders larger than this many pixels are skipped: they are allowed (up to the decoder's own
// limit) but only cost time, running the same loops as small ones.
constexpr std::int64_t MaxRenderedPixels = std::int64_t{1} << 22;

// What one decode of the input gave; a second decode on the same decoder must give the same.
struct TResult {
  std::string Outcome = "complete";
  std::vector<std::string> Lines;
  std::vector<std::uint8_t> Display[3];
  std::vector<std::uint8_t> Bits[3];
  bool operator==(const TResult&) const = default;
};

// Draws into Picture, which may hold the last decode's picture (the decoder redraws one of the
// same size in place), and checks the result against the display bytes.
void Render(TDICOMDecoder& D, TBitmap& Picture, std::int32_t Low, std::int32_t High,
            std::vector<std::uint8_t>& Display, std::vector<std::uint8_t>& Bits) {
  D.DrawToGraphic(Picture, Low, High);
  const TPictureKind Kind = D.PixelLayout().Kind();
  // Pixel data in PixelData, encapsulated, or left in the file: the file has frames.
  const bool Drawn = D.FrameCount() > 0 && D.Rows != 0 && D.Columns != 0 && D.BitsAllocated != 0;
  if (Drawn && Kind == TPictureKind::Unsupported) {
    Check(Picture.Empty() && D.DisplayPixels.empty(), "no picture of a format not supported");
    Display = D.DisplayPixels;
    Bits = Picture.Bits();
    return;
  }
  const std::int64_t Count = D.Columns > 0 && D.Rows > 0 ? std::int64_t{D.Columns} * D.Rows : 0;
  Check(Picture.Width() == std::max(D.Columns, 0), "bitmap width");
  Check(Picture.Height() == std::max(D.Rows, 0), "bitmap height");
  Check(static_cast<std::int64_t>(Picture.Bits().size()) == 3 * Count, "bitmap size");
  Check(static_cast<std::int64_t>(D.DisplayPixels.size()) == Count, "display size");
  for (std::int64_t K = 0; K < Count; ++K) {
    const std::uint8_t* P = Picture.Bits().data() + 3 * K;
    const std::uint8_t Grey = D.DisplayPixels[static_cast<std::size_t>(K)];
    if (Kind == TPictureKind::Palette || Kind == TPictureKind::Colour)  // the colour's luma
      Check(Grey == ((19595u * P[0] + 38470u * P[1] + 7471u * P[2] + 32768u) >> 16), "luma");
    else
      Check(P[0] == Grey && P[1] == Grey && P[2] == Grey, "grey pixel");
  }
  Display = D.DisplayPixels;
  Bits = Picture.Bits();
}

// Draws through a file's grey transformation: the sizes and grey pixels of any drawing.
void RenderVOI(TDICOMDecoder& D, TBitmap& Picture, const TGreyRendering& Rendering,
               std::vector<std::uint8_t>& Display, std::vector<std::uint8_t>& Bits) {
  D.DrawVOIToGraphic(Picture, Rendering);
  const std::int64_t Count = std::int64_t{Picture.Width()} * Picture.Height();
  Check(static_cast<std::int64_t>(Picture.Bits().size()) == 3 * Count, "VOI bitmap size");
  Check(D.DisplayPixels.empty() || static_cast<std::int64_t>(D.DisplayPixels.size()) == Count,
        "VOI display size");
  Display = D.DisplayPixels;
  Bits = Picture.Bits();
}

// Every value of an item's data set, at every depth, lies within the item's own bytes.
void CheckItemSet(const TItemDataSet& Set, const std::vector<std::uint8_t>& Bytes) {
  const std::uint8_t* Begin = Bytes.data();
  const std::uint8_t* End = Begin + Bytes.size();
  for (const TItemElement& E : Set.Elements) {
    Check(E.Value.empty() || (E.Value.data() >= Begin && E.Value.data() + E.Value.size() <= End),
          "an item's element lies within the item");
    for (const TItemDataSet& Item : E.Items) CheckItemSet(Item, Bytes);
  }
}

void CheckItem(const TDICOMDecoder& D, int Index) {
  const TDICOMElement& E = D.Elements[static_cast<std::size_t>(Index)];
  CheckItemSet(D.ItemDataSet(Index), E.Value);
}

// Runs the input; the core's own errors end it quietly, anything else escapes and aborts.
TResult DecodeInput(TDICOMDecoder& D, const std::string& Path, const std::uint8_t* Data,
                    std::size_t Size, TBitmap (&Pictures)[2]) {
  TResult R;
  bool Notice = false;
  D.ShowMessage = [&Notice](const std::string& Text) {
    // Pictures that cannot be shown, or not in colour, are still drawn (empty or grey).
    if (Text.starts_with("The picture cannot be shown: ") ||
        Text.starts_with("The palette cannot be used ("))
      return;
    Check(Text.starts_with("I can NOT read  Transfersytanx: "), "notice text");
    Notice = true;
  };
  try {
    D.Open(Path);
    const TDICOMFileKind Kind = D.Decode();
    // An inflated data set counts its inflated bytes.
    Check(D.Position >= 0 && (D.Position <= static_cast<std::int64_t>(Size) ||
                              D.TransferSyntax == "1.2.840.10008.1.2.1.99"),
          "position");
    for (const TDICOMElement& E : D.Elements) R.Lines.push_back(D.ElementToText(E));
    for (int I = 0; I < D.ElementCount(); ++I) CheckItem(D, I);
    if (Kind == dkNotDICOM || Notice) return R;
    if (!D.PixelData.empty()) {
      const int I = D.FindElement(0x7FE0, 0x0010);
      Check(I >= 0 && D.PixelData.data() == D.Elements[static_cast<std::size_t>(I)].Value.data(),
            "pixel data is a view into the element list");
    }
    if (std::int64_t{std::max(D.Columns, 0)} * std::max(D.Rows, 0) > MaxRenderedPixels) return R;
    Render(D, Pictures[0], 0, 0, R.Display[0], R.Bits[0]);
    // The same display bytes handed over in bands (read band by band from the file when the
    // pixel data stays there).
    std::vector<std::uint8_t> Bands;
    D.WindowRows(0, 0, [&](std::span<const std::uint8_t> Band, std::int32_t Count) {
      Check(std::ssize(Band) == std::int64_t{Count} * D.Columns, "band size");
      Bands.insert(Bands.end(), Band.begin(), Band.end());
    });
    if (D.Columns > 0 && D.Rows > 0) Check(Bands == R.Display[0], "bands are the display bytes");
    // An explicit window from the first eight bytes (the free preamble of a Part 10 file).
    std::int32_t Window[2] = {0, 0};
    std::memcpy(Window, Data, std::min<std::size_t>(Size, sizeof Window));
    Render(D, Pictures[1], Window[0], Window[1], R.Display[1], R.Bits[1]);
    // The file's own windows and tables (a few), each drawn through its grey transformations.
    const TGreyTransforms Transforms = ReadGreyTransforms(D);
    const std::vector<TVOI> VOIs = Transforms.VOIs();
    for (std::size_t K = 0; K < std::min<std::size_t>(VOIs.size(), 4); ++K) {
      std::vector<std::uint8_t> Display, Bits;
      RenderVOI(D, Pictures[1], Transforms.Rendering(VOIs[K]), Display, Bits);
      R.Display[1].insert(R.Display[1].end(), Display.begin(), Display.end());
    }
    // A frame from the ninth byte: one of the first few, or one past the last, which is refused
    // before anything changes.
    if (Size > 8) {
      D.Frame = Data[8] % 4;
      if (D.Frame < std::max(D.FrameCount(), 1)) {
        Render(D, Pictures[0], 0, 0, R.Display[2], R.Bits[2]);
      } else {
        const std::vector<std::uint8_t> Display = D.DisplayPixels, Bits = Pictures[0].Bits();
        bool Refused = false;
        try {
          D.DrawToGraphic(Pictures[0], 0, 0);
        } catch (const EFrameError&) {
          Refused = true;
        }
        Check(Refused && D.DisplayPixels == Display && Pictures[0].Bits() == Bits,
              "a frame outside the file is refused and changes nothing");
        D.Frame = 0;
      }
    }
  } catch (const EReadError& E) {
    Check(E.Message() == "Stream read error", "read error message");
    R.Outcome = E.Message();
  } catch (const EConvertError& E) {
    const std::string& M = E.Message();
    Check(M.ends_with("' is not a valid integer value") ||
              M.ends_with("' is not a valid floating point value"),
          "conversion error message");
    R.Outcome = M;
  } catch (const EOverflow& E) {
    Check(E.Message() == "Floating point overflow", "overflow message");
    R.Outcome = E.Message();
  } catch (const EOutOfMemory& E) {
    Check(std::string(E.what()) == "Out of memory", "out of memory message");
    R.Outcome = E.what();
  } catch (const EPixelDataError& E) {
    // A frame the core cannot hand to a codec, one a codec refuses (its family and the frame
    // named), or a deflated data set that cannot be inflated.
    Check(IsPixelDataMessage(E.Message()), "pixel data error message");
    R.Outcome = E.Message();
  }
  return R;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // Compressed syntaxes are read and their frames decoded, as in the viewer.
  static const bool Codecs = (RegisterDICOMCodecs(), true);
  (void)Codecs;
  static TMemoryFile Input("fuzz_decode_input");
  static TMemoryFile Good("fuzz_decode_good");
  static const std::vector<std::uint8_t> GoodBytes = [] {
    std::vector<std::uint8_t> B = GoodFile();
    Good.Write(B.data(), B.size());
    return B;
  }();
  Input.Write(Data, Size);

  TDICOMDecoder D;
  TBitmap Pictures[2];
  const TResult First = DecodeInput(D, Input.Path(), Data, Size, Pictures);
  // Again on the same decoder and bitmaps, as the viewer loads file after file: buffers of the
  // same size are rewritten in place, and nothing of the first pass may show.
  const TResult Second = DecodeInput(D, Input.Path(), Data, Size, Pictures);
  Check(First == Second, "a second decode gives what the first gave");

  // With the pixel data left in the file: the same outcome, lines and pictures.
  TDICOMDecoder InFile;
  InFile.PixelDataInFile = true;
  TBitmap InFilePictures[2];
  const TResult Third = DecodeInput(InFile, Input.Path(), Data, Size, InFilePictures);
  Check(First == Third, "the pixel data left in the file gives what the values in memory gave");
  // The file cut short after Decode (where the input's tenth and eleventh bytes say): every
  // frame is drawn again, and every line made; a frame gone fails with its own error.
  if (Third.Outcome == "complete" && Size > 10) {
    Input.Cut((std::size_t{Data[9]} << 8 | Data[10]) % (Size + 1));
    for (const TDICOMElement& E : InFile.Elements) InFile.ElementToText(E);
    const std::int64_t Pixels =
        std::int64_t{std::max(InFile.Columns, 0)} * std::max(InFile.Rows, 0);
    for (std::int32_t F = 0; Pixels <= MaxRenderedPixels && F < std::min(InFile.FrameCount(), 4);
         ++F) {
      InFile.Frame = F;
      try {
        InFile.DrawToGraphic(InFilePictures[0], 0, 0);
      } catch (const EPixelDataError& E) {
        Check(IsPixelDataMessage(E.Message()), "pixel data error message after the cut");
      } catch (const EOutOfMemory&) {
        // A frame the passes above did not draw may be over the limits.
      }
    }
  }

  // The next file on the same decoder reads as if it came first.
  D.ShowMessage = nullptr;
  D.Open(Good.Path());
  Check(D.Decode() == dkPart10, "good file kind");
  Check(D.ElementCount() == 6 && D.Position == static_cast<std::int64_t>(GoodBytes.size()),
        "good file elements");
  Check(D.Frame == 0, "a decode starts at the first frame");
  TBitmap Picture;
  D.DrawToGraphic(Picture, 0, 0);
  Check(D.DisplayPixels == std::vector<std::uint8_t>{0, 64, 128, 255}, "good file picture");
  return 0;
}
