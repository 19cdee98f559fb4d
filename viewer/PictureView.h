// TPictureView: the label that shows the picture, unscaled as a plain label shows its pixmap, or
// at any zoom, turned, flipped or inverted by painting only the part of the picture that is to
// be repainted, through the picture's one mapping to the screen (TPictureTransform).
#pragma once

#include <QImage>
#include <QLabel>
#include <memory>
#include <vector>

#include "decoder/Bitmap.h"
#include "viewer/PictureTransform.h"

class TPictureView : public QLabel {
 public:
  // Zooms beyond these show too little or too much to be of use.
  static constexpr double MinZoom = 1.0 / 64, MaxZoom = 64;

  explicit TPictureView(QWidget* Parent = nullptr);

  // Shows Picture, a pixmap of Bitmap's bytes, at the current zoom. The view holds the bitmap
  // while it shows it. Grey: every pixel of the bitmap is grey (R = G = B).
  void SetPicture(const QPixmap& Picture, std::shared_ptr<const TBitmap> Bitmap, bool Grey = false);
  // Screen pixels per picture pixel; the view's size follows.
  void SetZoom(double Zoom);
  double Zoom() const { return FZoom; }
  // The picture's size in its own pixels (0 x 0: none).
  QSize PictureSize() const;
  // The picture's size on screen at Zoom.
  static QSize ScaledSize(QSize Picture, double Zoom);

  // How the picture lies: turned and flipped as seen. The view's size follows (a quarter turn
  // exchanges width and height).
  void SetOrientation(const TOrientation& Orientation);
  const TOrientation& Orientation() const { return FOrientation; }
  // Shown with every colour turned over (black white), whatever the picture's own window.
  void SetInverted(bool Inverted);
  bool Inverted() const { return FInverted; }
  // The picture's size on screen: ScaledSize, its sides exchanged when turned a quarter.
  QSize ShownSize() const;
  // The mapping between picture points and the view's own points (origin at its top-left).
  TPictureTransform Transform() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  // The picture halved Level times (0: the picture itself), made when first needed.
  const QImage& Reduced(int Level);

  std::shared_ptr<const TBitmap> FBitmap;
  double FZoom = 1;
  TOrientation FOrientation;
  bool FInverted = false;
  bool FGrey = false;
  std::vector<QImage> FLevels;  // [0]: the bitmap's bytes as they are
};
