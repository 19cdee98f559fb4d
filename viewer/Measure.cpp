/*
 * Geometry, statistics and label text for the measuring tools, all on picture points. Distances
 * and angles first scale the column and row offsets by their spacings, then combine them.
 * RegionStatistics walks the box's rows, narrows each row to the ellipse's chord when needed,
 * reads the pixels through the caller's reader, accumulates sums shifted by the first value, and
 * rescales the result to modality units at the end. MeasurementLabel formats these results through
 * FixedText. The handle functions and Translate reshape a measurement and clear StatsValid, so its
 * label stays empty until the statistics are computed again.
 */
#include "viewer/Measure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {

// The sides of a box given by two opposite corners.
struct TBox {
  double Left, Top, Right, Bottom;
  // Normalises the corners so Left <= Right and Top <= Bottom, whichever corner was drawn first.
  TBox(TPicturePoint A, TPicturePoint B)
      : Left(std::min(A.X, B.X)),
        Top(std::min(A.Y, B.Y)),
        Right(std::max(A.X, B.X)),
        Bottom(std::max(A.Y, B.Y)) {}
};

double Hypot(double X, double Y) { return std::sqrt(X * X + Y * Y); }

// Distance from P to the segment A..B, on the picture.
double SegmentDistance(TPicturePoint P, TPicturePoint A, TPicturePoint B) {
  // T is P's projection onto the line, as a fraction of A..B. A zero-length segment gives T = 0,
  // which measures to A. Clamping keeps the foot on the segment: for A(0,0), B(10,0) and P(15,3),
  // T = 1.5 becomes 1 and the distance is hypot(5,3) = 5.83.
  const double DX = B.X - A.X, DY = B.Y - A.Y, Length2 = DX * DX + DY * DY;
  double T = Length2 > 0 ? ((P.X - A.X) * DX + (P.Y - A.Y) * DY) / Length2 : 0;
  T = std::clamp(T, 0.0, 1.0);
  return Hypot(P.X - (A.X + T * DX), P.Y - (A.Y + T * DY));
}

// Decimals for a statistic: fewer for larger values, as a reader compares them.
int DecimalsFor(double Value) {
  // For example, 12.34 gets 1 decimal, 1.5 gets 2, and 0.5 gets 3.
  const double A = std::fabs(Value);
  return A >= 10 ? 1 : A >= 1 ? 2 : 3;
}

// A value that is a whole number shows as one.
std::string ValueText(double Value) {
  // 40 shows as "40", while 40.7 shows as "40.7" through DecimalsFor.
  if (std::fabs(Value) < 1e15 && Value == std::round(Value)) return FixedText(Value, 0);
  return FixedText(Value, DecimalsFor(Value));
}

}  // namespace

// Spacings of 0.5 across and 0.8 down turn an offset of (10,5) into hypot(5,4) = 6.40.
double Distance(TPicturePoint A, TPicturePoint B, const TCalibration& C) {
  return Hypot((B.X - A.X) * C.ColumnSpacing, (B.Y - A.Y) * C.RowSpacing);
}

double AngleDegrees(TPicturePoint A, TPicturePoint Vertex, TPicturePoint B, const TCalibration& C) {
  const double AX = (A.X - Vertex.X) * C.ColumnSpacing, AY = (A.Y - Vertex.Y) * C.RowSpacing;
  const double BX = (B.X - Vertex.X) * C.ColumnSpacing, BY = (B.Y - Vertex.Y) * C.RowSpacing;
  // An arm of zero length returns 0 rather than calling atan2(0,0).
  if ((AX == 0 && AY == 0) || (BX == 0 && BY == 0)) return 0;
  // atan2 of the cross and dot products keeps small and near-straight angles exact.
  return std::atan2(std::fabs(AX * BY - AY * BX), AX * BX + AY * BY) * 180 / std::numbers::pi;
}

TRegionStats RegionStatistics(TMeasureKind Shape, TPicturePoint A, TPicturePoint B,
                              std::int32_t Columns, std::int32_t Rows, const TRowReader& Read,
                              TModalityRescale Rescale, const TCalibration& Calibration) {
  TRegionStats S;
  const TBox Box(A, B);
  // The sum of the sides is non-finite when any side is NaN or infinite, so a single check rejects
  // all such boxes.
  if (Columns <= 0 || Rows <= 0 || !std::isfinite(Box.Left + Box.Top + Box.Right + Box.Bottom))
    return S;
  // Pixel centres c + 0.5 from Low to High: columns (rows) ceil(Low - 0.5) .. floor(High - 0.5).
  auto First = [](double Low, std::int32_t Size) {
    // First returns the first index whose centre c + 0.5 is at least Low. Low 2.3 gives ceil(1.8)
    // = 2, and Low 2.6 gives 3. Clamping to Size makes a box past the far edge start beyond Last,
    // so its range is empty.
    return static_cast<std::int32_t>(std::clamp(std::ceil(Low - 0.5), 0.0, double(Size)));
  };
  auto Last = [](double High, std::int32_t Size) {
    // Last returns the final index whose centre is at most High: High 5.4 gives floor(4.9) = 4.
    // Clamping to -1 makes a box before the picture end before First.
    return static_cast<std::int32_t>(std::clamp(std::floor(High - 0.5), -1.0, Size - 1.0));
  };
  const double CX = (Box.Left + Box.Right) / 2, CY = (Box.Top + Box.Bottom) / 2;
  const double RX = (Box.Right - Box.Left) / 2, RY = (Box.Bottom - Box.Top) / 2;
  // One row of buffer is enough, because each span is clamped to at most Columns pixels.
  std::vector<std::int32_t> Values(static_cast<std::size_t>(Columns));
  std::int64_t Count = 0, Sum = 0;
  double Squares = 0;
  std::int32_t Shift = 0, Low = 0, High = 0;
  for (std::int32_t Row = First(Box.Top, Rows), LastRow = Last(Box.Bottom, Rows); Row <= LastRow;
       ++Row) {
    double Left = Box.Left, Right = Box.Right;
    if (Shape == TMeasureKind::Ellipse) {
      // DY is the row centre's offset from the ellipse centre in half-heights. Rows with |DY| > 1
      // lie outside the ellipse.
      const double DY = RY > 0 ? (Row + 0.5 - CY) / RY : 0;
      if (DY * DY > 1) continue;
      // This is the half-width of the chord at that row: RX = 10 and DY = 0.6 give 10 x 0.8 = 8.
      const double Half = RX * std::sqrt(1 - DY * DY);
      Left = CX - Half;
      Right = CX + Half;
    }
    const std::int32_t C0 = First(Left, Columns), C1 = Last(Right, Columns);
    if (C1 < C0) continue;
    const std::int64_t Got = Read(C0, Row, C1 - C0 + 1, Values.data());
    // The reader may give fewer pixels than asked, or none. Only the Got values it wrote are used.
    if (Got <= 0) continue;
    // The first pixel actually read becomes the shift and the starting minimum and maximum.
    if (Count == 0) Shift = Low = High = Values[0];
    // Sums of differences from the first value: a large mean (a CT's -1000) costs no precision.
    for (std::int64_t K = 0; K < Got; ++K) {
      const std::int32_t V = Values[static_cast<std::size_t>(K)];
      // The difference is taken in 64 bits, so extreme 32-bit values cannot overflow.
      const std::int64_t D = std::int64_t{V} - Shift;
      Sum += D;
      Squares += static_cast<double>(D) * static_cast<double>(D);
      Low = std::min(Low, V);
      High = std::max(High, V);
    }
    Count += Got;
  }
  if (Count == 0) return S;
  const double N = static_cast<double>(Count);
  const double Mean = Shift + Sum / N;
  // The variance comes from the shifted sums as (Σd² − (Σd)²/N)/(N − 1); max clamps negative
  // rounding error to 0. Values 1000 and 1002 with shift 1000 give d = 0 and 2, so (4 − 2)/1 = 2
  // and SD = 1.414.
  const double Variance =
      Count > 1 ? std::max(0.0, (Squares - static_cast<double>(Sum) * Sum / N) / (N - 1)) : 0.0;
  S.Count = Count;
  // The rescale is linear, so the mean maps directly and the spread scales by |Slope|.
  S.Mean = Rescale.Slope * Mean + Rescale.Intercept;
  S.StdDev = std::fabs(Rescale.Slope) * std::sqrt(Variance);
  // A negative slope swaps the ends, so both are mapped and then ordered.
  const double A1 = Rescale.Slope * Low + Rescale.Intercept;
  const double A2 = Rescale.Slope * High + Rescale.Intercept;
  S.Min = std::min(A1, A2);
  S.Max = std::max(A1, A2);
  S.Area = N * Calibration.PixelArea();
  return S;
}

std::string FixedText(double Value, int Decimals) {
  // NaN is the only value unequal to itself.
  if (!std::isfinite(Value)) return Value != Value ? "nan" : Value > 0 ? "inf" : "-inf";
  char Buffer[400];
  const auto [End, Error] =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
  // Any to_chars failure, such as Decimals too large for the buffer, gives "?".
  if (Error != std::errc()) return "?";
  std::string Text(Buffer, End);
  // Text made only of '-', '0' and '.' is a negative zero: -0.04 at 1 decimal prints "-0.0", which
  // becomes "0.0".
  if (Text.starts_with('-') && Text.find_first_not_of("-0.") == std::string::npos) Text.erase(0, 1);
  return Text;
}

std::string LengthUnit(const TCalibration& C) { return C.Calibrated() ? "mm" : "px"; }

// With no spacing source, an empty problem or "no pixel spacing" adds no note. Any other problem
// reads "spacing not usable".
std::string CalibrationNote(const TCalibration& C) {
  switch (C.Source) {
    case TSpacingSource::PixelSpacing:
      return {};
    case TSpacingSource::ImagerPixelSpacing:
      return "at detector";
    case TSpacingSource::NominalScannedPixelSpacing:
      return "nominal scanned";
    case TSpacingSource::None:
      break;
  }
  return C.Problem == "no pixel spacing" || C.Problem.empty() ? std::string()
                                                              : "spacing not usable";
}

std::vector<std::string> MeasurementLabel(const TMeasurement& M, const TLabelContext& Context) {
  const TCalibration& C = Context.Calibration;
  const std::string Note = CalibrationNote(C);
  const std::string Qualifier = Note.empty() ? std::string() : " (" + Note + ")";
  switch (M.Kind) {
    case TMeasureKind::Length:
      if (M.Points.size() < 2) return {};
      return {FixedText(Distance(M.Points[0], M.Points[1], C), 1) + " " + LengthUnit(C) +
              Qualifier};
    case TMeasureKind::Angle:
      // While the second arm is being drawn, the label shows the first arm's length, without the
      // qualifier. A complete angle shows degrees.
      if (M.Points.size() < 3)
        return {FixedText(Distance(M.Points[0], M.Points[1], C), 1) + " " + LengthUnit(C)};
      return {FixedText(AngleDegrees(M.Points[0], M.Points[1], M.Points[2], C), 1) + "\u00B0"};
    case TMeasureKind::Ellipse:
    case TMeasureKind::Rectangle:
      break;
  }
  // A region shows nothing until valid statistics are stored, which means after every move or
  // reshape.
  if (!M.StatsValid) return {};
  const TRegionStats& S = M.Stats;
  if (S.Count == 0) return {"no pixels"};
  // Luma takes precedence over any modality unit.
  const std::string Unit = Context.Luma           ? " (luma)"
                           : Context.Unit.empty() ? std::string()
                                                  : " " + Context.Unit;
  // Mean 40.27 and SD 3.1 with unit HU give "Mean 40.3  SD 3.10 HU".
  std::vector<std::string> Lines = {
      "Mean " + FixedText(S.Mean, DecimalsFor(S.Mean)) + "  SD " +
          FixedText(S.StdDev, DecimalsFor(S.StdDev)) + Unit,
      "Min " + ValueText(S.Min) + "  Max " + ValueText(S.Max),
  };
  std::string Size = std::to_string(S.Count) + " px";
  // The area is shown only when calibrated, with 1 decimal from 100 mm² and 2 below.
  if (C.Calibrated()) Size += "  " + FixedText(S.Area, S.Area >= 100 ? 1 : 2) + " mm\u00B2";
  Lines.push_back(Size + Qualifier);
  return Lines;
}

std::vector<TPicturePoint> Handles(const TMeasurement& M) {
  // Lines, angles and incomplete regions use their own points as handles.
  if (!M.IsRegion() || M.Points.size() < 2) return M.Points;
  const TPicturePoint A = M.Points[0], B = M.Points[1];
  return {A, {B.X, A.Y}, B, {A.X, B.Y}};
}

int HandleAt(const TMeasurement& M, TPicturePoint P, double Tolerance) {
  const std::vector<TPicturePoint> H = Handles(M);
  int Best = -1;
  // Only handles within Tolerance qualify. Because the test is <=, on equal distances the later
  // handle wins.
  double Nearest = Tolerance;
  for (std::size_t I = 0; I < H.size(); ++I) {
    const double D = Hypot(H[I].X - P.X, H[I].Y - P.Y);
    if (D <= Nearest) {
      Nearest = D;
      Best = static_cast<int>(I);
    }
  }
  return Best;
}

int MoveHandle(TMeasurement& M, int Handle, TPicturePoint P) {
  // Statistics are invalidated even when the handle index turns out to be out of range.
  M.StatsValid = false;
  if (!M.IsRegion()) {
    if (Handle >= 0 && Handle < std::ssize(M.Points))
      M.Points[static_cast<std::size_t>(Handle)] = P;
    return Handle;
  }
  const std::vector<TPicturePoint> H = Handles(M);
  if (Handle < 0 || Handle >= std::ssize(H)) return Handle;
  // The opposite corner becomes A and P becomes B, so the dragged corner is now index 2. Dragging
  // handle 1 makes A = (A.X, B.Y), the old handle 3. The caller should keep dragging with the
  // returned index.
  M.Points = {H[static_cast<std::size_t>((Handle + 2) % 4)], P};
  return 2;
}

bool TouchesOutline(const TMeasurement& M, TPicturePoint P, double Tolerance) {
  const std::vector<TPicturePoint>& Q = M.Points;
  if (Q.size() < 2) return false;
  switch (M.Kind) {
    case TMeasureKind::Length:
      return SegmentDistance(P, Q[0], Q[1]) <= Tolerance;
    case TMeasureKind::Angle:
      return SegmentDistance(P, Q[0], Q[1]) <= Tolerance ||
             (Q.size() > 2 && SegmentDistance(P, Q[1], Q[2]) <= Tolerance);
    case TMeasureKind::Rectangle: {
      const std::vector<TPicturePoint> H = Handles(M);
      // The four edges join consecutive corners, with the last edge wrapping back to the first
      // corner.
      for (std::size_t I = 0; I < 4; ++I)
        if (SegmentDistance(P, H[I], H[(I + 1) % 4]) <= Tolerance) return true;
      return false;
    }
    case TMeasureKind::Ellipse:
      break;
  }
  const TBox Box(Q[0], Q[1]);
  const double CX = (Box.Left + Box.Right) / 2, CY = (Box.Top + Box.Bottom) / 2;
  const double RX = (Box.Right - Box.Left) / 2, RY = (Box.Bottom - Box.Top) / 2;
  // For a flat box, the diagonal from top left to bottom right is its single non-zero side.
  if (RX <= 0 || RY <= 0)  // a flat ellipse is its box's longer side
    return SegmentDistance(P, {Box.Left, Box.Top}, {Box.Right, Box.Bottom}) <= Tolerance;
  // The distance to the outline along the ray from the centre: near the true distance for the
  // ellipses people draw.
  const double Rho = Hypot((P.X - CX) / RX, (P.Y - CY) / RY);
  // Rho is 1 on the outline, so FromCentre x |1 − 1/Rho| is the gap along the ray. For a circle of
  // radius 10 and a point 12 from the centre, Rho = 1.2 and the gap is 12 x (1 − 1/1.2) = 2.
  const double FromCentre = Hypot(P.X - CX, P.Y - CY);
  // At the centre the ray has no direction, so the shorter half-axis is the smallest possible
  // distance to the outline.
  if (Rho == 0) return std::min(RX, RY) <= Tolerance;
  return FromCentre * std::fabs(1 - 1 / Rho) <= Tolerance;
}

void Translate(TMeasurement& M, double DX, double DY) {
  for (TPicturePoint& P : M.Points) {
    P.X += DX;
    P.Y += DY;
  }
  // Moving invalidates the statistics, because the region now covers other pixels.
  M.StatsValid = false;
}
