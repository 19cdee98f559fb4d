#include "viewer/ViewerSession.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace {

// The list's room serves the next file unless it is large, as in the decoder.
constexpr std::size_t KeptElementRoom = 65536;

bool IsPixelData(const TDICOMElement& E) { return E.Group == 0x7FE0 && E.Element == 0x0010; }

TLoadResult Refused(std::string Message) {
  TLoadResult Result;
  Result.Message = std::move(Message);
  return Result;
}

// Counted from 1, as the window shows frames.
std::string NoSuchFrame(std::int32_t Frame, std::int32_t Count) {
  return "Frame " + std::to_string(std::int64_t{Frame} + 1) + " is not among the file's " +
         std::to_string(Count) + " frames";
}

}  // namespace

std::string FailureMessage(std::exception_ptr Error) {
  // "Out of memory" fits a string's own room, so the failing case allocates nothing.
  try {
    try {
      std::rethrow_exception(Error);
    } catch (const std::bad_alloc&) {
      return "Out of memory";
    } catch (const EDICOMError& E) {
      return E.Message();  // what() would stop at a zero byte taken from the file
    } catch (const std::exception& E) {
      return E.what();
    } catch (...) {
      return "Unknown error";
    }
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  }
}

TViewerSession::TViewerSession() {
  // The notice reaches the user after the load, from the result, not in the middle of Decode.
  FDecoder.ShowMessage = [this](const std::string& Message) { FNotices.push_back(Message); };
  FDecoder.Limits.MaxBytes = PictureBudget;
  // A file of any size: the pixel data stays in the file, and each frame is read when shown.
  FDecoder.PixelDataInFile = true;
}

void TViewerSession::Swap(TViewerSession& Other) noexcept {
  if (&Other == this) return;
  // The hooks write into their own session's notices, so they stay where they are.
  std::function<void(const std::string&)> Mine = std::move(FDecoder.ShowMessage);
  std::function<void(const std::string&)> Theirs = std::move(Other.FDecoder.ShowMessage);
  std::swap(FDecoder, Other.FDecoder);
  FDecoder.ShowMessage = std::move(Mine);
  Other.FDecoder.ShowMessage = std::move(Theirs);
  FNotices.swap(Other.FNotices);
  FFileName.swap(Other.FFileName);
  FPicture.swap(Other.FPicture);
  FSpare.swap(Other.FSpare);
  std::swap(FFrame, Other.FFrame);
  std::swap(FFrameCount, Other.FFrameCount);
  std::swap(FLow, Other.FLow);
  std::swap(FHigh, Other.FHigh);
  std::swap(FFacts, Other.FFacts);
  std::swap(FReading, Other.FReading);
  std::swap(FRendering, Other.FRendering);
  std::swap(FDecoderHoldsShown, Other.FDecoderHoldsShown);
  std::swap(FKeptReadsFile, Other.FKeptReadsFile);
  FKept.swap(Other.FKept);
  std::swap(FCharacterSets, Other.FCharacterSets);
}

const std::vector<TDICOMElement>& TViewerSession::Elements() const {
  return FDecoderHoldsShown ? FDecoder.Elements : FKept;
}

TLoadResult TViewerSession::Load(const std::string& FileName) {
  return Run(FileName, true, 0, 0, 0);
}

TLoadResult TViewerSession::Redraw(std::int32_t Low, std::int32_t High) {
  if (!HasFile()) return Refused("No file is shown");
  return Run(FFileName, !FDecoderHoldsShown, FFrame, Low, High);
}

TLoadResult TViewerSession::ShowFrame(std::int32_t Frame) {
  if (!HasFile()) return Refused("No file is shown");
  if (Frame < 0 || Frame >= FFrameCount) return Refused(NoSuchFrame(Frame, FFrameCount));
  return Run(FFileName, !FDecoderHoldsShown, Frame, 0, 0);
}

TLoadResult TViewerSession::ShowFrame(std::int32_t Frame, std::int32_t Low, std::int32_t High) {
  if (!HasFile()) return Refused("No file is shown");
  if (Frame < 0 || Frame >= FFrameCount) return Refused(NoSuchFrame(Frame, FFrameCount));
  return Run(FFileName, !FDecoderHoldsShown, Frame, Low, High);
}

TLoadResult TViewerSession::Redraw(const TGreyRendering& Rendering) {
  if (!HasFile()) return Refused("No file is shown");
  return Run(FFileName, !FDecoderHoldsShown, FFrame, 0, 0, &Rendering);
}

TLoadResult TViewerSession::ShowFrame(std::int32_t Frame, const TGreyRendering& Rendering) {
  if (!HasFile()) return Refused("No file is shown");
  if (Frame < 0 || Frame >= FFrameCount) return Refused(NoSuchFrame(Frame, FFrameCount));
  return Run(FFileName, !FDecoderHoldsShown, Frame, 0, 0, &Rendering);
}

void StoredWindow(double Center, double Width, double Slope, double Intercept, std::int32_t& Low,
                  std::int32_t& High) {
  if (Slope == 0) Slope = 1;
  double A = (Center - Width / 2 - Intercept) / Slope;
  double B = (Center + Width / 2 - Intercept) / Slope;
  if (A > B) std::swap(A, B);
  constexpr double Min = std::numeric_limits<std::int32_t>::min();
  constexpr double Max = std::numeric_limits<std::int32_t>::max();
  A = std::clamp(std::floor(A), Min, Max);
  B = std::clamp(std::ceil(B), Min, Max);
  Low = static_cast<std::int32_t>(A);
  High = static_cast<std::int32_t>(B);
  if (Low == High) High = Low == INT32_MAX ? Low : Low + 1;
  if (Low == 0 && High == 0) High = 1;  // (0, 0) would ask for the automatic window
}

bool StoredFileWindow(const TPictureFacts& Facts, std::int32_t& Low, std::int32_t& High) {
  if (Facts.Kind != TPictureKind::Grey || Facts.Windows.empty()) return false;
  const TFileWindow& W = Facts.Windows.front();
  StoredWindow(W.Center, W.Width, Facts.Rescaled ? Facts.Slope : 1.0,
               Facts.Rescaled ? Facts.Intercept : 0.0, Low, High);
  return true;
}

bool TViewerSession::FileWindow(std::int32_t& Low, std::int32_t& High) const {
  return HasFile() && StoredFileWindow(FFacts, Low, High);
}

TPixelValue TViewerSession::ValueAt(std::int32_t Column, std::int32_t Row) {
  if (!HoldShown()) return {};
  try {
    return FDecoder.PixelValue(Column, Row);
  } catch (...) {
    return {};
  }
}

namespace {

// Runs Read with the decoder on frame Frame, and back on its own frame after.
template <class Body>
auto OnFrame(TDICOMDecoder& D, std::int32_t Frame, Body Read) {
  struct TRestore {
    TDICOMDecoder& D;
    std::int32_t Frame;
    ~TRestore() { D.Frame = Frame; }
  } Restore{D, D.Frame};
  D.Frame = Frame;
  return Read();
}

}  // namespace

std::vector<TOverlay> TViewerSession::Overlays(std::int32_t Frame) {
  if (!HoldShown() || Frame < 0 || Frame >= std::max(FFrameCount, 1)) return {};
  try {
    return OnFrame(FDecoder, Frame, [this] { return FDecoder.Overlays(); });
  } catch (...) {
    return {};
  }
}

TCalibration TViewerSession::Calibration(std::int32_t Frame) {
  TCalibration None;
  None.Problem = "no pixel spacing";
  if (!HoldShown()) return None;
  try {
    return FDecoder.FrameCalibration(Frame);
  } catch (...) {
    return None;
  }
}

TRegionStats TViewerSession::RegionStats(std::int32_t Frame, TMeasureKind Shape, TPicturePoint A,
                                         TPicturePoint B) {
  if (!HoldShown() || Frame < 0 || Frame >= FFrameCount) return {};
  try {
    const TCalibration C = FDecoder.FrameCalibration(Frame);
    const TModalityRescale Rescale =
        FFacts.Rescaled ? TModalityRescale{FFacts.Slope, FFacts.Intercept} : TModalityRescale{};
    return OnFrame(FDecoder, Frame, [&] {
      return RegionStatistics(
          Shape, A, B, FDecoder.Columns, FDecoder.Rows,
          [this](std::int32_t Column, std::int32_t Row, std::int32_t Count, std::int32_t* Out) {
            return FDecoder.FrameValues(Column, Row, Count, Out);
          },
          Rescale, C);
    });
  } catch (...) {
    return {};
  }
}

// After a failed load the decoder holds another file: the shown one is read again, without
// drawing, so that its samples can be read.
bool TViewerSession::HoldShown() {
  if (FDecoderHoldsShown) return true;
  if (!HasFile()) return false;
  try {
    FDecoder.Open(FFileName);
    if (FDecoder.Decode() == dkNotDICOM || !FDecoder.DataSetRead() ||
        FFrame >= FDecoder.FrameCount()) {
      FNotices.clear();
      return false;
    }
    FDecoder.Frame = FFrame;
  } catch (...) {
    FNotices.clear();
    return false;
  }
  FNotices.clear();
  FDecoderHoldsShown = true;
  FKept.clear();
  return true;
}

void TViewerSession::KeepShownElements() {
  if (!FDecoderHoldsShown) return;  // kept already, or nothing shown
  FKeptReadsFile = FDecoder.HasEncapsulatedPixelData();
  // FKept is empty here; its room goes to the decoder for the next file.
  FKept.swap(FDecoder.Elements);
  FDecoderHoldsShown = false;
  // The list never shows the pixel data's value: handed back, it is the decoder's spare, so the
  // next picture of a series reuses its memory instead of fresh pages.
  for (TDICOMElement& E : FKept)
    if (IsPixelData(E) && !E.Value.empty()) {
      TDICOMElement Spare;
      Spare.Value = std::move(E.Value);
      FDecoder.Elements.push_back(std::move(Spare));
      break;
    }
}

TLoadResult TViewerSession::Run(const std::string& FileName, bool Reopen, std::int32_t Frame,
                                std::int32_t Low, std::int32_t High,
                                const TGreyRendering* Rendering) {
  TLoadResult Result;
  FNotices.clear();
  try {
    bool Draw = true;
    if (Reopen) {
      KeepShownElements();
      FDecoder.Open(FileName);
      if (FDecoder.Decode() == dkNotDICOM) {
        Result.Outcome = TLoadOutcome::NotDICOM;
        Draw = false;
      } else if (!FDecoder.DataSetRead()) {
        // The file's attributes and pixel data were never read.
        Result.Outcome = TLoadOutcome::Notice;
        if (!FNotices.empty()) Result.Message = FNotices.front();
        Draw = false;
      }
    }
    // The file read again may have changed since it was shown.
    if (Draw && Frame != 0 && Frame >= FDecoder.FrameCount()) {
      Result.Message = NoSuchFrame(Frame, FDecoder.FrameCount());
      Draw = false;
    }
    if (Draw) {
      FDecoder.Frame = Frame;
      // The picture on screen is never the target: only a spare no one else holds is drawn
      // over, so a failure here leaves every picture handed out as it was.
      std::shared_ptr<TBitmap> Target =
          FSpare && FSpare.use_count() == 1 ? FSpare : std::make_shared<TBitmap>();
      std::optional<TGreyRendering> Drawn;
      if (Rendering) {
        Drawn = *Rendering;  // Rendering may be FRendering itself
        FDecoder.DrawVOIToGraphic(*Target, *Drawn);
        // The rendering's window as stored values, where a drag or a step carries it on.
        Low = FDecoder.MinPixel;
        High = FDecoder.MaxPixel;
        if (!Drawn->VOI.IsLUT() && !Drawn->Modality.LUT)
          StoredWindow(Drawn->VOI.Center, Drawn->VOI.Width, Drawn->Modality.Slope,
                       Drawn->Modality.Intercept, Low, High);
      } else {
        FDecoder.DrawToGraphic(*Target, Low, High);
      }
      const bool Automatic = !Rendering && Low == 0 && High == 0;
      std::string Name = FileName;  // FileName may be FFileName itself
      // The frame's range, which an explicit window leaves as the last range found: that of the
      // frame unless the file was read again or the frame changed.
      if (!Automatic && !Rendering && (Reopen || Frame != FFrame)) FDecoder.FindPixelRange();
      // What the file says of its picture, read by the decoder with the attributes.
      TShownFacts Facts = Reopen ? TShownFacts(FDecoder.PictureFacts()) : FFacts;
      TElementCharacterSets Sets =
          Reopen ? TElementCharacterSets(FDecoder) : TElementCharacterSets();
      TReadingFacts Reading = Reopen ? TReadingFacts::Of(FDecoder) : TReadingFacts();
      Facts.AutoLow = FDecoder.MinPixel;
      Facts.AutoHigh = FDecoder.MaxPixel;

      // Nothing below can fail.
      FFacts = std::move(Facts);
      if (Reopen) {
        FCharacterSets = std::move(Sets);
        FReading = std::move(Reading);
      }
      FRendering = std::move(Drawn);
      FFileName.swap(Name);
      FSpare = std::exchange(FPicture, std::move(Target));
      FFrame = Frame;
      FFrameCount = FDecoder.FrameCount();
      FLow = Automatic ? FDecoder.MinPixel : Low;
      FHigh = Automatic ? FDecoder.MaxPixel : High;
      FDecoderHoldsShown = true;
      FKept.clear();
      if (FKept.capacity() > KeptElementRoom) std::vector<TDICOMElement>().swap(FKept);
      Result.Outcome = TLoadOutcome::Loaded;
      Result.Picture = FPicture;
    }
  } catch (...) {
    Result.Outcome = TLoadOutcome::Failed;
    Result.Message = FailureMessage(std::current_exception());
  }
  Result.Notices.swap(FNotices);
  // A load that did not show its file left the decoder with it. When lines of the shown list
  // read their bytes from the file (the items of encapsulated pixel data), the shown file is
  // read again at once (its headers: the pixel data stays in the file), so that they find them;
  // otherwise only when its samples are wanted, as always.
  if (Result.Outcome != TLoadOutcome::Loaded && FKeptReadsFile) HoldShown();
  return Result;
}
