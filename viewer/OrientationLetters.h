// The letters at the edges of a picture that say where in the patient each edge lies (L R A P H
// F), from the file's Image Orientation (Patient) or Patient Orientation, following how the
// picture is shown turned and flipped. No Qt.
#pragma once

#include <array>
#include <string>

#include "viewer/PictureTransform.h"

class TDICOMDecoder;

// The directions of the picture's rows (towards higher columns) and of its columns (towards
// higher rows) in the patient's coordinates: x to the patient's left, y to the back, z to the
// head.
struct TPatientAxes {
  std::array<double, 3> Row{}, Column{};
};

// The axes the file gives: (0020,0037) Image Orientation (Patient), six values, or the one in the
// shared functional groups of an enhanced file; else (0020,0020) Patient Orientation, two
// letter codes (e.g. "L\F", "AL\H"). False when it gives neither in a usable form.
bool ReadPatientAxes(const TDICOMDecoder& Decoder, TPatientAxes& Axes);

// The letters of a direction: one for each component making more than a quarter of it (about 15
// degrees off an axis), the largest first, e.g. "L", "LP", "LPH". Empty for no direction.
std::string DirectionLetters(double X, double Y, double Z);

// The letters at the four edges of the shown picture.
struct TEdgeLetters {
  std::string Left, Right, Top, Bottom;
  bool operator==(const TEdgeLetters&) const = default;
};
TEdgeLetters EdgeLetters(const TPatientAxes& Axes, const TOrientation& Shown);
