#include "viewer/PictureTransform.h"

#include <algorithm>
#include <cmath>

namespace {

// A x B for matrices held row by row.
std::array<int, 4> Times(const std::array<int, 4>& A, const std::array<int, 4>& B) {
  return {A[0] * B[0] + A[1] * B[2], A[0] * B[1] + A[1] * B[3], A[2] * B[0] + A[3] * B[2],
          A[2] * B[1] + A[3] * B[3]};
}

}  // namespace

// Screen steps with y growing downwards: clockwise takes right to down.
void TOrientation::TurnClockwise() { FM = Times({0, -1, 1, 0}, FM); }
void TOrientation::TurnAnticlockwise() { FM = Times({0, 1, -1, 0}, FM); }
void TOrientation::FlipLeftRight() { FM = Times({-1, 0, 0, 1}, FM); }
void TOrientation::FlipTopBottom() { FM = Times({1, 0, 0, -1}, FM); }

int TOrientation::QuarterTurns() const {
  // Undo the flip on the picture's side: what is left is a turn.
  const std::array<int, 4> N = Flipped() ? Times(FM, {-1, 0, 0, 1}) : FM;
  if (N[0] == 1) return 0;
  if (N[2] == 1) return 1;
  if (N[0] == -1) return 2;
  return 3;
}

TPicturePoint TOrientation::ToScreenStep(TPicturePoint S) const {
  return {FM[0] * S.X + FM[1] * S.Y, FM[2] * S.X + FM[3] * S.Y};
}

TPicturePoint TOrientation::ToPictureStep(TPicturePoint S) const {
  // The matrix is orthogonal: its inverse is its transpose.
  return {FM[0] * S.X + FM[2] * S.Y, FM[1] * S.X + FM[3] * S.Y};
}

namespace {

// Where the oriented picture's top-left corner comes from: the shift that brings the smallest
// oriented coordinates of its corners to 0.
TPicturePoint Shift(const TOrientation& O, int Width, int Height) {
  const TPicturePoint Across = O.ToScreenStep({static_cast<double>(Width), 0});
  const TPicturePoint Down = O.ToScreenStep({0, static_cast<double>(Height)});
  return {-(std::min(0.0, Across.X) + std::min(0.0, Down.X)),
          -(std::min(0.0, Across.Y) + std::min(0.0, Down.Y))};
}

}  // namespace

double TPictureTransform::ShownWidth() const {
  return Zoom * (Orientation.Transposed() ? Height : Width);
}

double TPictureTransform::ShownHeight() const {
  return Zoom * (Orientation.Transposed() ? Width : Height);
}

TPicturePoint TPictureTransform::ToScreen(TPicturePoint Picture) const {
  const TPicturePoint O = Orientation.ToScreenStep(Picture), T = Shift(Orientation, Width, Height);
  return {Origin.X + Zoom * (O.X + T.X), Origin.Y + Zoom * (O.Y + T.Y)};
}

TPicturePoint TPictureTransform::ToPicture(TPicturePoint Screen) const {
  const TPicturePoint T = Shift(Orientation, Width, Height);
  return Orientation.ToPictureStep(
      {(Screen.X - Origin.X) / Zoom - T.X, (Screen.Y - Origin.Y) / Zoom - T.Y});
}

bool TPictureTransform::PixelAt(TPicturePoint Screen, int& Column, int& Row) const {
  const TPicturePoint P = ToPicture(Screen);
  const double C = std::floor(P.X), R = std::floor(P.Y);
  if (!(C >= 0 && R >= 0 && C < Width && R < Height)) return false;
  Column = static_cast<int>(C);
  Row = static_cast<int>(R);
  return true;
}

void TPictureTransform::ZoomAround(double NewZoom, TPicturePoint Anchor) {
  const TPicturePoint P = ToPicture(Anchor);
  Zoom = NewZoom;
  const TPicturePoint At = ToScreen(P);
  Origin.X += Anchor.X - At.X;
  Origin.Y += Anchor.Y - At.Y;
}

void TPictureTransform::Fit(double AreaWidth, double AreaHeight) {
  const double W = Orientation.Transposed() ? Height : Width;
  const double H = Orientation.Transposed() ? Width : Height;
  if (W <= 0 || H <= 0 || AreaWidth <= 0 || AreaHeight <= 0) return;
  Zoom = std::min(AreaWidth / W, AreaHeight / H);
  Origin = {(AreaWidth - Zoom * W) / 2, (AreaHeight - Zoom * H) / 2};
}
