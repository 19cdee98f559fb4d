/*
 * Finds the picture's axes in the patient from the file, then turns directions into the L R A P H
 * F letters shown at the picture's edges. ReadPatientAxes tries Image Orientation (Patient), then
 * the enhanced file's shared groups, then the Patient Orientation codes. EdgeLetters maps a unit
 * step towards each screen edge back through the shown orientation into the patient's coordinates
 * and names it with DirectionLetters.
 */
#include "viewer/OrientationLetters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "decoder/DICOMDecoder.h"

namespace {

std::vector<std::string> Values(std::string Text) {
  std::vector<std::string> Parts;
  std::string Part;
  // The closing backslash pushes the last value; spaces and NULs are dropped wherever they stand,
  // so "L\F" gives "L" and "F", and an empty text gives one empty value.
  Text.push_back('\\');
  for (char C : Text) {
    if (C != '\\') {
      if (C != ' ' && C != '\0') Part.push_back(C);
      continue;
    }
    Parts.push_back(Part);
    Part.clear();
  }
  return Parts;
}

// Six direction cosines from a DS text; false unless each is a number and neither direction is
// null.
bool Cosines(const std::string& Text, TPatientAxes& Axes) {
  const std::vector<std::string> V = Values(Text);
  if (V.size() < 6) return false;
  double C[6];
  try {
    for (int K = 0; K < 6; ++K) {
      C[K] = TextToDouble(V[static_cast<std::size_t>(K)]);
      if (!std::isfinite(C[K])) return false;
    }
  } catch (const EDICOMError&) {
    return false;
  }
  // Each direction is scaled to unit length; a zero one cannot be.
  const double Row = std::hypot(C[0], C[1], C[2]), Column = std::hypot(C[3], C[4], C[5]);
  if (Row < 1e-6 || Column < 1e-6) return false;
  Axes.Row = {C[0] / Row, C[1] / Row, C[2] / Row};
  Axes.Column = {C[3] / Column, C[4] / Column, C[5] / Column};
  return true;
}

// A Patient Orientation code ("L", "AL", "HP", ...) as a direction.
bool Direction(const std::string& Code, std::array<double, 3>& D) {
  // Each letter adds a unit step: "AL" gives (1, -1, 0), scaled to length one. Opposite letters
  // cancel, so "LR" or an empty code fails.
  D = {0, 0, 0};
  for (char C : Code) {
    switch (C) {
      case 'L':
        D[0] += 1;
        break;
      case 'R':
        D[0] -= 1;
        break;
      case 'P':
        D[1] += 1;
        break;
      case 'A':
        D[1] -= 1;
        break;
      case 'H':
        D[2] += 1;
        break;
      case 'F':
        D[2] -= 1;
        break;
      default:
        return false;
    }
  }
  const double N = std::hypot(D[0], D[1], D[2]);
  if (N < 1e-6) return false;
  for (double& V : D) V /= N;
  return true;
}

std::string Text(const TItemElement* E) {
  return E ? std::string(E->Value.begin(), E->Value.end()) : std::string();
}

// Image Orientation (Patient) in the shared functional groups of an enhanced file:
// (5200,9229) > (0020,9116) Plane Orientation Sequence > (0020,0037).
bool SharedOrientation(const TDICOMDecoder& D, TPatientAxes& Axes) {
  // The first plane orientation that parses, in any shared item, wins.
  for (int Index : D.SequenceItems(0x5200, 0x9229)) {
    const TItemDataSet Shared = D.ItemDataSet(Index);
    const TItemElement* Plane = Shared.Find(0x0020, 0x9116);
    if (!Plane) continue;
    for (const TItemDataSet& Item : Plane->Items)
      if (Cosines(Text(Item.Find(0x0020, 0x0037)), Axes)) return true;
  }
  return false;
}

}  // namespace

bool ReadPatientAxes(const TDICOMDecoder& D, TPatientAxes& Axes) {
  if (const std::vector<std::uint8_t>* V = D.GetElementValue(0x0020, 0x0037))
    if (Cosines(std::string(V->begin(), V->end()), Axes)) return true;
  if (SharedOrientation(D, Axes)) return true;
  if (const std::vector<std::uint8_t>* V = D.GetElementValue(0x0020, 0x0020)) {
    const std::vector<std::string> Codes = Values(std::string(V->begin(), V->end()));
    TPatientAxes A;
    // Built in A, so Axes is left untouched when either code fails.
    if (Codes.size() >= 2 && Direction(Codes[0], A.Row) && Direction(Codes[1], A.Column)) {
      Axes = A;
      return true;
    }
  }
  return false;
}

std::string DirectionLetters(double X, double Y, double Z) {
  const double Length = std::hypot(X, Y, Z);
  // The negated test also rejects a NaN length.
  if (!(Length > 1e-9)) return {};
  struct TPart {
    double Size;
    char Letter;
  } Parts[] = {{std::abs(X), X > 0 ? 'L' : 'R'},
               {std::abs(Y), Y > 0 ? 'P' : 'A'},
               {std::abs(Z), Z > 0 ? 'H' : 'F'}};
  // A stable sort keeps the X, Y, Z order for equal components.
  std::stable_sort(std::begin(Parts), std::end(Parts),
                   [](const TPart& A, const TPart& B) { return A.Size > B.Size; });
  std::string Letters;
  for (const TPart& P : Parts)
    if (P.Size / Length > 0.25 || Letters.empty()) Letters.push_back(P.Letter);
  return Letters;
}

TEdgeLetters EdgeLetters(const TPatientAxes& A, const TOrientation& Shown) {
  // A step on the screen as a step in the picture, then in the patient.
  auto Towards = [&](double SX, double SY) {
    const TPicturePoint P = Shown.ToPictureStep({SX, SY});
    return DirectionLetters(P.X * A.Row[0] + P.Y * A.Column[0], P.X * A.Row[1] + P.Y * A.Column[1],
                            P.X * A.Row[2] + P.Y * A.Column[2]);
  };
  // In TEdgeLetters' order: left, right, top, bottom.
  return {Towards(-1, 0), Towards(1, 0), Towards(0, -1), Towards(0, 1)};
}
