/*
 * A transparent layer over the picture that paints overlay bitmaps and measurements in screen
 * coordinates. SetTransform, SetOverlays and SetMeasurements each store a copy and schedule no
 * paint. paintEvent draws the overlays through an affine map derived from the transform, then all
 * outlines, then all labels, with the draft on top. Mouse events pass through to the widget
 * beneath.
 */
#include "viewer/MeasureLayer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

QPointF Screen(const TPictureTransform& T, TPicturePoint P) {
  const TPicturePoint S = T.ToScreen(P);
  return {S.X, S.Y};
}

// A line in colour with a dark edge, which reads on any grey.
void Stroke(QPainter& Painter, const QPainterPath& Path, const QColor& Colour, bool Dashed) {
  // A 3.5-pixel dark pen goes under a 1.6-pixel coloured one, leaving a dark edge of about 0.95
  // pixels on each side.
  Painter.strokePath(Path, QPen(QColor(0, 0, 0, 190), 3.5, Qt::SolidLine, Qt::RoundCap));
  QPen Pen(Colour, 1.6, Dashed ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap);
  Painter.strokePath(Path, Pen);
}

}  // namespace

TMeasureLayer::TMeasureLayer(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without a system background, only what paintEvent draws covers the picture below.
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("MeasureLayer"));
  QFont Font = font();
  Font.setPixelSize(12);
  setFont(Font);
}

void TMeasureLayer::SetTransform(const TPictureTransform& Transform) { FTransform = Transform; }

void TMeasureLayer::SetOverlays(const QImage& Overlays) { FOverlays = Overlays; }

void TMeasureLayer::SetMeasurements(const std::vector<TMeasurement>& Shown,
                                    const TMeasurement* Draft, int Selected,
                                    const TLabelContext& Context) {
  // The copies let the caller change or free its vectors and draft afterwards. A null Draft clears
  // the stored draft.
  FShown = Shown;
  FDraft.reset();
  if (Draft) FDraft = *Draft;
  // A Selected value that matches no index of Shown marks nothing as selected.
  FSelected = Selected;
  FContext = Context;
}

void TMeasureLayer::paintEvent(QPaintEvent*) {
  // Nothing is drawn until the transform has a picture size.
  if (FTransform.Width <= 0 || FTransform.Height <= 0) return;
  QPainter Painter(this);
  const TPictureTransform& T = FTransform;
  if (!FOverlays.isNull()) {
    // Picture pixels as squares, as the picture itself is shown enlarged.
    const QPointF O = Screen(T, {0, 0}), X = Screen(T, {1, 0}), Y = Screen(T, {0, 1});
    Painter.setTransform(
        QTransform(X.x() - O.x(), X.y() - O.y(), Y.x() - O.x(), Y.y() - O.y(), O.x(), O.y()));
    // Each overlay pixel fills one picture pixel's square.
    Painter.drawImage(QRectF(0, 0, FOverlays.width(), FOverlays.height()), FOverlays);
    // The reset is needed because measurements are painted in screen coordinates.
    Painter.resetTransform();
  }
  Painter.setRenderHint(QPainter::Antialiasing);
  // Every outline first, then every label, so that no line crosses a label.
  for (const bool Labels : {false, true}) {
    for (std::size_t I = 0; I < FShown.size(); ++I)
      Draw(Painter, FShown[I], static_cast<int>(I) == FSelected, false, Labels);
    if (FDraft) Draw(Painter, *FDraft, false, true, Labels);
  }
}

void TMeasureLayer::Draw(QPainter& Painter, const TMeasurement& M, bool Selected, bool Draft,
                         bool Label) {
  const TPictureTransform& T = FTransform;
  // With fewer than two points there is nothing to draw or label.
  if (M.Points.size() < 2) return;
  const QColor Colour = Selected ? SelectedColour() : MeasureColour();
  QPainterPath Path;
  std::vector<QPointF> P;
  for (const TPicturePoint& Q : M.Points) P.push_back(Screen(T, Q));
  QPointF LabelAt;
  switch (M.Kind) {
    case TMeasureKind::Length:
      Path.moveTo(P[0]);
      Path.lineTo(P[1]);
      LabelAt = P[1] + QPointF(8, 6);
      break;
    case TMeasureKind::Angle:
      Path.moveTo(P[0]);
      Path.lineTo(P[1]);
      if (P.size() > 2) Path.lineTo(P[2]);
      LabelAt = P[1] + QPointF(8, 6);
      break;
    case TMeasureKind::Ellipse:
    case TMeasureKind::Rectangle: {
      // Turned by quarters and flipped, the box stays upright on the screen.
      const QRectF Box = QRectF(P[0], P[1]).normalized();
      if (M.Kind == TMeasureKind::Ellipse)
        Path.addEllipse(Box);
      else
        Path.addRect(Box);
      LabelAt = Box.bottomLeft() + QPointF(0, 6);
      break;
    }
  }
  if (!Label) {
    Stroke(Painter, Path, Colour, Draft);
    if (Selected)
      for (const TPicturePoint& H : Handles(M)) {
        const QPointF S = Screen(T, H);
        Painter.setPen(QPen(Qt::black, 1));
        Painter.setBrush(Colour);
        // Each handle is a 7 x 7 square centred on its corner.
        Painter.drawRect(QRectF(S.x() - 3.5, S.y() - 3.5, 7, 7));
      }
    return;
  }

  const std::vector<std::string> Lines = MeasurementLabel(M, FContext);
  if (Lines.empty()) return;
  const QFontMetrics Metrics(font());
  QStringList Texts;
  int Width = 0;
  for (const std::string& L : Lines) {
    Texts << QString::fromStdString(L);
    Width = std::max(Width, Metrics.horizontalAdvance(Texts.back()));
  }
  const int Pad = 3, Line = Metrics.height();
  // With two lines of 15-pixel height, the box is 2 x 15 + 6 = 36 pixels tall.
  QRectF Box(LabelAt, QSizeF(Width + 2 * Pad, Line * Texts.size() + 2 * Pad));
  // Kept inside the area: a label below the bottom edge goes above, one past the right edge
  // comes back in.
  if (Box.bottom() > height()) Box.moveBottom(std::max(Box.height(), LabelAt.y() - 12));
  if (Box.right() > width()) Box.moveRight(width());
  // The left edge is checked last, so a label wider than the layer stays aligned to the left.
  if (Box.left() < 0) Box.moveLeft(0);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(QColor(0, 0, 0, 150));
  Painter.drawRoundedRect(Box, 3, 3);
  Painter.setPen(Colour);
  for (int K = 0; K < Texts.size(); ++K)
    Painter.drawText(QPointF(Box.left() + Pad, Box.top() + Pad + K * Line + Metrics.ascent()),
                     Texts[K]);
}
