// dicomtool: what the viewer shows of a file, for scripts. The element lines as the window's
// list shows them, the attributes as its labels show them, and the picture of a frame as PNG
// or PNM. Exit codes: 0 done, 1 the file could not be read, is not DICOM, or the picture could
// not be made or written (the reason on standard error), 2 the command line is wrong.
#include <png.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"
#include "viewer/ViewerSession.h"
#include "viewer/ViewerText.h"

#ifndef DICOMVIEWER_VERSION
#define DICOMVIEWER_VERSION "unknown"
#endif

namespace {

constexpr int ExitOK = 0, ExitFailed = 1, ExitUsage = 2;

const char* const Usage =
    "Usage: dicomtool [OPTION]... FILE\n"
    "Print the data elements of the DICOM or ACR-NEMA file FILE, one line each, as the\n"
    "viewer's element list shows them (UTF-8). With -a, -A, -p or -P, print or write that\n"
    "instead; add -e to print the element lines as well.\n"
    "\n"
    "  -e, --elements          the element lines\n"
    "  -a, --attributes        the eighteen attributes the viewer's window shows, one per\n"
    "                          line, as its labels show them\n"
    "  -A, --all-attributes    every attribute the decoder reads, NAME<TAB>VALUE\n"
    "  -p, --png OUT           write the picture of the frame to OUT as PNG\n"
    "  -P, --pnm OUT           write it as PGM (grey) or PPM (colour)\n"
    "  -f, --frame N           the frame to draw, from 0 (default 0)\n"
    "  -w, --window LOW HIGH   draw with this window, in stored sample values: LOW and\n"
    "                          below black, HIGH and above white\n"
    "  -W, --file-window       draw with the file's WindowCenter and WindowWidth (through\n"
    "                          its rescale slope and intercept); the automatic window when\n"
    "                          the file has none\n"
    "                          Without -w or -W: the automatic window, the frame's own\n"
    "                          smallest to largest sample, as the viewer draws it.\n"
    "  -O, --overlays          draw the frame's overlays (groups 6000-601E, and old ones in\n"
    "                          the samples' unused high bits) over the picture in yellow;\n"
    "                          the picture is then written in colour\n"
    "  -c, --compression N     PNG compression level, 0 (none, fastest) to 9 (smallest);\n"
    "                          default 1\n"
    "  -V, --version           print the version and exit\n"
    "  -h, --help              print this help and exit\n"
    "\n"
    "Exit status: 0 done; 1 the file cannot be read or is not DICOM, or the picture cannot be\n"
    "made or written (the reason on standard error); 2 the command line is wrong.\n";

struct TOptions {
  bool Elements = false, Attributes = false, AllAttributes = false;
  std::string PngFile, PnmFile;
  std::int32_t Frame = 0;
  enum class TWindow { Automatic, Explicit, File } Window = TWindow::Automatic;
  std::int32_t Low = 0, High = 0;
  int Compression = 1;
  bool Overlays = false;
  std::string FileName;
};

void Write(std::FILE* To, std::string_view Text) { std::fwrite(Text.data(), 1, Text.size(), To); }

// Messages go out in UTF-8 as the viewer's message boxes read them.
void Complain(const std::string& Message) {
  const QByteArray Text = MessageText(Message).toUtf8();
  Write(stderr, "dicomtool: ");
  Write(stderr, std::string_view(Text.constData(), static_cast<std::size_t>(Text.size())));
  Write(stderr, "\n");
}

int UsageError(const std::string& Message) {
  Complain(Message);
  Write(stderr, "Try 'dicomtool --help'.\n");
  return ExitUsage;
}

// A whole decimal number that fits in 32 bits; the locale plays no part.
std::optional<std::int32_t> ParseInteger(std::string_view Text) {
  if (Text.empty()) return std::nullopt;
  bool Negative = Text.front() == '-';
  if (Negative || Text.front() == '+') Text.remove_prefix(1);
  if (Text.empty() || Text.size() > 10) return std::nullopt;
  std::int64_t Value = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return std::nullopt;
    Value = Value * 10 + (C - '0');
  }
  if (Negative) Value = -Value;
  if (Value < std::numeric_limits<std::int32_t>::min() ||
      Value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(Value);
}

// Fills Options from the command line; returns an exit code when the program ends here.
std::optional<int> ParseArguments(int argc, char* argv[], TOptions& Options) {
  std::vector<std::string> Files;
  bool OptionsEnd = false;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    auto Value = [&](int Count) -> bool { return I + Count < argc; };
    if (OptionsEnd || Arg.empty() || Arg.front() != '-' || Arg == "-") {
      Files.push_back(Arg);
    } else if (Arg == "--") {
      OptionsEnd = true;
    } else if (Arg == "-h" || Arg == "--help") {
      Write(stdout, Usage);
      return ExitOK;
    } else if (Arg == "-V" || Arg == "--version") {
      Write(stdout, "dicomtool " DICOMVIEWER_VERSION "\n");
      return ExitOK;
    } else if (Arg == "-e" || Arg == "--elements") {
      Options.Elements = true;
    } else if (Arg == "-a" || Arg == "--attributes") {
      Options.Attributes = true;
    } else if (Arg == "-A" || Arg == "--all-attributes") {
      Options.AllAttributes = true;
    } else if (Arg == "-p" || Arg == "--png" || Arg == "-P" || Arg == "--pnm") {
      if (!Value(1)) return UsageError("option " + Arg + " needs a file name");
      (Arg == "-p" || Arg == "--png" ? Options.PngFile : Options.PnmFile) = argv[++I];
    } else if (Arg == "-f" || Arg == "--frame") {
      const auto N = Value(1) ? ParseInteger(argv[I + 1]) : std::nullopt;
      if (!N || *N < 0) return UsageError("option " + Arg + " needs a frame number from 0");
      Options.Frame = *N;
      ++I;
    } else if (Arg == "-w" || Arg == "--window") {
      const auto Low = Value(2) ? ParseInteger(argv[I + 1]) : std::nullopt;
      const auto High = Value(2) ? ParseInteger(argv[I + 2]) : std::nullopt;
      if (!Low || !High || *Low >= *High)
        return UsageError("option " + Arg + " needs two whole numbers LOW < HIGH");
      if (Options.Window == TOptions::TWindow::File)
        return UsageError("--window and --file-window exclude each other");
      Options.Window = TOptions::TWindow::Explicit;
      Options.Low = *Low;
      Options.High = *High;
      I += 2;
    } else if (Arg == "-W" || Arg == "--file-window") {
      if (Options.Window == TOptions::TWindow::Explicit)
        return UsageError("--window and --file-window exclude each other");
      Options.Window = TOptions::TWindow::File;
    } else if (Arg == "-O" || Arg == "--overlays") {
      Options.Overlays = true;
    } else if (Arg == "-c" || Arg == "--compression") {
      const auto N = Value(1) ? ParseInteger(argv[I + 1]) : std::nullopt;
      if (!N || *N < 0 || *N > 9) return UsageError("option " + Arg + " needs a level from 0 to 9");
      Options.Compression = *N;
      ++I;
    } else {
      return UsageError("unknown option " + Arg);
    }
  }
  if (Files.size() != 1)
    return UsageError(Files.empty() ? "no file given"
                                    : "give one file, not " + std::to_string(Files.size()));
  Options.FileName = Files.front();
  if (!Options.Attributes && !Options.AllAttributes && Options.PngFile.empty() &&
      Options.PnmFile.empty())
    Options.Elements = true;
  return std::nullopt;
}

void AppendUtf8(std::string& Out, const QString& Text) {
  const QByteArray Bytes = Text.toUtf8();
  Out.append(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}

std::string ElementLines(const TDICOMDecoder& D) {
  std::string Out;
  Out.reserve(D.Elements.size() * 64);
  const TElementCharacterSets Sets(D);
  for (int I = 0; I < D.ElementCount(); ++I) {
    AppendUtf8(Out, ElementLine(D, D.Elements, Sets, I));
    Out += '\n';
  }
  return Out;
}

std::string RealText(float Value) { return FormatReal(static_cast<double>(Value)); }

// The window's eighteen labels after a load, top to bottom as it fills them: the captions and
// the number rules are the window's (Unit1.cpp), reals with the point.
std::string WindowAttributes(const TDICOMDecoder& D) {
  const TCharacterSet Texts(TElementCharacterSets(D).DataSet());
  std::string Out;
  // The five texts, the name and IDs in the file's character set.
  AppendUtf8(Out, FileText(D.PatientName, Texts, {'P', 'N'}) + QLatin1Char(' ') +
                      DisplayText(D.PatientSex) + QLatin1Char('\n'));
  AppendUtf8(Out, FileText(D.PatientID, Texts) + QLatin1Char('\n'));
  AppendUtf8(Out, DisplayText(D.StudyDate) + QLatin1Char('\n'));
  AppendUtf8(Out, DisplayText(D.StudyTime) + QLatin1Char('\n'));
  AppendUtf8(Out, FileText(D.InstitutionName, Texts) + QLatin1Char('\n'));
  const std::string Lines[] = {
      "NumberOfSlices:" + std::to_string(D.NumberOfSlices),
      "Image Number:" + std::to_string(D.ImageNumber),
      "SeriesNumber" + std::to_string(D.SeriesNumber),
      "SeriesStudy" + std::to_string(D.SeriesInStudy),
      "NumberOfFrames" + std::to_string(D.NumberOfFrames),
      "ImageIndex" + std::to_string(D.ImageIndex),
      "ImagePosition" + RealText(D.ImagePosition),
      "CardiacNumberOfImages" + std::to_string(D.CardiacNumberOfImages),
      "SpacingBetweenSlices" + RealText(D.SpacingBetweenSlices),
      "SliceLocation" + RealText(D.SliceLocation),
      "NumberOfTimeSlices" + std::to_string(D.NumberOfTimeSlices),
      "SliceThickness" + RealText(D.SliceThickness),
      "ReferenceImageNumber" + std::to_string(D.ReferenceImageNumber),
  };
  for (const std::string& Line : Lines) {
    AppendUtf8(Out, DisplayText(Line));
    Out += '\n';
  }
  return Out;
}

// Every attribute field the decoder fills from the file, by its field name.
std::string AllAttributes(const TDICOMDecoder& D) {
  std::string Out;
  const TCharacterSet Texts(TElementCharacterSets(D).DataSet());
  // Values of text VRs in the file's character set; the rest are ASCII by the standard.
  auto AddText = [&Out, &Texts](const char* Name, const std::string& Value,
                                std::array<char, 2> VR) {
    Out += Name;
    Out += '\t';
    AppendUtf8(Out, FileText(Value, Texts, VR));
    Out += '\n';
  };
  auto Add = [&Out](const char* Name, const std::string& Value) {
    Out += Name;
    Out += '\t';
    AppendUtf8(Out, DisplayText(Value));
    Out += '\n';
  };
  auto Int = [](std::int64_t V) { return std::to_string(V); };
  Add("TransferSyntax", D.TransferSyntax);
  AddText("PatientName", D.PatientName, {'P', 'N'});
  AddText("PatientID", D.PatientID, {'L', 'O'});
  Add("PatientSex", D.PatientSex);
  Add("StudyDate", D.StudyDate);
  Add("StudyTime", D.StudyTime);
  AddText("InstitutionName", D.InstitutionName, {'L', 'O'});
  Add("ImageNumber", Int(D.ImageNumber));
  Add("SeriesNumber", Int(D.SeriesNumber));
  Add("SeriesInStudy", Int(D.SeriesInStudy));
  Add("NumberOfFrames", Int(D.NumberOfFrames));
  Add("ImageIndex", Int(D.ImageIndex));
  Add("ImagePosition", RealText(D.ImagePosition));
  Add("CardiacNumberOfImages", Int(D.CardiacNumberOfImages));
  Add("SpacingBetweenSlices", RealText(D.SpacingBetweenSlices));
  Add("SliceLocation", RealText(D.SliceLocation));
  Add("NumberOfSlices", Int(D.NumberOfSlices));
  Add("NumberOfTimeSlices", Int(D.NumberOfTimeSlices));
  Add("SliceThickness", RealText(D.SliceThickness));
  Add("ReferenceImageNumber", Int(D.ReferenceImageNumber));
  Add("BitsAllocated", Int(D.BitsAllocated));
  Add("BitsStored", Int(D.BitsStored));
  Add("HighBit", Int(D.HighBit));
  Add("Columns", Int(D.Columns));
  Add("Rows", Int(D.Rows));
  Add("SamplesPerPixel", Int(D.SamplesPerPixel));
  Add("WindowCenter", FormatReal(D.WindowCenter));
  Add("WindowWidth", FormatReal(D.WindowWidth));
  Add("RescaleIntercept", RealText(D.RescaleIntercept));
  Add("RescaleSlope", RealText(D.RescaleSlope));
  Add("PixelSpacing", RealText(D.PixelSpacing));
  Add("FieldOfViewDimensions", D.FieldOfViewDimensions);
  Add("SpatialResolution", Int(D.SpatialResolution));
  Add("RegionMinX0", Int(D.RegionMinX0));
  Add("RegionMinY0", Int(D.RegionMinY0));
  Add("RegionMaxX1", Int(D.RegionMaxX1));
  Add("RegionMaxY1", Int(D.RegionMaxY1));
  Add("TriggerTime", D.TriggerTime);
  Add("PhotometricInterpretation", D.PixelLayout().PhotometricInterpretation);
  Add("Frames", Int(D.FrameCount()));
  return Out;
}

std::string WriteFailure(const std::string& FileName, const std::string& Why) {
  return "Cannot write \"" + FileName + "\". " + Why;
}

// What ends a picture's writing: the output's own reason, already in the message.
struct TWriteFailed {
  std::string Message;
};

// libpng reports errors by a long jump back into the function that set it: each call into it is
// made from a small function of its own, with nothing that has a destructor in between.
struct TPngError {
  char Text[200] = {};
};
void PngError(png_structp Png, png_const_charp Message) {
  auto* Error = static_cast<TPngError*>(png_get_error_ptr(Png));
  std::snprintf(Error->Text, sizeof Error->Text, "%s", Message);
  png_longjmp(Png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

bool PngBegin(png_structp Png, png_infop Info, std::FILE* File, int Width, int Height, int Channels,
              int Compression) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_init_io(Png, File);
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8,
               Channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(Png, Compression);
  // Stored pictures need no filter; the fastest level filters little (one filter, Sub).
  if (Compression == 0)
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  else if (Compression <= 2)
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(Png, Info);
  return true;
}
bool PngRows(png_structp Png, const std::uint8_t* Bits, int Count, std::size_t Stride) {
  if (setjmp(png_jmpbuf(Png))) return false;
  for (int Row = 0; Row < Count; ++Row)
    png_write_row(Png, Bits + static_cast<std::size_t>(Row) * Stride);
  return true;
}
bool PngEnd(png_structp Png) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_write_end(Png, nullptr);
  return true;
}

// One picture file written band of rows by band of rows, as PNG (libpng, zlib level Compression:
// 0 stores, 9 the smallest) or as binary PGM (grey) or PPM (colour). The file is made at the
// first band, so a picture that cannot be made leaves none; one that fails half way is removed.
class TPictureFile {
 public:
  TPictureFile(std::string FileName, bool Png, int Compression)
      : FName(std::move(FileName)), FIsPng(Png), FCompression(Compression) {}
  TPictureFile(const TPictureFile&) = delete;
  TPictureFile& operator=(const TPictureFile&) = delete;
  ~TPictureFile() {
    if (FPng) png_destroy_write_struct(&FPng, &FInfo);
    if (FFile) {
      std::fclose(FFile);
      std::remove(FName.c_str());
    }
  }

  // Rows Count rows of Width pixels, Channels bytes each (1 grey, 3 R G B), Stride bytes apart.
  // Raises TWriteFailed.
  void Rows(const std::uint8_t* Bits, int Count, int Width, int Channels, std::size_t Stride) {
    if (!FFile) Begin(Width, Channels);
    if (FIsPng) {
      if (!PngRows(FPng, Bits, Count, Stride)) Fail(FError.Text);
    } else if (Stride == static_cast<std::size_t>(Width) * Channels) {
      const std::size_t Bytes = Stride * static_cast<std::size_t>(Count);
      if (std::fwrite(Bits, 1, Bytes, FFile) != Bytes) Fail(std::strerror(errno));
    } else {
      for (int Row = 0; Row < Count; ++Row) {
        const std::size_t Bytes = static_cast<std::size_t>(Width) * Channels;
        if (std::fwrite(Bits + static_cast<std::size_t>(Row) * Stride, 1, Bytes, FFile) != Bytes)
          Fail(std::strerror(errno));
      }
    }
  }
  // The picture's height, known before its first band.
  void Expect(int Height) { FHeight = Height; }
  // Ends the file; raises TWriteFailed when what was written did not reach it.
  void Finish() {
    if (FIsPng && !PngEnd(FPng)) Fail(FError.Text);
    if (std::fflush(FFile) != 0) Fail(std::strerror(errno));
    std::FILE* File = std::exchange(FFile, nullptr);
    if (std::fclose(File) != 0) {
      std::remove(FName.c_str());
      throw TWriteFailed{WriteFailure(FName, std::strerror(errno))};
    }
  }
  bool Started() const { return FFile != nullptr; }

 private:
  void Begin(int Width, int Channels) {
    FFile = std::fopen(FName.c_str(), "wb");
    if (!FFile) throw TWriteFailed{WriteFailure(FName, std::strerror(errno))};
    if (!FIsPng) {
      const std::string Header = std::string(Channels == 1 ? "P5" : "P6") + "\n" +
                                 std::to_string(Width) + " " + std::to_string(FHeight) + "\n255\n";
      if (std::fwrite(Header.data(), 1, Header.size(), FFile) != Header.size())
        Fail(std::strerror(errno));
      return;
    }
    FPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, &FError, PngError, PngWarning);
    if (FPng) FInfo = png_create_info_struct(FPng);
    if (!FPng || !FInfo) Fail("Out of memory");
    if (!PngBegin(FPng, FInfo, FFile, Width, FHeight, Channels, FCompression)) Fail(FError.Text);
  }
  [[noreturn]] void Fail(const std::string& Why) { throw TWriteFailed{WriteFailure(FName, Why)}; }

  std::string FName;
  bool FIsPng;
  int FCompression;
  int FHeight = 0;
  std::FILE* FFile = nullptr;
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
  TPngError FError;
};

// Draws the frame as the window draws it into every file of Files. A grey picture is written
// from its display bytes, one a pixel (the window's bitmap repeats each three times), band by
// band as the decoder windows them: the frame is read from the file a band at a time, and no
// buffer of the picture's size is made. Overlays are drawn over the picture, which is then
// written in colour. False when the file's picture cannot be drawn.
bool WritePicture(TDICOMDecoder& D, std::int32_t Low, std::int32_t High,
                  const std::vector<TOverlay>& Overlays,
                  std::vector<std::unique_ptr<TPictureFile>>& Files) {
  if (D.PixelLayout().Kind() == TPictureKind::Grey) {
    if (D.Columns <= 0 || D.Rows <= 0) return false;
    for (auto& F : Files) F->Expect(D.Rows);
    const int Width = D.Columns;
    std::int32_t Row = 0;
    std::vector<std::uint8_t> Colour;  // a band in colour, with the overlays over it
    D.WindowRows(Low, High, [&](std::span<const std::uint8_t> Band, std::int32_t Count) {
      if (Overlays.empty()) {
        for (auto& F : Files)
          F->Rows(Band.data(), Count, Width, 1, static_cast<std::size_t>(Width));
        return;
      }
      Colour.resize(3 * Band.size());
      for (std::size_t K = 0; K < Band.size(); ++K)
        Colour[3 * K] = Colour[3 * K + 1] = Colour[3 * K + 2] = Band[K];
      const std::size_t Stride = 3 * static_cast<std::size_t>(Width);
      PaintOverlayRows(Colour.data(), Width, Row, Count, Stride, Overlays, OverlayColour);
      for (auto& F : Files) F->Rows(Colour.data(), Count, Width, 3, Stride);
      Row += Count;
    });
    return !Files.empty() && Files.front()->Started();
  }
  TBitmap Bitmap;
  D.DrawToGraphic(Bitmap, Low, High);
  if (Bitmap.Empty()) return false;
  PaintOverlays(Bitmap, Overlays, OverlayColour);
  for (auto& F : Files) {
    F->Expect(Bitmap.Height());
    F->Rows(Bitmap.Bits().data(), Bitmap.Height(), Bitmap.Width(), 3,
            static_cast<std::size_t>(Bitmap.BytesPerLine()));
  }
  return true;
}

int Run(const TOptions& Options) {
  TDICOMDecoder D;
  // The pixel data stays in the file: a frame's bytes are read when it is drawn, so a file of
  // any size takes the memory of the bands it is written in.
  D.PixelDataInFile = true;
  std::vector<std::string> Notices;
  D.ShowMessage = [&Notices](const std::string& Message) { Notices.push_back(Message); };
  D.Open(Options.FileName);
  if (D.Decode() == dkNotDICOM) {
    Complain("it is not DICOM file!");
    return ExitFailed;
  }
  if (!Notices.empty()) {  // the decoder stopped there, as the window does
    for (const std::string& Notice : Notices) Complain(Notice);
    return ExitFailed;
  }

  std::string Out;
  if (Options.Elements) Out += ElementLines(D);
  if (Options.Attributes) Out += WindowAttributes(D);
  if (Options.AllAttributes) Out += AllAttributes(D);
  Write(stdout, Out);

  if (Options.PngFile.empty() && Options.PnmFile.empty()) return ExitOK;
  const std::int32_t Frames = D.FrameCount();
  if (Frames == 0) {
    Complain("The file holds no picture");
    return ExitFailed;
  }
  if (Options.Frame >= Frames) {
    Complain("Frame " + std::to_string(Options.Frame) + " is not in the file: it holds " +
             std::to_string(Frames) + (Frames == 1 ? " frame" : " frames") + ", from 0");
    return ExitFailed;
  }
  D.Frame = Options.Frame;
  std::int32_t Low = 0, High = 0;
  if (Options.Window == TOptions::TWindow::Explicit) {
    Low = Options.Low;
    High = Options.High;
  } else if (Options.Window == TOptions::TWindow::File &&
             !StoredFileWindow(D.PictureFacts(), Low, High)) {  // as the window's W key
    Complain("The file gives no window; the automatic window is used");
  }
  std::vector<std::unique_ptr<TPictureFile>> Files;
  if (!Options.PngFile.empty())
    Files.push_back(std::make_unique<TPictureFile>(Options.PngFile, true, Options.Compression));
  if (!Options.PnmFile.empty())
    Files.push_back(std::make_unique<TPictureFile>(Options.PnmFile, false, Options.Compression));
  try {
    const std::vector<TOverlay> Overlays =
        Options.Overlays ? D.Overlays() : std::vector<TOverlay>();
    const bool Drawn = WritePicture(D, Low, High, Overlays, Files);
    // What drawing told (a frame whose data end early is drawn as far as they go).
    for (const std::string& Notice : Notices) Complain(Notice);
    if (!Drawn) {
      Complain("The file's picture cannot be drawn");
      return ExitFailed;
    }
    for (auto& F : Files) F->Finish();
  } catch (const TWriteFailed& Failed) {
    Complain(Failed.Message);
    return ExitFailed;
  }
  return ExitOK;
}

}  // namespace

int main(int argc, char* argv[]) {
  TOptions Options;
  if (const auto Exit = ParseArguments(argc, argv, Options)) return *Exit;
  RegisterDICOMCodecs();
  try {
    const int Exit = Run(Options);
    if (std::fflush(stdout) != 0) return ExitFailed;
    return Exit;
  } catch (...) {
    std::fflush(stdout);
    Complain(ErrorBoxMessage(FailureMessage(std::current_exception())));
    return ExitFailed;
  }
}
