// The one mapping between a picture's pixels and the points of the area that shows it: turned in
// quarter turns and flipped (the picture's orientation), scaled by the zoom and moved by the
// pan. Everything that draws on the picture or reads a point of it (the view, the pixel under
// the cursor, the orientation letters, measurements and overlays) goes through here. No Qt.
#pragma once

#include <array>

struct TPicturePoint {
  double X = 0, Y = 0;
  bool operator==(const TPicturePoint&) const = default;
};

// A picture shown turned and flipped: one of the eight ways a rectangle can lie, as a 2 x 2
// matrix of 0 and +-1 taking a step in the picture (right, down) to a step on the screen.
class TOrientation {
 public:
  // The picture as stored: its first row at the top, its first column at the left.
  TOrientation() = default;
  // Turned a quarter clockwise, or anticlockwise, as seen.
  void TurnClockwise();
  void TurnAnticlockwise();
  // Flipped as seen: left and right change places, or top and bottom.
  void FlipLeftRight();
  void FlipTopBottom();
  // Quarter turns clockwise after a left-right flip when Flipped (0 .. 3): another description of
  // the same orientation, for a status line.
  int QuarterTurns() const;
  bool Flipped() const { return FM[0] * FM[3] - FM[1] * FM[2] < 0; }
  // True when rows of the picture run up and down on the screen.
  bool Transposed() const { return FM[0] == 0; }
  // A picture step (DX, DY) as a screen step, and back.
  TPicturePoint ToScreenStep(TPicturePoint Step) const;
  TPicturePoint ToPictureStep(TPicturePoint Step) const;
  bool operator==(const TOrientation&) const = default;

 private:
  std::array<int, 4> FM{1, 0, 0, 1};  // screen = [M0 M1; M2 M3] x picture
};

// Where a picture of Width x Height pixels lies: oriented, scaled by Zoom, its oriented top-left
// corner at Origin (in the area's points). Pixel (C, R) covers picture points C .. C + 1 by
// R .. R + 1.
struct TPictureTransform {
  int Width = 0, Height = 0;
  TOrientation Orientation;
  double Zoom = 1;
  TPicturePoint Origin;

  // The shown size, oriented and zoomed, in points.
  double ShownWidth() const;
  double ShownHeight() const;
  // A picture point as a point of the area, and back.
  TPicturePoint ToScreen(TPicturePoint Picture) const;
  TPicturePoint ToPicture(TPicturePoint Screen) const;
  // The pixel under a point of the area, counted from 0; false outside the picture.
  bool PixelAt(TPicturePoint Screen, int& Column, int& Row) const;
  // Zoom changed to NewZoom with the picture point under Anchor staying under it.
  void ZoomAround(double NewZoom, TPicturePoint Anchor);
  // The zoom that shows the whole oriented picture in an area of AreaWidth x AreaHeight points,
  // and the origin that centres it there.
  void Fit(double AreaWidth, double AreaHeight);
};
