// TPictureOverlay: the text on the picture, over the picture area's visible part: the four
// corners (who, where and when, what, how it is shown) and the orientation letters at the middle
// of the shown picture's edges. It takes no mouse input; the picture beneath gets it all.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "viewer/CornerText.h"
#include "viewer/OrientationLetters.h"

class TPictureOverlay : public QWidget {
 public:
  explicit TPictureOverlay(QWidget* Parent);

  // The corners' lines, the file's parts turned into characters by FileText (the function the
  // window's labels use), and the letters at the edges (empty: none).
  void SetTexts(const TCornerTexts& Texts, const TEdgeLetters& Letters,
                const std::function<QString(const TCornerPart&)>& FileText);
  void Clear();
  // Where the picture lies, in the overlay's own points: the letters stand at the middle of the
  // edges of its visible part.
  void SetPictureRect(const QRect& Picture);

  // What is shown, for tests: each corner's lines (top left, top right, bottom left, bottom
  // right) and the letters (left, right, top, bottom).
  const std::array<QStringList, 4>& Corners() const { return FCorners; }
  const std::array<QString, 4>& Letters() const { return FLetters; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  std::array<QStringList, 4> FCorners;
  std::array<QString, 4> FLetters;
  QRect FPicture;
};
