#include "viewer/PictureView.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The picture at half its size, each pixel the mean of the 2 x 2 it covers (an odd last row or
// column the mean of what there is): shrinking through such halvings takes every pixel into
// account, as smooth scaling should, at the cost of one pass over the picture. Grey: the source's
// pixels are grey (R = G = B), and the half is made of one byte a pixel, a third of the work.
QImage Halved(const QImage& Source, bool Grey) {
  const int W = Source.width(), H = Source.height();
  const std::size_t In = Source.format() == QImage::Format_Grayscale8 ? 1 : 3, Out = Grey ? 1 : In;
  QImage Half((W + 1) / 2, (H + 1) / 2,
              Out == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  if (Half.isNull()) return Half;
  // Per pair of rows: the column sums, then the sums of neighbouring pixels, both plain loops
  // the compiler vectorises; then every second pixel's sum, as the mean.
  const std::size_t Bytes = Out * static_cast<std::size_t>(W);
  std::vector<std::uint16_t> Columns(Bytes + Out, 0), Pairs(Bytes, 0);
  const int HalfWidth = Half.width(), HalfHeight = Half.height();
  for (int Y = 0; Y < HalfHeight; ++Y) {
    const uchar* A = Source.constScanLine(2 * Y);
    const uchar* B = Source.constScanLine(std::min(2 * Y + 1, H - 1));
    if (In == Out)
      for (std::size_t I = 0; I < Bytes; ++I) Columns[I] = static_cast<std::uint16_t>(A[I] + B[I]);
    else
      for (std::size_t I = 0; I < Bytes; ++I)
        Columns[I] = static_cast<std::uint16_t>(A[3 * I] + B[3 * I]);
    if (W % 2)  // the last column counts twice, as if repeated
      for (std::size_t I = Bytes; I < Bytes + Out; ++I) Columns[I] = Columns[I - Out];
    for (std::size_t I = 0; I < Bytes; ++I)
      Pairs[I] = static_cast<std::uint16_t>(Columns[I] + Columns[I + Out]);
    uchar* Row = Half.scanLine(Y);
    for (std::size_t X = 0; X < static_cast<std::size_t>(HalfWidth); ++X)
      for (std::size_t C = 0; C < Out; ++C)
        Row[Out * X + C] = static_cast<uchar>((Pairs[2 * Out * X + C] + 2) >> 2);
  }
  return Half;
}

}  // namespace

TPictureView::TPictureView(QWidget* Parent) : QLabel(Parent) {}

void TPictureView::SetPicture(const QPixmap& Picture, std::shared_ptr<const TBitmap> Bitmap,
                              bool Grey) {
  FLevels.clear();
  FBitmap = std::move(Bitmap);
  FGrey = Grey;
  setPixmap(Picture);
  SetZoom(FZoom);
  update();
}

QSize TPictureView::PictureSize() const {
  if (!FBitmap || FBitmap->Empty()) return {0, 0};
  return {FBitmap->Width(), FBitmap->Height()};
}

QSize TPictureView::ScaledSize(QSize Picture, double Zoom) {
  if (Zoom == 1) return Picture;
  // At least one pixel of a picture that has any.
  auto Scaled = [Zoom](int N) {
    return N <= 0 ? 0 : std::max(1, static_cast<int>(std::lround(N * Zoom)));
  };
  return {Scaled(Picture.width()), Scaled(Picture.height())};
}

void TPictureView::SetZoom(double Zoom) {
  FZoom = std::clamp(Zoom, MinZoom, MaxZoom);
  if (!PictureSize().isEmpty()) resize(ShownSize());
  update();
}

QSize TPictureView::ShownSize() const {
  const QSize Size = ScaledSize(PictureSize(), FZoom);
  return FOrientation.Transposed() ? Size.transposed() : Size;
}

void TPictureView::SetOrientation(const TOrientation& Orientation) {
  FOrientation = Orientation;
  SetZoom(FZoom);
}

void TPictureView::SetInverted(bool Inverted) {
  FInverted = Inverted;
  update();
}

TPictureTransform TPictureView::Transform() const {
  TPictureTransform T;
  const QSize Picture = PictureSize();
  T.Width = Picture.width();
  T.Height = Picture.height();
  T.Orientation = FOrientation;
  T.Zoom = FZoom;
  return T;
}

const QImage& TPictureView::Reduced(int Level) {
  if (FLevels.empty())
    FLevels.emplace_back(FBitmap->Bits().data(), FBitmap->Width(), FBitmap->Height(),
                         static_cast<qsizetype>(FBitmap->BytesPerLine()), QImage::Format_RGB888);
  while (static_cast<int>(FLevels.size()) <= Level) {
    const QImage& Last = FLevels.back();
    if (Last.width() == 1 && Last.height() == 1) return Last;
    QImage Next = Halved(Last, FGrey);
    if (Next.isNull()) return Last;  // no memory for it: the larger one, scaled further
    FLevels.push_back(std::move(Next));
  }
  return FLevels[static_cast<std::size_t>(Level)];
}

void TPictureView::paintEvent(QPaintEvent* Event) {
  const bool AsStored = FOrientation == TOrientation();
  if (!FBitmap || FBitmap->Empty() || (FZoom == 1 && AsStored && !FInverted)) {
    QLabel::paintEvent(Event);
    return;
  }
  // Enlarged, each picture pixel shows as a square of its own value; shrunk, the halving nearest
  // above the zoom is scaled the rest of the way smoothly.
  int Level = 0;
  if (FZoom < 1) Level = std::max(0, static_cast<int>(std::floor(std::log2(1 / FZoom) + 1e-9)));
  const QImage& Image = Reduced(Level);
  QPainter Painter(this);
  Painter.setClipRect(Event->rect());
  Painter.setRenderHint(QPainter::SmoothPixmapTransform, FZoom < 1);
  if (AsStored) {
    // The whole picture's place, clipped to what is repainted: the same mapping whatever part is.
    Painter.drawImage(QRectF(QPointF(0, 0), QSizeF(ScaledSize(PictureSize(), FZoom))), Image);
  } else {
    // Picture points to the view's: the transform's corners, so the mapping is its alone.
    const TPictureTransform T = Transform();
    const TPicturePoint O = T.ToScreen({0, 0}), X = T.ToScreen({1, 0}), Y = T.ToScreen({0, 1});
    Painter.setTransform(QTransform(X.X - O.X, X.Y - O.Y, Y.X - O.X, Y.Y - O.Y, O.X, O.Y));
    Painter.drawImage(QRectF(0, 0, T.Width, T.Height), Image);
    Painter.resetTransform();
  }
  if (FInverted) {
    // Each colour c becomes 255 - c: the difference with white.
    Painter.setCompositionMode(QPainter::CompositionMode_Difference);
    Painter.fillRect(rect(), Qt::white);
  }
}
