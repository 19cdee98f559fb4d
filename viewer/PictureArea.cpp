#include "viewer/PictureArea.h"

#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "charset/DICOMCharset.h"
#include "viewer/FormLayout.h"
#include "viewer/StatusText.h"
#include "viewer/ViewerText.h"

namespace {

// A right-button drag across about this many pixels sweeps the window over the frame's range.
constexpr double WindowDragPixels = 512;

constexpr int MarginX = FormLayout::PictureMargin.x(), MarginY = FormLayout::PictureMargin.y();

}  // namespace

// The pixmap reads the bitmap's bytes (three a pixel, rows without padding) in their format:
// nothing is copied or converted, and only what is painted is turned into the screen's format.
// The session never draws over a bitmap someone else holds.
QPixmap ShownAsIs(const std::shared_ptr<const TBitmap>& Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return {};
  using THold = std::shared_ptr<const TBitmap>;
  auto Hold = std::make_unique<THold>(Bitmap);
  const QImage Image(
      Bitmap->Bits().data(), Bitmap->Width(), Bitmap->Height(),
      static_cast<qsizetype>(Bitmap->BytesPerLine()), QImage::Format_RGB888,
      [](void* Held) { delete static_cast<THold*>(Held); }, Hold.get());
  if (Image.isNull()) throw EOutOfMemory();  // the image was not made and does not hold it
  Hold.release();                            // the image's now
  QPixmap Picture = QPixmap::fromImage(Image, Qt::NoFormatConversion);
  // A picture that cannot be had is an allocation failure like any other.
  if (Picture.isNull()) throw EOutOfMemory();
  return Picture;
}

TPictureArea::TPictureArea(TViewerSession& Session, QWidget* Parent)
    : QScrollArea(Parent), FSession(Session) {
  setObjectName(QStringLiteral("ScrollBox1"));
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The scrolled content reaches to the picture's right and bottom edges, and fills the visible
  // area when smaller.
  auto* Content = new QWidget;
  Content->setObjectName(QStringLiteral("ScrollBox1Content"));
  FView = new TPictureView(Content);
  FView->setObjectName(QStringLiteral("Image1"));
  FView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FView->setScaledContents(false);
  FView->setGeometry(MarginX, MarginY, FormLayout::PictureStartSize, FormLayout::PictureStartSize);
  Content->setMinimumSize(MarginX + FormLayout::PictureStartSize,
                          MarginY + FormLayout::PictureStartSize);
  setWidget(Content);
  // The picture's mouse: hovering shows the value under the cursor, dragging pans or windows.
  for (QWidget* Watched : {static_cast<QWidget*>(FView), Content}) {
    Watched->setMouseTracking(true);
    Watched->installEventFilter(this);
  }
  // The wheel that is not the picture's, before the area scrolls by it.
  viewport()->installEventFilter(this);
}

void TPictureArea::SetStatusLine(QLabel* Line) {
  FStatusLine = Line;
  ShowStatus();
}

void TPictureArea::ShowFile(const QPixmap& Picture, const std::shared_ptr<const TBitmap>& Bitmap) {
  FView->SetZoom(1);
  FDrag = TDrag::None;
  ++FLoadCount;
  FFitted = false;
  FExplicitWindow = false;
  FNote.clear();
  ShowPicture(Picture, Bitmap);
}

void TPictureArea::ShowPicture(const QPixmap& Picture,
                               const std::shared_ptr<const TBitmap>& Bitmap) {
  // A grey picture's bitmap repeats each grey three times.
  FView->SetPicture(Picture, Bitmap, FSession.Facts().Kind == TPictureKind::Grey);
  const QSize Size = TPictureView::ScaledSize({Bitmap->Width(), Bitmap->Height()}, FView->Zoom());
  FView->resize(Size.width(), FView->height());
  FView->resize(FView->width(), Size.height());
  SetContentSize(Size);
  RefreshValue();
  ShowStatus();
}

void TPictureArea::SetContentSize(QSize Picture) {
  widget()->setMinimumSize(MarginX + Picture.width(), MarginY + Picture.height());
}

// The pixel under a resting cursor may be another one, or have another value, now.
void TPictureArea::RefreshValue() {
  if (FValueText.isEmpty()) return;
  ShowValueAt(viewport()->mapFromGlobal(QCursor::pos()));
}

QPoint TPictureArea::PictureOrigin() const { return widget()->mapTo(viewport(), FView->pos()); }

QPoint TPictureArea::PictureAt(QPoint ViewportPoint) const {
  const QPointF At = QPointF(ViewportPoint - PictureOrigin()) / Zoom();
  return {static_cast<int>(std::floor(At.x())), static_cast<int>(std::floor(At.y()))};
}

void TPictureArea::SetZoom(double NewZoom, QPoint Anchor) {
  if (FView->PictureSize().isEmpty()) return;
  const QPointF At = QPointF(Anchor - PictureOrigin()) / Zoom();  // in picture pixels
  FView->SetZoom(NewZoom);
  SetContentSize(FView->size());
  setWidgetResizable(true);  // the scroll bars take the new size now, not later
  const double Zoomed = Zoom();
  horizontalScrollBar()->setValue(
      static_cast<int>(std::lround(MarginX + At.x() * Zoomed - Anchor.x())));
  verticalScrollBar()->setValue(
      static_cast<int>(std::lround(MarginY + At.y() * Zoomed - Anchor.y())));
  FFitted = false;
  RefreshValue();
  ShowStatus();
}

void TPictureArea::ZoomBy(int Steps, QPoint Anchor) {
  double Z = Zoom();
  for (int I = 0; I < std::abs(Steps); ++I) {
    const double Next = Steps > 0 ? Z * ZoomStep : Z / ZoomStep;
    Z = (Z < 1 && Next > 1) || (Z > 1 && Next < 1) ? 1.0 : Next;
  }
  SetZoom(Z, Anchor);
}

void TPictureArea::FitPicture() {
  const QSize Picture = FView->PictureSize();
  if (Picture.isEmpty()) return;
  // The area without scroll bars, the picture's margin kept on every side.
  const QSize Area = maximumViewportSize();
  const double Z = std::min(static_cast<double>(Area.width() - 2 * MarginX) / Picture.width(),
                            static_cast<double>(Area.height() - 2 * MarginY) / Picture.height());
  SetZoom(std::max(Z, TPictureView::MinZoom), {0, 0});
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  FFitted = true;
  ShowStatus();
}

void TPictureArea::ActualSize() {
  if (Zoom() != 1) SetZoom(1, KeyAnchor());
}

QPoint TPictureArea::KeyAnchor() const {
  const QWidget* Viewport = viewport();
  const QPoint Cursor = Viewport->mapFromGlobal(QCursor::pos());
  return Viewport->rect().contains(Cursor) ? Cursor : Viewport->rect().center();
}

void TPictureArea::SetNote(const QString& Note) {
  FNote = Note;
  ShowStatus();
}

void TPictureArea::SetWindow(std::int32_t Low, std::int32_t High) {
  if (!FSession.HasFile()) return;
  if (FSession.Facts().Kind != TPictureKind::Grey) {
    SetNote(QString::fromStdString(NoWindowNote(FSession.Facts().Kind)));
    return;
  }
  // Called from the event loop (a drag, a key): a failure shows in the status line, never in a
  // box that would stop the drag, and leaves the picture as it was.
  try {
    const TLoadResult Result = FSession.Redraw(Low, High);
    if (Result.Outcome == TLoadOutcome::Loaded) {
      FExplicitWindow = !(Low == 0 && High == 0);
      FNote.clear();
      ShowPicture(ShownAsIs(Result.Picture), Result.Picture);
      return;
    }
    FNote = QStringLiteral("The window cannot be applied: ") +
            MessageText(Result.Message.empty() ? std::string("the file cannot be read again")
                                               : Result.Message);
  } catch (...) {
    FNote = QStringLiteral("The window cannot be applied: ") +
            MessageText(FailureMessage(std::current_exception()));
  }
  ShowStatus();
}

// Mouse moves come faster than a large picture redraws: the newest window waits for the event
// loop's next turn, and the ones before it are never drawn.
void TPictureArea::QueueWindow(std::int32_t Low, std::int32_t High) {
  FQueuedLow = Low;
  FQueuedHigh = High;
  if (FWindowQueued) return;
  FWindowQueued = true;
  QTimer::singleShot(0, this, [this, Load = FLoadCount] {
    FWindowQueued = false;
    if (Load == FLoadCount) SetWindow(FQueuedLow, FQueuedHigh);
  });
}

void TPictureArea::ApplyFileWindow() {
  if (!FSession.HasFile()) return;
  std::int32_t Low = 0, High = 0;
  if (FSession.Facts().Kind != TPictureKind::Grey)
    SetNote(QString::fromStdString(NoWindowNote(FSession.Facts().Kind)));
  else if (!FSession.FileWindow(Low, High))
    SetNote(QStringLiteral("The file gives no window of its own"));
  else
    SetWindow(Low, High);
}

// The shown facts with the unit in characters: its bytes read in the file's character set, so
// the status texts are UTF-8 throughout.
static TShownFacts TextFacts(const TViewerSession& Session) {
  TShownFacts F = Session.Facts();
  if (!F.Unit.empty()) F.Unit = TCharacterSet(Session.CharacterSets().DataSet()).ToUtf8(F.Unit);
  return F;
}

void TPictureArea::ShowValueAt(QPoint ViewportPoint) {
  FValueText.clear();
  const QPoint Pixel = PictureAt(ViewportPoint);
  const QSize Size = FView->PictureSize();
  if (FSession.HasFile() && Pixel.x() >= 0 && Pixel.y() >= 0 && Pixel.x() < Size.width() &&
      Pixel.y() < Size.height()) {
    const TPixelValue Value = FSession.ValueAt(Pixel.x(), Pixel.y());
    const TShownFacts& F = FSession.Facts();
    const std::uint8_t* Drawn = nullptr;  // the pixel as drawn, for a palette picture
    if (F.Kind == TPictureKind::Palette) {
      const TBitmap& Bitmap = *FSession.Picture();
      Drawn = Bitmap.Bits().data() + static_cast<std::size_t>(Pixel.y()) * Bitmap.BytesPerLine() +
              3 * static_cast<std::size_t>(Pixel.x());
    }
    FValueText = VisibleText(PixelText(Pixel.x(), Pixel.y(), Value, TextFacts(FSession), Drawn));
  }
  ShowStatus();
}

// The value under the cursor, the window, the zoom and the note.
void TPictureArea::ShowStatus() {
  if (!FStatusLine) return;
  QStringList Parts;
  if (!FValueText.isEmpty()) Parts << FValueText;
  if (FSession.HasFile()) {
    const std::string Window =
        WindowText(TextFacts(FSession), FSession.Low(), FSession.High(), !FExplicitWindow);
    if (!Window.empty()) Parts << VisibleText(Window);
    Parts << DisplayText(ZoomText(Zoom(), FFitted));
  }
  if (!FNote.isEmpty()) Parts << FNote;
  FStatusLine->setText(Parts.join(QStringLiteral("  |  ")));
  FStatusLine->setToolTip(FStatusLine->text());  // whole, where the line is too short for it
}

bool TPictureArea::eventFilter(QObject* Watched, QEvent* Event) {
  if ((Watched == FView || Watched == widget()) &&
      PictureMouse(static_cast<QWidget*>(Watched), Event))
    return true;
  if (Watched == viewport() && Event->type() == QEvent::Wheel && ViewportWheel &&
      ViewportWheel(static_cast<QWheelEvent*>(Event)))
    return true;
  return QScrollArea::eventFilter(Watched, Event);
}

// The picture's mouse, over the picture or the area around it. Events it does not use (the
// plain wheel among them) go on to the controls beneath.
bool TPictureArea::PictureMouse(QWidget* Widget, QEvent* Event) {
  QWidget* Viewport = viewport();
  switch (Event->type()) {
    case QEvent::Wheel: {
      auto* Wheel = static_cast<QWheelEvent*>(Event);
      if (!(Wheel->modifiers() & Qt::ControlModifier)) return false;
      FWheelAngle += Wheel->angleDelta().y();
      const int Steps = FWheelAngle / 120;  // one step a notch; finer wheels add up to one
      FWheelAngle -= Steps * 120;
      if (Steps != 0) ZoomBy(Steps, Widget->mapTo(Viewport, Wheel->position().toPoint()));
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      if (FDrag != TDrag::None || !FSession.HasFile()) return false;
      FDragStart = Mouse->globalPosition().toPoint();
      if (Mouse->button() == Qt::LeftButton) {
        FDrag = TDrag::Pan;
        FScrollStart = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
        Widget->setCursor(Qt::ClosedHandCursor);
        return true;
      }
      if (Mouse->button() == Qt::RightButton) {
        if (FSession.Facts().Kind != TPictureKind::Grey) {
          SetNote(QString::fromStdString(NoWindowNote(FSession.Facts().Kind)));
          return true;
        }
        FDrag = TDrag::Window;
        FCentreStart = (static_cast<double>(FSession.Low()) + FSession.High()) / 2;
        FWidthStart = static_cast<double>(FSession.High()) - FSession.Low();
        return true;
      }
      return false;
    }
    case QEvent::MouseMove: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      const QPoint Delta = Mouse->globalPosition().toPoint() - FDragStart;
      if (FDrag == TDrag::Pan) {
        horizontalScrollBar()->setValue(FScrollStart.x() - Delta.x());
        verticalScrollBar()->setValue(FScrollStart.y() - Delta.y());
      } else if (FDrag == TDrag::Window) {
        // Right: wider, left: narrower; down: darker, up: brighter, MONOCHROME1 included.
        const TShownFacts& F = FSession.Facts();
        const double Range = std::max(static_cast<double>(F.AutoHigh) - F.AutoLow, 64.0);
        const double Step = Range / WindowDragPixels;
        const double Width = std::max(1.0, FWidthStart + Delta.x() * Step);
        const double Centre = FCentreStart + (F.Inverted ? -1 : 1) * Delta.y() * Step;
        constexpr double Min = INT32_MIN, Max = INT32_MAX;
        const double Low = std::clamp(std::floor(Centre - Width / 2), Min, Max - 1);
        const double High = std::clamp(Low + std::max(1.0, std::round(Width)), Low + 1, Max);
        auto L = static_cast<std::int32_t>(Low), H = static_cast<std::int32_t>(High);
        if (L == 0 && H == 0) H = 1;  // (0, 0) would ask for the automatic window
        QueueWindow(L, H);
      }
      ShowValueAt(Widget->mapTo(Viewport, Mouse->position().toPoint()));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      if ((FDrag == TDrag::Pan && Mouse->button() == Qt::LeftButton) ||
          (FDrag == TDrag::Window && Mouse->button() == Qt::RightButton)) {
        FDrag = TDrag::None;
        Widget->unsetCursor();
        return true;
      }
      return false;
    }
    case QEvent::Leave:
      if (Widget == widget() && !FValueText.isEmpty()) {
        FValueText.clear();
        ShowStatus();
      }
      return false;
    default:
      return false;
  }
}
