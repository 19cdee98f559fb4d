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

// How near (in screen pixels) a press must be to a handle or an outline to take it.
constexpr double HandleReach = 6;

bool SameTransform(const TPictureTransform& A, const TPictureTransform& B) {
  return A.Width == B.Width && A.Height == B.Height && A.Orientation == B.Orientation &&
         A.Zoom == B.Zoom && A.Origin == B.Origin;
}

// The overlays as a picture of the picture's size: their colour where any is set, transparent
// elsewhere.
QImage OverlayImage(const std::vector<TOverlay>& Overlays, QSize Size) {
  if (Overlays.empty() || Size.isEmpty()) return {};
  QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
  if (Image.isNull()) return {};
  Image.fill(Qt::transparent);
  const QRgb Colour = qRgb(OverlayColour[0], OverlayColour[1], OverlayColour[2]);
  for (const TOverlay& O : Overlays)
    for (int Y = 0; Y < O.Height && O.Top + Y < Size.height(); ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Image.scanLine(O.Top + Y));
      const std::uint8_t* Bits = O.Bits.data() + static_cast<std::size_t>(Y) * O.Width;
      for (int X = 0; X < O.Width && O.Left + X < Size.width(); ++X)
        if (Bits[X]) Row[O.Left + X] = Colour;
    }
  return Image;
}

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
  // The wheel that is not the picture's, before the area scrolls by it; the viewport's size,
  // which the centred picture and the text on it follow.
  viewport()->installEventFilter(this);
  // Overlays and measurements over the picture, beneath the text on it; both stand over the
  // visible part, not over the scrolled content.
  FLayer = new TMeasureLayer(viewport());
  FLayer->setGeometry(viewport()->rect());
  // The text on the picture stands over the visible part, not over the scrolled content.
  FOverlay = new TPictureOverlay(viewport());
  FOverlay->setGeometry(viewport()->rect());
  FOverlay->hide();
  for (QScrollBar* Bar : {horizontalScrollBar(), verticalScrollBar()})
    connect(Bar, &QScrollBar::valueChanged, this, [this] {
      if (FTextShown) FOverlay->SetPictureRect(ShownRect());
      RefreshMeasures();
    });
}

void TPictureArea::SetStatusLine(QLabel* Line) {
  FStatusLine = Line;
  ShowStatus();
}

void TPictureArea::ShowFile(const QPixmap& Picture, const std::shared_ptr<const TBitmap>& Bitmap) {
  FView->SetOrientation(TOrientation());
  FView->SetInverted(false);
  FView->SetZoom(1);
  FDrag = TDrag::None;
  ++FLoadCount;
  FFitted = false;
  FExplicitWindow = false;
  FNote.clear();
  FWindowName.clear();
  FFileChoice = -1;
  FCineFrame = -1;
  // A file the user opens starts its series afresh.
  FSeriesView.Forget();
  FSeriesView.Show(FSession.Reading().SeriesUID);
  FKeptVOI.reset();
  FKeptTable = -1;
  ShowPicture(Picture, Bitmap);
}

namespace {

TRescale RescaleOf(const TPictureFacts& F) {
  return F.Rescaled ? TRescale{F.Slope, F.Intercept} : TRescale{};
}

}  // namespace

void TPictureArea::ShowSeriesFile(const QPixmap& Picture,
                                  const std::shared_ptr<const TBitmap>& Bitmap) {
  if (!FSeriesView.Keeps(FSession.Reading().SeriesUID)) {
    ShowFile(Picture, Bitmap);
    return;
  }
  // Zoom, pan, orientation and inversion stay; a window chosen by hand is drawn again in this
  // file's own stored values.
  FDrag = TDrag::None;
  ++FLoadCount;
  FNote.clear();
  FCineFrame = -1;
  FFileChoice = -1;
  if (FSession.Facts().Kind == TPictureKind::Grey &&
      (FSeriesView.HasWindow() || FKeptVOI || FKeptTable >= 0)) {
    const TGreyTransforms& G = FSession.Reading().Grey;
    std::optional<TLoadResult> Result;
    try {
      if (FKeptTable >= 0 && static_cast<std::size_t>(FKeptTable) < G.LUTs.size())
        Result = FSession.Redraw(G.Rendering(G.LUTs[static_cast<std::size_t>(FKeptTable)]));
      else if (FKeptVOI && !FKeptVOI->IsLUT())
        Result = FSession.Redraw(G.Rendering(*FKeptVOI));
      else if (FSeriesView.HasWindow()) {
        std::int32_t Low = 0, High = 0;
        ToStoredWindow(FSeriesView.Window(), RescaleOf(FSession.Facts()), Low, High);
        Result = FSession.Redraw(Low, High);
      }
      if (Result && Result->Outcome == TLoadOutcome::Loaded) {
        FExplicitWindow = true;
        ShowPicture(ShownAsIs(Result->Picture), Result->Picture);
        return;
      }
    } catch (...) {
      Result.reset();
    }
    if (Result)
      FNote = QStringLiteral("The window cannot be applied: ") + MessageText(Result->Message);
  }
  FExplicitWindow = false;
  ShowPicture(Picture, Bitmap);
}

void TPictureArea::ShowPicture(const QPixmap& Picture,
                               const std::shared_ptr<const TBitmap>& Bitmap) {
  // A grey picture's bitmap repeats each grey three times.
  FView->SetPicture(Picture, Bitmap, FSession.Facts().Kind == TPictureKind::Grey);
  const QSize Size = FView->ShownSize();
  FView->resize(Size.width(), FView->height());
  FView->resize(FView->width(), Size.height());
  SetContentSize(Size);
  if (FFitted && FCentred) FitPicture();
  RefreshValue();
  RefreshOverlay();
  ShowStatus();
}

void TPictureArea::ShowCineFrame(const std::shared_ptr<const TBitmap>& Bitmap, std::int32_t Frame) {
  FCineFrame = Frame;
  FView->SetPicture(ShownAsIs(Bitmap), Bitmap, FSession.Facts().Kind == TPictureKind::Grey);
  RefreshOverlay();
}

void TPictureArea::SetContentSize(QSize) { PlaceView(); }

// The view at the designed margin from the top left, or centred in the area (as large as it may
// be, the content is at least the viewport's size); the content reaches the picture's far edges.
void TPictureArea::PlaceView() {
  const QSize Shown = FView->size();
  int X = MarginX, Y = MarginY;
  if (FCentred) {
    X = std::max(0, (viewport()->width() - Shown.width()) / 2);
    Y = std::max(0, (viewport()->height() - Shown.height()) / 2);
    FView->move(X, Y);
    widget()->setMinimumSize(2 * X + Shown.width(), 2 * Y + Shown.height());
    return;
  }
  if (FView->pos() != QPoint(X, Y)) FView->move(X, Y);
  widget()->setMinimumSize(X + Shown.width(), Y + Shown.height());
}

void TPictureArea::SetCentred(bool Centred) {
  FCentred = Centred;
  PlaceView();
  RefreshOverlay();
}

// The pixel under a resting cursor may be another one, or have another value, now.
void TPictureArea::RefreshValue() {
  if (FValueText.isEmpty()) return;
  ShowValueAt(viewport()->mapFromGlobal(QCursor::pos()));
}

QPoint TPictureArea::PictureOrigin() const { return widget()->mapTo(viewport(), FView->pos()); }

TPictureTransform TPictureArea::Transform() const {
  TPictureTransform T = FView->Transform();
  const QPoint Origin = PictureOrigin();
  T.Origin = {static_cast<double>(Origin.x()), static_cast<double>(Origin.y())};
  return T;
}

QRect TPictureArea::ShownRect() const {
  const TPictureTransform T = Transform();
  const TPicturePoint A = T.ToScreen({0, 0}), B = T.ToScreen({double(T.Width), double(T.Height)});
  return QRectF(QPointF(A.X, A.Y), QPointF(B.X, B.Y)).normalized().toAlignedRect();
}

QPoint TPictureArea::PictureAt(QPoint ViewportPoint) const {
  const TPicturePoint At = Transform().ToPicture(
      {static_cast<double>(ViewportPoint.x()), static_cast<double>(ViewportPoint.y())});
  return {static_cast<int>(std::floor(At.X)), static_cast<int>(std::floor(At.Y))};
}

void TPictureArea::SetZoom(double NewZoom, QPoint Anchor) {
  if (FView->PictureSize().isEmpty()) return;
  // The picture point under the anchor, brought back under it at the new zoom.
  const TPicturePoint At =
      Transform().ToPicture({static_cast<double>(Anchor.x()), static_cast<double>(Anchor.y())});
  FView->SetZoom(NewZoom);
  SetContentSize(FView->size());
  setWidgetResizable(true);  // the scroll bars take the new size now, not later
  const TPicturePoint Local = FView->Transform().ToScreen(At);
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(FView->x() + Local.X - Anchor.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(FView->y() + Local.Y - Anchor.y())));
  FFitted = false;
  RefreshValue();
  RefreshOverlay();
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
  QSize Picture = FView->PictureSize();
  if (Picture.isEmpty()) return;
  if (Orientation().Transposed()) Picture.transpose();
  // The area without scroll bars, the picture's margin kept on every side (none when centred).
  const QSize Area = maximumViewportSize();
  const int X = FCentred ? 0 : MarginX, Y = FCentred ? 0 : MarginY;
  const double Z = std::min(static_cast<double>(Area.width() - 2 * X) / Picture.width(),
                            static_cast<double>(Area.height() - 2 * Y) / Picture.height());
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
      FWindowName.clear();
      FFileChoice = -1;
      KeepWindow();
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

bool TPictureArea::SetRendering(const TGreyRendering& Rendering, const QString& Name) {
  try {
    const TLoadResult Result = FSession.Redraw(Rendering);
    if (Result.Outcome == TLoadOutcome::Loaded) {
      FExplicitWindow = true;
      FNote.clear();
      FWindowName = Name;
      KeepWindow();
      ShowPicture(ShownAsIs(Result.Picture), Result.Picture);
      return true;
    }
    FNote = QStringLiteral("The window cannot be applied: ") +
            MessageText(Result.Message.empty() ? std::string("the file cannot be read again")
                                               : Result.Message);
  } catch (...) {
    FNote = QStringLiteral("The window cannot be applied: ") +
            MessageText(FailureMessage(std::current_exception()));
  }
  ShowStatus();
  return false;
}

void TPictureArea::KeepWindow() {
  if (WindowChanged) WindowChanged();
  FKeptVOI.reset();
  FKeptTable = -1;
  FSeriesView.KeepAutomaticWindow();
  if (!FExplicitWindow) return;
  if (const TGreyRendering* R = FSession.Rendering()) {
    if (!R->VOI.IsLUT()) {
      FKeptVOI = R->VOI;
      return;
    }
    const TGreyTransforms& G = FSession.Reading().Grey;
    for (std::size_t K = 0; K < G.LUTs.size(); ++K)
      if (G.LUTs[K].LUT == R->VOI.LUT) FKeptTable = static_cast<int>(K);
    return;
  }
  FSeriesView.KeepWindow(
      ToModalityWindow(FSession.Low(), FSession.High(), RescaleOf(FSession.Facts())));
}

void TPictureArea::SetLastingNote(const QString& Note) {
  FLastingNote = Note;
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
  if (FSession.Facts().Kind != TPictureKind::Grey) {
    SetNote(QString::fromStdString(NoWindowNote(FSession.Facts().Kind)));
    return;
  }
  const std::size_t Count = FSession.Reading().Grey.VOIs().size();
  if (Count == 0) {
    SetNote(QStringLiteral("The file gives no window of its own"));
    return;
  }
  ApplyFileChoice(FFileChoice < 0 ? 0 : (static_cast<std::size_t>(FFileChoice) + 1) % Count, Count);
}

void TPictureArea::ApplyFileChoice(std::size_t Index, std::size_t Count) {
  const TGreyTransforms& G = FSession.Reading().Grey;
  const std::vector<TVOI> Choices = G.VOIs();
  if (Index >= Choices.size()) return;
  const TVOI& V = Choices[Index];
  // What the status line calls it: its place among several, what it is when not a plain
  // window, and the file's explanation.
  QStringList Details;
  if (V.IsLUT())
    Details << QStringLiteral("VOI LUT");
  else if (V.Function != TVOIFunction::Linear)
    Details << QString::fromLatin1(VOIFunctionName(V.Function));
  if (!V.Explanation.empty())
    Details << FileText(V.Explanation, TCharacterSet(FSession.CharacterSets().DataSet()));
  QString Name;
  if (Count > 1 || !Details.isEmpty()) {
    Name = Count > 1 ? QStringLiteral("File window %1 of %2").arg(Index + 1).arg(Count)
                     : QStringLiteral("File window");
    if (!Details.isEmpty()) Name += QStringLiteral(": ") + Details.join(QLatin1Char(' '));
  }
  // A plain window (LINEAR, through the rescale, turned over only where MONOCHROME1 is) is drawn
  // as every window of stored values is; the rest through the file's grey rendering.
  const TShownFacts& F = FSession.Facts();
  const bool Plain =
      !V.IsLUT() && V.Function == TVOIFunction::Linear && !G.ModalityLUT && G.Inverse == F.Inverted;
  if (Plain) {
    std::int32_t Low = 0, High = 0;
    StoredWindow(V.Center, V.Width, F.Rescaled ? F.Slope : 1.0, F.Rescaled ? F.Intercept : 0.0, Low,
                 High);
    SetWindow(Low, High);
    if (!(FExplicitWindow && FSession.Low() == Low && FSession.High() == High &&
          !FSession.Rendering()))
      return;
    FWindowName = Name;
  } else if (!SetRendering(G.Rendering(V), Name)) {
    return;
  }
  FFileChoice = static_cast<int>(Index);
  RefreshOverlay();
  ShowStatus();
}

void TPictureArea::ApplyPreset(int Key) {
  if (!FSession.HasFile()) return;
  if (FSession.Facts().Kind != TPictureKind::Grey) {
    SetNote(QString::fromStdString(NoWindowNote(FSession.Facts().Kind)));
    return;
  }
  if (FSession.Reading().Modality == "CT") {
    const TWindowPreset* P = CTPreset(Key);
    if (!P) return;
    std::int32_t Low = 0, High = 0;
    ToStoredWindow({P->Center, P->Width}, RescaleOf(FSession.Facts()), Low, High);
    SetWindow(Low, High);
    if (!(FExplicitWindow && FSession.Low() == Low && FSession.High() == High)) return;
    FWindowName = QString::fromLatin1(P->Name);
    FSeriesView.KeepWindow({P->Center, P->Width});  // the preset's own values, not rounded
    RefreshOverlay();
    ShowStatus();
    return;
  }
  const std::size_t Count = FSession.Reading().Grey.VOIs().size();
  const auto Index = static_cast<std::size_t>(Key - '2');
  if (Key < '2' || Index >= Count) {
    SetNote(Count == 0 ? QStringLiteral("The file gives no window of its own")
                       : QStringLiteral("The file gives %1 window%2 of its own")
                             .arg(Count)
                             .arg(Count == 1 ? QString() : QStringLiteral("s")));
    return;
  }
  ApplyFileChoice(Index, Count);
}

void TPictureArea::Reorient(const TOrientation& Orientation) {
  if (FView->PictureSize().isEmpty()) return;
  FView->SetOrientation(Orientation);
  SetContentSize(FView->size());
  if (FFitted) FitPicture();
  RefreshValue();
  RefreshOverlay();
  ShowStatus();
}

void TPictureArea::Change(void (TOrientation::*Step)()) {
  TOrientation O = Orientation();
  (O.*Step)();
  Reorient(O);
}

void TPictureArea::TurnClockwise() { Change(&TOrientation::TurnClockwise); }
void TPictureArea::TurnAnticlockwise() { Change(&TOrientation::TurnAnticlockwise); }
void TPictureArea::FlipLeftRight() { Change(&TOrientation::FlipLeftRight); }
void TPictureArea::FlipTopBottom() { Change(&TOrientation::FlipTopBottom); }

void TPictureArea::Invert() {
  if (FView->PictureSize().isEmpty()) return;
  FView->SetInverted(!FView->Inverted());
  ShowStatus();
}

void TPictureArea::SetTextShown(bool Shown) {
  FTextShown = Shown;
  RefreshOverlay();
}

void TPictureArea::RefreshOverlay() {
  RefreshMeasures();
  if (!FTextShown || !FSession.HasFile()) {
    FOverlay->hide();
    return;
  }
  const TShownFacts& F = FSession.Facts();
  const TReadingFacts& R = FSession.Reading();
  TCornerState S;
  if (SeriesPlace) SeriesPlace(S.Image, S.Images);
  if (S.Images < 2) S.Images = 0;
  S.Frames = FSession.FrameCount();
  S.Frame = (FCineFrame >= 0 ? FCineFrame : FSession.Frame()) + 1;
  S.HasWindow = F.Kind == TPictureKind::Grey && FSession.FrameCount() > 0;
  if (const TGreyRendering* Rendering = FSession.Rendering();
      Rendering && !Rendering->VOI.IsLUT()) {
    S.Center = Rendering->VOI.Center;
    S.Width = Rendering->VOI.Width;
  } else {
    const TModalityWindow W = ToModalityWindow(FSession.Low(), FSession.High(), RescaleOf(F));
    S.Center = W.Center;
    S.Width = W.Width;
  }
  if (F.Rescaled) S.Unit = F.Unit;
  S.AutomaticWindow = !FExplicitWindow;
  S.WindowName = FWindowName.toStdString();
  S.Zoom = Zoom();
  const TCharacterSet Texts(FSession.CharacterSets().DataSet());
  FOverlay->SetTexts(CornerTexts(R.Corners, S),
                     R.HasAxes ? EdgeLetters(R.Axes, Orientation()) : TEdgeLetters(),
                     [&Texts](const TCornerPart& Part) {
                       return FileText(Part.Text, Texts,
                                       Part.PersonName ? std::array<char, 2>{'P', 'N'}
                                                       : std::array<char, 2>{'L', 'O'});
                     });
  FOverlay->setGeometry(viewport()->rect());
  FOverlay->SetPictureRect(ShownRect());
  FOverlay->show();
  FOverlay->raise();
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

// The value under the cursor, the window (none for a file without a picture) and what it is, the
// zoom, the inversion, and the notes.
void TPictureArea::ShowStatus() {
  if (!FStatusLine) return;
  QStringList Parts;
  if (!FValueText.isEmpty()) Parts << FValueText;
  if (FSession.HasFile()) {
    const TShownFacts F = TextFacts(FSession);
    if (FSession.FrameCount() > 0) {
      const TGreyRendering* Rendering = FSession.Rendering();
      const std::string Window =
          Rendering && F.Kind == TPictureKind::Grey
              ? RenderingText(F, *Rendering)
              : WindowText(F, FSession.Low(), FSession.High(), !FExplicitWindow);
      if (!Window.empty()) Parts << VisibleText(Window);
      if (!FWindowName.isEmpty()) Parts << FWindowName;
    }
    Parts << DisplayText(ZoomText(Zoom(), FFitted));
    if (FView->Inverted()) Parts << QStringLiteral("Inverted");
    if (FEditor.Tool() != TMeasureTool::None)
      Parts << QString::fromStdString(ToolStatusText(FEditor.Tool(), FCalibration));
    const std::vector<TMeasurement>& Shown = FEditor.Measurements();
    if (FEditor.Selected() >= 0 && FEditor.Selected() < static_cast<int>(Shown.size())) {
      const std::vector<std::string> Label =
          MeasurementLabel(Shown[static_cast<std::size_t>(FEditor.Selected())], LabelContext());
      QStringList Lines;
      for (const std::string& Line : Label) Lines << QString::fromStdString(Line);
      if (!Lines.isEmpty()) Parts << Lines.join(QStringLiteral(", "));
    }
  }
  if (!FLastingNote.isEmpty()) Parts << FLastingNote;
  if (!FNote.isEmpty()) Parts << FNote;
  FStatusLine->setText(Parts.join(QStringLiteral("  |  ")));
  FStatusLine->setToolTip(FStatusLine->text());  // whole, where the line is too short for it
  if (FTextShown) RefreshOverlay();
}

bool TPictureArea::eventFilter(QObject* Watched, QEvent* Event) {
  if ((Watched == FView || Watched == widget()) &&
      PictureMouse(static_cast<QWidget*>(Watched), Event))
    return true;
  if (Watched == viewport() && Event->type() == QEvent::Wheel && ViewportWheel &&
      ViewportWheel(static_cast<QWheelEvent*>(Event)))
    return true;
  if (Watched == viewport() && Event->type() == QEvent::Resize) {
    FOverlay->setGeometry(viewport()->rect());
    FLayer->setGeometry(viewport()->rect());
    if (FCentred && FFitted)
      QTimer::singleShot(0, this, [this] {
        if (FCentred && FFitted) FitPicture();
      });
    PlaceView();
    if (FTextShown) FOverlay->SetPictureRect(ShownRect());
  }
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
      if (Mouse->button() == Qt::LeftButton && FSession.FrameCount() > 0 &&
          FEditor.Press(PicturePoint(Widget, Mouse->position()), HandleReach / Zoom())) {
        FDrag = TDrag::Measure;
        RefreshMeasures(true);
        ShowStatus();
        return true;
      }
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
    case QEvent::MouseButtonDblClick: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      if (Mouse->button() != Qt::LeftButton || !DoubleClicked) return false;
      // With a tool, a double click is two clicks of it, not the reading view.
      if (FEditor.Tool() != TMeasureTool::None || FEditor.Busy()) return true;
      FDrag = TDrag::None;
      Widget->unsetCursor();
      DoubleClicked();
      return true;
    }
    case QEvent::MouseMove: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      const QPoint Delta = Mouse->globalPosition().toPoint() - FDragStart;
      if (FDrag == TDrag::Measure) {
        if (FEditor.Drag(PicturePoint(Widget, Mouse->position()))) RefreshMeasures(true);
      } else if (FDrag == TDrag::None && FEditor.Busy()) {
        if (FEditor.Hover(PicturePoint(Widget, Mouse->position()))) RefreshMeasures(true);
      } else if (FDrag == TDrag::Pan) {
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
      if (FDrag == TDrag::Measure && Mouse->button() == Qt::LeftButton) {
        FDrag = TDrag::None;
        FEditor.Release(PicturePoint(Widget, Mouse->position()));
        RefreshMeasures(true);
        ShowStatus();
        return true;
      }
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

// --- Measuring ----------------------------------------------------------------------------

TImageKey TPictureArea::MeasureKey() const {
  if (!FSession.HasFile()) return {};
  return {FSession.FileName(), ShownFrame()};
}

TPicturePoint TPictureArea::PicturePoint(QWidget* Widget, QPointF Point) const {
  const QPointF At = QPointF(Widget->mapTo(viewport(), QPoint(0, 0))) + Point;
  return Transform().ToPicture({At.x(), At.y()});
}

TLabelContext TPictureArea::LabelContext() const {
  TLabelContext C;
  C.Calibration = FCalibration;
  if (FSession.HasFile()) {
    const TShownFacts F = TextFacts(FSession);
    if (F.Rescaled) C.Unit = F.Unit;
    C.Luma = FSession.ValuesAreLuma();
  }
  return C;
}

void TPictureArea::RefreshMeasures(bool Changed) {
  const TImageKey Key = MeasureKey();
  if (!FMeasureKeyValid || !(Key == FMeasureKey)) {
    FMeasureKey = Key;
    FMeasureKeyValid = true;
    FEditor.SetImage(Key);
    const std::vector<TOverlay> Overlays =
        FSession.HasFile() ? FSession.Overlays(ShownFrame()) : std::vector<TOverlay>();
    FOverlayCount = static_cast<int>(Overlays.size());
    FOverlayImage = OverlayImage(Overlays, FView->PictureSize());
    FCalibration = FSession.HasFile() ? FSession.Calibration(ShownFrame()) : TCalibration();
    Changed = true;
  }
  // Regions drawn or moved since get their statistics.
  if (FSession.HasFile() && !FMeasureStore.Of(Key).empty())
    for (TMeasurement& M : FMeasureStore.On(Key))
      if (M.IsRegion() && !M.StatsValid && M.Complete()) {
        M.Stats = FSession.RegionStats(ShownFrame(), M.Kind, M.Points[0], M.Points[1]);
        M.StatsValid = true;
        Changed = true;
      }
  const TPictureTransform T = Transform();
  if (!SameTransform(T, FLayerTransform)) {
    FLayerTransform = T;
    Changed = true;
  }
  if (!Changed) return;
  // A region being drawn shows its statistics as it grows, while they take little time.
  std::optional<TMeasurement> Draft;
  if (const TMeasurement* D = FEditor.Draft()) {
    Draft = *D;
    const double Box =
        std::fabs((D->Points[1].X - D->Points[0].X) * (D->Points[1].Y - D->Points[0].Y));
    if (D->IsRegion() && Box <= (1 << 20)) {
      Draft->Stats = FSession.RegionStats(ShownFrame(), D->Kind, D->Points[0], D->Points[1]);
      Draft->StatsValid = true;
    }
  }
  FLayer->SetTransform(T);
  FLayer->SetOverlays(FOverlaysShown ? FOverlayImage : QImage());
  FLayer->SetMeasurements(FEditor.Measurements(), Draft ? &*Draft : nullptr, FEditor.Selected(),
                          LabelContext());
  FLayer->update();
}

void TPictureArea::ToggleTool(TMeasureTool Tool) {
  FEditor.ToggleTool(Tool);
  const bool Drawing = FEditor.Tool() != TMeasureTool::None;
  FView->setCursor(Drawing ? Qt::CrossCursor : Qt::ArrowCursor);
  widget()->setCursor(Drawing ? Qt::CrossCursor : Qt::ArrowCursor);
  RefreshMeasures(true);
  ShowStatus();
}

bool TPictureArea::EscapeMeasure() {
  const bool HadTool = FEditor.Tool() != TMeasureTool::None;
  if (!FEditor.Escape()) return false;
  if (FDrag == TDrag::Measure) FDrag = TDrag::None;
  if (HadTool && FEditor.Tool() == TMeasureTool::None) {
    FView->unsetCursor();
    widget()->unsetCursor();
  }
  RefreshMeasures(true);
  ShowStatus();
  return true;
}

void TPictureArea::DeleteMeasurement() {
  if (FDrag == TDrag::Measure) return;
  if (FEditor.DeleteSelected()) {
    RefreshMeasures(true);
    ShowStatus();
  }
}

void TPictureArea::DeleteAllMeasurements() {
  if (FDrag == TDrag::Measure) FDrag = TDrag::None;
  if (FEditor.DeleteAll()) {
    RefreshMeasures(true);
    ShowStatus();
  }
}

void TPictureArea::ToggleOverlays() {
  FOverlaysShown = !FOverlaysShown;
  RefreshMeasures(true);
  if (!FSession.HasFile()) return;
  if (FOverlayCount == 0)
    SetNote(QStringLiteral("The picture has no overlays"));
  else
    SetNote(QStringLiteral("%1 overlay%2 %3")
                .arg(FOverlayCount)
                .arg(FOverlayCount == 1 ? QString() : QStringLiteral("s"))
                .arg(FOverlaysShown ? QStringLiteral("shown") : QStringLiteral("hidden")));
}

QImage TPictureArea::ShownImage() {
  RefreshMeasures();
  QRect Part = viewport()->rect();
  if (!FTextShown) Part = Part.intersected(ShownRect());
  if (Part.isEmpty()) return {};
  return viewport()->grab(Part).toImage();
}
