// TPictureArea: the scroll area of the page "Picture" (Form1's ScrollBox1) and the picture's view
// in it (Image1): zoom around a point, the fit and 1:1, panning with the left button, the window
// dragged with the right button or chosen by key, and the value of the pixel under the cursor.
// It keeps the status line: that value, the window, the zoom and a passing note.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QScrollArea>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "decoder/Bitmap.h"
#include "viewer/PictureView.h"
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
  // The label the status line is written to.
  void SetStatusLine(QLabel* Line);
  // A wheel turn the picture does not take (all but Ctrl+wheel), asked before the area scrolls
  // by it: true when it took the turn.
  std::function<bool(QWheelEvent* Wheel)> ViewportWheel;

  // Shows the picture of a file just loaded, unscaled and with the automatic window; a drag or
  // a window waiting for the event loop belongs to the file before.
  void ShowFile(const QPixmap& Picture, const std::shared_ptr<const TBitmap>& Bitmap);
  // Shows another picture of the shown file (a frame, a window) at the zoom it has.
  void ShowPicture(const QPixmap& Picture, const std::shared_ptr<const TBitmap>& Bitmap);

  double Zoom() const { return FView->Zoom(); }
  // Zooms to Zoom keeping the picture point under Anchor (viewport coordinates) where it is.
  void SetZoom(double Zoom, QPoint Anchor);
  // Steps zoom steps in (out when negative) around Anchor; a step across 1:1 stops there.
  void ZoomBy(int Steps, QPoint Anchor);
  // The whole picture in the area, enlarged or shrunk.
  void FitPicture();
  void ActualSize();
  // Where keys zoom around: the cursor when it is over the area, else the area's middle.
  QPoint KeyAnchor() const;
  // The picture pixel (column, row) under Point of the viewport; may lie outside the picture.
  QPoint PictureAt(QPoint ViewportPoint) const;

  // Draws the shown picture with the window Low..High of stored values (0, 0: automatic); a
  // failure shows in the status line, never in a box that would stop a drag.
  void SetWindow(std::int32_t Low, std::int32_t High);
  // The file's own window; says so in the status line when the file gives none.
  void ApplyFileWindow();
  // True when the user chose the window: the frames of the file keep it.
  bool ExplicitWindow() const { return FExplicitWindow; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QPoint PictureOrigin() const;  // the picture's top-left corner in viewport coordinates
  void SetContentSize(QSize Picture);
  void QueueWindow(std::int32_t Low, std::int32_t High);
  bool PictureMouse(QWidget* Widget, QEvent* Event);
  void ShowValueAt(QPoint ViewportPoint);
  void RefreshValue();
  void ShowStatus();
  void SetNote(const QString& Note);

  TViewerSession& FSession;
  TPictureView* FView;
  QLabel* FStatusLine = nullptr;

  int FWheelAngle = 0;  // Ctrl+wheel turn not yet a whole step
  enum class TDrag : std::uint8_t { None, Pan, Window } FDrag = TDrag::None;
  QPoint FDragStart;                         // global position where the drag began
  QPoint FScrollStart;                       // the scroll bars' values then
  double FCentreStart = 0, FWidthStart = 0;  // the window then, stored values
  bool FWindowQueued = false;                // a window is waiting for the event loop's next turn
  unsigned FLoadCount = 0;  // files shown: a window waiting is for the one shown when it was asked
  std::int32_t FQueuedLow = 0, FQueuedHigh = 0;
  bool FExplicitWindow = false;
  bool FFitted = false;       // the zoom is the fit
  QString FValueText, FNote;  // the status line's value and passing note
};
