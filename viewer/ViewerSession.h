// TViewerSession: what the viewer shows of one file, without any window: the decoder, the
// picture, the frame and the window (Low, High) it was drawn with, and the element list.
// Standard library only, so a worker thread or a command-line program can drive it as well.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder/CharacterSets.h"
#include "decoder/DICOMDecoder.h"
#include "viewer/Measure.h"
#include "viewer/ReadingFacts.h"

enum class TLoadOutcome : std::uint8_t {
  Loaded,    // the file is shown: Picture holds its picture
  NotDICOM,  // the decoder did not recognise the file
  Notice,    // the decoder gave its notice (Message) and read no further
  Failed,    // an error ended the load; Message is its text
};

struct TLoadResult {
  TLoadOutcome Outcome = TLoadOutcome::Failed;
  // Notice: the decoder's notice. Failed: the error's own message ("Out of memory" for any
  // failed allocation), before the error box's finishing point is appended.
  std::string Message;
  // Every notice the decoder gave during the load, in order; shown before anything else.
  std::vector<std::string> Notices;
  std::shared_ptr<const TBitmap> Picture;  // Loaded: the new picture, never changed afterwards
};

// What the window needs to know of the shown picture beside its bitmap: what its file says
// (the decoder's TPictureFacts) and the shown frame's automatic window, taken when it is drawn,
// so that it holds while the decoder holds another file.
struct TShownFacts : TPictureFacts {
  TShownFacts() = default;
  explicit TShownFacts(const TPictureFacts& File) : TPictureFacts(File) {}
  // The shown frame's automatic window (its smallest and largest grey value).
  std::int32_t AutoLow = 0, AutoHigh = 0;
};

// The text an error box shows for the exception Error (the message, before the finishing point).
std::string FailureMessage(std::exception_ptr Error);

// The window Center/Width of modality values as stored sample values (stored = (value −
// Intercept) / Slope; a Slope of 0 counts as 1), widened to whole samples; never (0, 0), which
// would ask for the automatic window.
void StoredWindow(double Center, double Width, double Slope, double Intercept, std::int32_t& Low,
                  std::int32_t& High);

// The first of the file's own windows (Facts.Windows) as a window of stored values, through the
// rescale when the picture is rescaled; false when the file gives none or its picture takes no
// window. What the window's W key and dicomtool's --file-window both draw with.
bool StoredFileWindow(const TPictureFacts& Facts, std::int32_t& Low, std::int32_t& High);

class TViewerSession {
 public:
  // What the window lets one picture's buffers take: a picture is at most this many bytes of
  // display bytes and bitmap (about 11,500 x 11,500 pixels), so a small file that declares a
  // huge picture is refused with "Out of memory" before the window allocates it.
  static constexpr std::int64_t PictureBudget = std::int64_t{512} << 20;

  TViewerSession();
  TViewerSession(const TViewerSession&) = delete;
  TViewerSession& operator=(const TViewerSession&) = delete;

  // Opens, decodes and draws FileName with the automatic window. Never throws: the outcome
  // says how it ended, and anything but Loaded leaves what the session shows as it was.
  TLoadResult Load(const std::string& FileName);
  // Draws the shown frame again with the window Low..High (0, 0: the automatic window). After a
  // failed load the decoder holds another file, so the shown one is read again first.
  TLoadResult Redraw(std::int32_t Low, std::int32_t High);
  // Shows frame Frame of the shown file drawn with the window Low..High (0, 0: its own automatic
  // window), as ShowFrame below otherwise.
  TLoadResult ShowFrame(std::int32_t Frame, std::int32_t Low, std::int32_t High);
  // Shows frame Frame (0-based) of the shown file, drawn with the automatic window: each frame
  // is windowed from its own pixel range, as the first frame is at the load, so a frame much
  // brighter or darker than the first still shows its detail. Never throws; a frame outside
  // 0..FrameCount() - 1 is never asked of the decoder, and anything but Loaded leaves what the
  // session shows as it was.
  TLoadResult ShowFrame(std::int32_t Frame);
  // The shown frame, or frame Frame, drawn through a grey rendering (decoder/VOILUT.h: the file's
  // own windows with their function, its VOI LUTs, a Modality LUT, an inversion), as Redraw and
  // ShowFrame otherwise. Low() and High() then hold the rendering's window as stored values (a
  // table's: the frame's range). A picture that is not grey draws as it always does.
  TLoadResult Redraw(const TGreyRendering& Rendering);
  TLoadResult ShowFrame(std::int32_t Frame, const TGreyRendering& Rendering);
  // The rendering the shown picture was drawn through; nullptr when it was drawn with the
  // window Low..High (every load, Redraw and ShowFrame with a window).
  const TGreyRendering* Rendering() const { return FRendering ? &*FRendering : nullptr; }

  // Exchanges everything the two sessions show (decoder, picture, frame, window, element list)
  // and the bitmaps they draw into; each keeps its own way of collecting notices. A file loaded
  // ahead in another session (on another thread, which must have finished with it) becomes the
  // shown one here without being read again. Never throws.
  void Swap(TViewerSession& Other) noexcept;

  bool HasFile() const { return FPicture != nullptr; }
  const std::string& FileName() const { return FFileName; }
  // The shown picture; a picture handed out is never drawn over while anyone else holds it.
  std::shared_ptr<const TBitmap> Picture() const { return FPicture; }
  // The shown frame, 0-based; a load starts at frame 0.
  std::int32_t Frame() const { return FFrame; }
  // How many frames the shown file holds: 1 for a single picture, 0 before the first load and
  // for a file without pixel data.
  std::int32_t FrameCount() const { return FFrameCount; }
  // The window the shown picture was drawn with, in stored values.
  std::int32_t Low() const { return FLow; }
  std::int32_t High() const { return FHigh; }
  // The shown file's elements (empty before the first load). Valid until the next Load or
  // Redraw, which may move them, but never change them unless the shown file changes.
  const std::vector<TDICOMElement>& Elements() const;
  // The character sets of the shown file's texts, taken when it was loaded, so that they hold
  // for Elements() while the decoder holds another file.
  const TElementCharacterSets& CharacterSets() const { return FCharacterSets; }

  // The shown picture's facts (defaults before the first load).
  const TShownFacts& Facts() const { return FFacts; }
  // What reading the shown file needs beyond its picture (defaults before the first load).
  const TReadingFacts& Reading() const { return FReading; }
  // The file's own window as a window of stored values (its rescale undone, widened to whole
  // values); false when the shown file gives none or its picture takes no window.
  bool FileWindow(std::int32_t& Low, std::int32_t& High) const;
  // Pixel (Column, Row) of the shown frame as stored (see TDICOMDecoder::PixelValue); Count 0
  // outside the picture or when it cannot be read. Never throws. After a failed load the shown
  // file is read again first.
  TPixelValue ValueAt(std::int32_t Column, std::int32_t Row);
  // What measuring reads of frame Frame of the shown file (the shown frame, or another one cine
  // shows): its overlays, how far apart its pixels are, and the statistics of the region of
  // kind Shape in the box with corners A and B, in modality units (the rescale of Facts(); a
  // colour picture's luma, ValuesAreLuma). Never throw: none, pixels or Count 0 when they cannot
  // be read. After a failed load the shown file is read again first.
  std::vector<TOverlay> Overlays(std::int32_t Frame);
  TCalibration Calibration(std::int32_t Frame);
  TRegionStats RegionStats(std::int32_t Frame, TMeasureKind Shape, TPicturePoint A,
                           TPicturePoint B);
  bool ValuesAreLuma() const {
    return FFacts.Kind == TPictureKind::Colour || FFacts.Kind == TPictureKind::Palette;
  }

  // The decoder, with PixelDataInFile on: the shown file's after a load that succeeded, the last
  // file tried otherwise, but for a shown file whose list has lines that read their bytes from
  // the file (encapsulated pixel data's items): that file is then read again at once, so that the
  // lines find their bytes (should that fail, they show none).
  TDICOMDecoder& Decoder() { return FDecoder; }
  const TDICOMDecoder& Decoder() const { return FDecoder; }

 private:
  TLoadResult Run(const std::string& FileName, bool Reopen, std::int32_t Frame, std::int32_t Low,
                  std::int32_t High, const TGreyRendering* Rendering = nullptr);
  void KeepShownElements();
  bool HoldShown();

  TDICOMDecoder FDecoder;
  std::vector<std::string> FNotices;  // the current load's, collected from the decoder
  std::string FFileName;
  // The shown picture and the one shown before it: the next picture is drawn into the spare,
  // in place when of its size, as long as no one else holds it.
  std::shared_ptr<TBitmap> FPicture, FSpare;
  std::int32_t FFrame = 0, FFrameCount = 0;
  std::int32_t FLow = 0, FHigh = 0;
  TShownFacts FFacts;
  TReadingFacts FReading;
  std::optional<TGreyRendering> FRendering;
  // Open empties the decoder's list, while a load that fails must leave the shown list as it
  // was: each load first moves the shown list here, and a load that succeeds drops it.
  bool FDecoderHoldsShown = false;
  std::vector<TDICOMElement> FKept;
  bool FKeptReadsFile = false;  // lines of FKept read their bytes from the shown file
  TElementCharacterSets FCharacterSets;
};
