// TPictureArea: the scroll area of the page "Picture" (Form1's ScrollBox1) and the picture's view
// in it (Image1): zoom around a point, the fit and 1:1, panning with the left button, the window
// dragged with the right button or chosen by key (the automatic one, the file's own in turn, the
// CT presets), the picture turned, flipped and inverted, the text on the picture, and the value
// of the pixel under the cursor. It keeps the status line: that value, the window, the zoom and a
// passing note. Stepping through the files of one series keeps the window (in modality units),
// the zoom, the pan and the orientation. The reading view shows this same area in a window of its
// own.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QScrollArea>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "decoder/Bitmap.h"
#include "viewer/MeasureLayer.h"
#include "viewer/Measurements.h"
#include "viewer/PictureOverlay.h"
#include "viewer/PictureTransform.h"
#include "viewer/PictureView.h"
#include "viewer/ReadingWindow.h"
#include "viewer/ViewerSession.h"

class QLabel;
class QWheelEvent;

// The 24-bit bitmap as a pixmap that reads the bitmap's own bytes, holding the bitmap until its
// last copy goes. EOutOfMemory when it cannot be made.
QPixmap ShownAsIs(const std::shared_ptr<const TBitmap>& Bitmap);

class TPictureArea : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr double ZoomStep = 1.25;  // one key press or wheel notch

  // The area shows what Session shows; both belong to the window, the session outliving it.
  TPictureArea(TViewerSession& Session, QWidget* Parent);

  TPictureView* View() const { return FView; }
  TPictureOverlay* Overlay() const { return FOverlay; }
  TMeasureLayer* MeasureLayer() const { return FLayer; }
  // The label the status line is written to.
  void SetStatusLine(QLabel* Line);
  QLabel* StatusLine() const { return FStatusLine; }
  // A wheel turn the picture does not take (all but Ctrl+wheel), asked before the area scrolls
  // by it: true when it took the turn.
  std::function<bool(QWheelEvent* Wheel)> ViewportWheel;
  // A double click on the picture or the area around it.
  std::function<void()> DoubleClicked;
  // The shown file's place in its series (from 1) and the series' size, for the corner text;
  // 0 files: no series.
  std::function<void(int& Place, int& Files)> SeriesPlace;
  // The window was chosen anew (by hand, by key, or back to the automatic one).
  std::function<void()> WindowChanged;

  // Shows the picture of a file the user opened, unscaled, as stored, with the automatic window;
  // a drag or a window waiting for the event loop belongs to the file before.
  void ShowFile(const QPixmap& Picture, const std::shared_ptr<const TBitmap>& Bitmap);
  // Shows the picture of a file stepped to in the series. A file of the same series as the one
  // shown before (the same SeriesInstanceUID) keeps the zoom, the pan, the orientation and a
  // window chosen by hand, in modality units (its own rescale applied); any other starts as
  // ShowFile does.
  void ShowSeriesFile(const QPixmap& Picture, const std::shared_ptr<const TBitmap>& Bitmap);
  // Shows another picture of the shown file (a frame, a window) at the zoom it has.
  void ShowPicture(const QPixmap& Picture, const std::shared_ptr<const TBitmap>& Bitmap);
  // Shows frame Frame's picture made elsewhere (cine), the session's own frame left as it is.
  void ShowCineFrame(const std::shared_ptr<const TBitmap>& Bitmap, std::int32_t Frame);

  double Zoom() const { return FView->Zoom(); }
  // Zooms to Zoom keeping the picture point under Anchor (viewport coordinates) where it is.
  void SetZoom(double Zoom, QPoint Anchor);
  // Steps zoom steps in (out when negative) around Anchor; a step across 1:1 stops there.
  void ZoomBy(int Steps, QPoint Anchor);
  // The whole picture in the area, enlarged or shrunk.
  void FitPicture();
  void ActualSize();
  bool Fitted() const { return FFitted; }
  // Where keys zoom around: the cursor when it is over the area, else the area's middle.
  QPoint KeyAnchor() const;
  // The picture pixel (column, row) under Point of the viewport; may lie outside the picture.
  QPoint PictureAt(QPoint ViewportPoint) const;
  // The one mapping between picture points and the viewport's points (zoom, pan, orientation):
  // what draws on the picture or reads a point of it goes through here.
  TPictureTransform Transform() const;
  // Where the whole picture lies in the viewport, through Transform().
  QRect ShownRect() const;

  // The picture turned a quarter (clockwise or not) or flipped, as seen, and inverted.
  void TurnClockwise();
  void TurnAnticlockwise();
  void FlipLeftRight();
  void FlipTopBottom();
  void Invert();
  const TOrientation& Orientation() const { return FView->Orientation(); }
  // Shows the text on the picture (the corners and the orientation letters), or hides it.
  void SetTextShown(bool Shown);
  bool TextShown() const { return FTextShown; }
  // The picture centred in the area, without margins (the reading view), or at the designed
  // margin from the top left (Form1's page).
  void SetCentred(bool Centred);

  // Draws the shown picture with the window Low..High of stored values (0, 0: automatic); a
  // failure shows in the status line, never in a box that would stop a drag.
  void SetWindow(std::int32_t Low, std::int32_t High);
  // The file's own windows in turn, one each time (every window pair with its explanation, then
  // its VOI LUTs; each with the file's function, Modality LUT and inversion); says so in the
  // status line when the file gives none.
  void ApplyFileWindow();
  // The number keys 2 .. 9: for a CT, the preset of the key; for other pictures the file's own
  // window of that place (2: the first).
  void ApplyPreset(int Key);
  // True when the user chose the window: the frames of the file keep it.
  bool ExplicitWindow() const { return FExplicitWindow; }
  // What the status line says of the window beside its values: a preset's name, the file's
  // explanation or place among its windows; empty when nothing.
  const QString& WindowName() const { return FWindowName; }
  // A note that stays in the status line until replaced (cine: its rate); empty: none.
  void SetLastingNote(const QString& Note);
  // A note in the status line until the next change (a copy, a file saved).
  void ShowNote(const QString& Note) { SetNote(Note); }

  // Measuring, in this area whichever window holds it. A tool's key (L, N, E, X) chooses it, or
  // puts it away when it is the tool in force; with a tool, a left drag draws (without one it
  // pans), and handles and outlines move and reshape whatever the tool. Measurements belong to
  // the image they were drawn on (file and frame) for as long as the window runs.
  void ToggleTool(TMeasureTool Tool);
  TMeasureTool Tool() const { return FEditor.Tool(); }
  // Esc: ends a drawing in progress, else the tool; false when there was neither.
  bool EscapeMeasure();
  // Delete: the selected measurement; Ctrl+Delete: every one on the shown image.
  void DeleteMeasurement();
  void DeleteAllMeasurements();
  // O: the file's overlays shown or hidden (shown at first); the status line says how many.
  void ToggleOverlays();
  bool OverlaysShown() const { return FOverlaysShown; }
  // How many overlays the shown image has.
  int OverlayCount() const { return FOverlayCount; }
  // The picture as shown, with its overlays, measurements and the text on it: the visible part
  // of the picture, or the whole area while the text is shown (it stands at the area's corners).
  QImage ShownImage();
  // The measurements of every image, and the editor of the shown one's (for tests).
  const TMeasurementStore& MeasurementStore() const { return FMeasureStore; }
  const TMeasureEditor& MeasureEditor() const { return FEditor; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QPoint PictureOrigin() const;  // the picture's top-left corner in viewport coordinates
  void SetContentSize(QSize Picture);
  void PlaceView();
  void QueueWindow(std::int32_t Low, std::int32_t High);
  bool PictureMouse(QWidget* Widget, QEvent* Event);
  void ShowValueAt(QPoint ViewportPoint);
  void RefreshValue();
  void ShowStatus();
  void SetNote(const QString& Note);
  void Reorient(const TOrientation& Orientation);
  // The shown orientation changed by one of its steps (a turn or a flip).
  void Change(void (TOrientation::*Step)());
  void RefreshOverlay();
  // Brings the measurements and overlays over the picture up to date with the shown image, its
  // statistics and the mapping to the screen; repaints them when anything changed (Changed: a
  // measurement did).
  void RefreshMeasures(bool Changed = false);
  TImageKey MeasureKey() const;
  std::int32_t ShownFrame() const { return FCineFrame >= 0 ? FCineFrame : FSession.Frame(); }
  // The press, drag and release of the left button for the measuring editor.
  TPicturePoint PicturePoint(QWidget* Widget, QPointF Point) const;
  // What the labels say of units and calibration for the shown image.
  TLabelContext LabelContext() const;
  // Draws through the file's grey rendering Rendering, named Name; a failure as SetWindow's.
  bool SetRendering(const TGreyRendering& Rendering, const QString& Name);
  // Chooses the file's own window Index (of Reading().Grey.VOIs()).
  void ApplyFileChoice(std::size_t Index, std::size_t Count);
  // What a step within the series keeps, taken whenever the window changes.
  void KeepWindow();

  TViewerSession& FSession;
  TPictureView* FView;
  TPictureOverlay* FOverlay;
  QLabel* FStatusLine = nullptr;

  int FWheelAngle = 0;  // Ctrl+wheel turn not yet a whole step
  enum class TDrag : std::uint8_t { None, Pan, Window, Measure } FDrag = TDrag::None;
  QPoint FDragStart;                         // global position where the drag began
  QPoint FScrollStart;                       // the scroll bars' values then
  double FCentreStart = 0, FWidthStart = 0;  // the window then, stored values
  bool FWindowQueued = false;                // a window is waiting for the event loop's next turn
  unsigned FLoadCount = 0;  // files shown: a window waiting is for the one shown when it was asked
  std::int32_t FQueuedLow = 0, FQueuedHigh = 0;
  bool FExplicitWindow = false;
  bool FFitted = false;       // the zoom is the fit
  QString FValueText, FNote;  // the status line's value and passing note
  QString FLastingNote;
  QString FWindowName;
  int FFileChoice = -1;  // the file's own window shown last by W; -1: none
  bool FTextShown = false, FCentred = false;
  std::int32_t FCineFrame = -1;  // the frame cine shows, -1: the session's
  // The series stepped through: what a step to a file of it keeps.
  TSeriesView FSeriesView;
  std::optional<TVOI> FKeptVOI;  // a window of the file's own through its rendering
  int FKeptTable = -1;           // or one of its VOI LUTs, by place
  // Measuring: every image's measurements, the editor of the shown one's, and what is drawn
  // over the picture (the overlays of the shown image as a picture, its calibration).
  TMeasurementStore FMeasureStore;
  TMeasureEditor FEditor{FMeasureStore};
  TMeasureLayer* FLayer;
  bool FOverlaysShown = true;
  bool FMeasureKeyValid = false;
  TImageKey FMeasureKey;
  QImage FOverlayImage;
  int FOverlayCount = 0;
  TCalibration FCalibration;
  TPictureTransform FLayerTransform;
};
