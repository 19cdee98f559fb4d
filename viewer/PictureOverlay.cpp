/*
 * Draws the corner texts and the orientation letters over the picture, as a widget that paints no
 * background and takes no mouse input. SetTexts turns each corner's parts into one string per line
 * and stores them with the letters, repainting only when something changed. Clear empties both,
 * and SetPictureRect moves the letters. paintEvent stacks the top corners down from the margin and
 * the bottom corners up to it, then centres each letter just inside the middle of an edge of the
 * picture's visible part.
 */
#include "viewer/PictureOverlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

TPictureOverlay::TPictureOverlay(QWidget* Parent) : QWidget(Parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("PictureOverlay"));
  QFont Font = font();
  // A fixed pixel size keeps the corner lines the same height whatever the screen's scaling.
  Font.setPixelSize(13);
  setFont(Font);
}

void TPictureOverlay::SetTexts(const TCornerTexts& Texts, const TEdgeLetters& Letters,
                               const std::function<QString(const TCornerPart&)>& FileText) {
  // Index 0 is top left, 1 top right, 2 bottom left and 3 bottom right; paintEvent relies on this
  // order.
  const std::vector<TCornerLine>* Corners[] = {&Texts.TopLeft, &Texts.TopRight, &Texts.BottomLeft,
                                               &Texts.BottomRight};
  std::array<QStringList, 4> Lines;
  for (std::size_t K = 0; K < 4; ++K)
    for (const TCornerLine& Line : *Corners[K]) {
      QString Text;
      for (const TCornerPart& Part : Line) {
        QString Piece = Part.FromFile ? FileText(Part) : QString::fromUtf8(Part.Text);
        // In a person name each caret becomes a space, and simplified trims the ends and collapses
        // runs, so "A^B^^" becomes "A B".
        if (Part.PersonName) Piece = Piece.replace(QLatin1Char('^'), QLatin1Char(' ')).simplified();
        Text += Piece;
      }
      Lines[K] << Text;
    }
  // The order is left, right, top, bottom, the order the Letter calls in paintEvent use.
  const std::array<QString, 4> Edges = {
      QString::fromLatin1(Letters.Left), QString::fromLatin1(Letters.Right),
      QString::fromLatin1(Letters.Top), QString::fromLatin1(Letters.Bottom)};
  // The overlay is transparent: repainting it repaints the picture beneath, so only a change
  // does (the status line asks at every move of the mouse).
  if (Lines == FCorners && Edges == FLetters) return;
  FCorners = std::move(Lines);
  FLetters = Edges;
  update();
}

void TPictureOverlay::Clear() {
  for (QStringList& C : FCorners) C.clear();
  for (QString& L : FLetters) L.clear();
  update();
}

void TPictureOverlay::SetPictureRect(const QRect& Picture) {
  if (Picture == FPicture) return;
  FPicture = Picture;
  update();
}

void TPictureOverlay::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics Metrics(font());
  const int Line = Metrics.height(), Margin = 6;
  // Light text with a dark edge reads on any grey.
  auto Draw = [&](int X, int Y, const QString& Text, bool Right) {
    // Right-aligned text ends at X, so its advance is taken off the start.
    if (Right) X -= Metrics.horizontalAdvance(Text);
    QPainterPath Path;
    // addText puts the baseline at its y; adding the ascent makes Y the top of the line.
    Path.addText(X, Y + Metrics.ascent(), font(), Text);
    // The stroke is drawn before the fill, so only the outer half of the dark outline shows around
    // the light letters.
    Painter.strokePath(Path, QPen(QColor(0, 0, 0, 200), 3));
    Painter.fillPath(Path, QColor(255, 255, 220));
  };
  const int W = width(), H = height();
  for (int K = 0; K < FCorners[0].size(); ++K)
    Draw(Margin, Margin + K * Line, FCorners[0][K], false);
  for (int K = 0; K < FCorners[1].size(); ++K)
    Draw(W - Margin, Margin + K * Line, FCorners[1][K], true);
  for (int K = 0; K < FCorners[2].size(); ++K)
    Draw(Margin, H - Margin - (FCorners[2].size() - K) * Line, FCorners[2][K], false);
  for (int K = 0; K < FCorners[3].size(); ++K)
    Draw(W - Margin, H - Margin - (FCorners[3].size() - K) * Line, FCorners[3][K], true);

  // The letters follow only the visible part of the picture; when none of it lies in the overlay,
  // no letter is drawn.
  const QRect P = FPicture.intersected(rect());
  if (P.isEmpty()) return;
  QFont Bold = font();
  Bold.setBold(true);
  Bold.setPixelSize(16);
  Painter.setFont(Bold);
  const QFontMetrics B(Bold);
  auto Letter = [&](const QString& Text, int X, int Y) {  // centred on X, Y
    if (Text.isEmpty()) return;
    QPainterPath Path;
    // Half the advance to the left of X and half the line height above Y centre the text on the
    // point.
    Path.addText(X - B.horizontalAdvance(Text) / 2, Y + B.ascent() - B.height() / 2, Bold, Text);
    Painter.strokePath(Path, QPen(QColor(0, 0, 0, 200), 3));
    Painter.fillPath(Path, QColor(255, 255, 120));
  };
  // The inset keeps a centred letter fully inside the picture edge, with 4 points to spare.
  const int Inset = 4 + B.height() / 2;
  Letter(FLetters[0], P.left() + Inset, P.center().y());
  Letter(FLetters[1], P.right() - Inset, P.center().y());
  Letter(FLetters[2], P.center().x(), P.top() + Inset);
  Letter(FLetters[3], P.center().x(), P.bottom() - Inset);
}
