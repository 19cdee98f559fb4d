/*
 * Two inverse 8x8 DCTs, each reading 64 coefficients in row-major order and writing an 8x8 block
 * of samples at Out with a row Stride. Each result is level-shifted by half the range of Precision
 * and clamped to 0..2^Precision − 1. InverseDCTExact does the separable transform in doubles with
 * a cosine basis table. InverseDCTFast works in 64-bit fixed point, with a column pass into a
 * workspace and then a row pass. Its columns and rows that hold only a DC term take a shortcut
 * equal to the full transform.
 */
#include "codecs/JPEGIDCT.h"

#include <algorithm>
#include <cmath>

namespace jpeg {

namespace {

// Basis[x][u] = C(u)/2 cos((2x+1)u pi/16).
struct TBasis {
  // Indexed M[sample][frequency].
  double M[8][8];
  TBasis() {
    const double Pi = std::acos(-1.0);
    for (int X = 0; X < 8; ++X)
      for (int U = 0; U < 8; ++U)
        M[X][U] = (U == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * X + 1) * U * Pi / 16);
  }
};

// Constants are scaled by 2^20; PassBits extra bits of precision survive between the two passes.
constexpr int ConstBits = 20, PassBits = 8;
// Rounds to nearest for the positive factors used here; for example, Fix(0.5) is 524288.
constexpr std::int64_t Fix(double X) {
  return static_cast<std::int64_t>(X * (std::int64_t{1} << ConstBits) + 0.5);
}
// Fixed-point factors of the rotations that Transform uses.
constexpr std::int64_t F0298631336 = Fix(0.298631336), F0390180644 = Fix(0.390180644),
                       F0541196100 = Fix(0.541196100), F0765366865 = Fix(0.765366865),
                       F0899976223 = Fix(0.899976223), F1175875602 = Fix(1.175875602),
                       F1501321110 = Fix(1.501321110), F1847759065 = Fix(1.847759065),
                       F1961570560 = Fix(1.961570560), F2053119869 = Fix(2.053119869),
                       F2562915447 = Fix(2.562915447), F3072711026 = Fix(3.072711026);

// Shifts right by N bits, rounding to nearest; for example, Descale(5, 1) is 3.
constexpr std::int64_t Descale(std::int64_t X, int N) {
  return (X + (std::int64_t{1} << (N - 1))) >> N;
}

// One 8-point inverse transform of In[0], In[S], ... In[7 S] into Out[0], Out[T], ... Out[7 T],
// each descaled by Shift bits.
template <class In, class Out>
inline void Transform(const In* I, std::ptrdiff_t S, Out* O, std::ptrdiff_t T, int Shift) {
  // Even part.
  std::int64_t Z2 = I[2 * S], Z3 = I[6 * S];
  // Coefficients 2 and 6 combine through one shared multiply.
  std::int64_t Z1 = (Z2 + Z3) * F0541196100;
  const std::int64_t E2 = Z1 - Z3 * F1847759065;
  const std::int64_t E3 = Z1 + Z2 * F0765366865;
  Z2 = I[0];
  Z3 = I[4 * S];
  // Coefficients 0 and 4 are scaled up to the constants' 2^20 so all even terms share one scale.
  const std::int64_t E0 = (Z2 + Z3) * (std::int64_t{1} << ConstBits);
  const std::int64_t E1 = (Z2 - Z3) * (std::int64_t{1} << ConstBits);
  const std::int64_t T10 = E0 + E3, T13 = E0 - E3, T11 = E1 + E2, T12 = E1 - E2;
  // Odd part.
  std::int64_t O0 = I[7 * S], O1 = I[5 * S], O2 = I[3 * S], O3 = I[S];
  Z1 = O0 + O3;
  Z2 = O1 + O2;
  Z3 = O0 + O2;
  std::int64_t Z4 = O1 + O3;
  const std::int64_t Z5 = (Z3 + Z4) * F1175875602;
  O0 *= F0298631336;
  O1 *= F2053119869;
  O2 *= F3072711026;
  O3 *= F1501321110;
  Z1 *= -F0899976223;
  Z2 *= -F2562915447;
  Z3 = Z3 * -F1961570560 + Z5;
  Z4 = Z4 * -F0390180644 + Z5;
  O0 += Z1 + Z3;
  O1 += Z2 + Z4;
  O2 += Z2 + Z3;
  O3 += Z1 + Z4;
  // Each output pair x and 7 − x is the even term plus and minus its odd term.
  O[0] = static_cast<Out>(Descale(T10 + O3, Shift));
  O[7 * T] = static_cast<Out>(Descale(T10 - O3, Shift));
  O[T] = static_cast<Out>(Descale(T11 + O2, Shift));
  O[6 * T] = static_cast<Out>(Descale(T11 - O2, Shift));
  O[2 * T] = static_cast<Out>(Descale(T12 + O1, Shift));
  O[5 * T] = static_cast<Out>(Descale(T12 - O1, Shift));
  O[3 * T] = static_cast<Out>(Descale(T13 + O0, Shift));
  O[4 * T] = static_cast<Out>(Descale(T13 - O0, Shift));
}

}  // namespace

void InverseDCTExact(const std::int32_t* F, int Precision, std::uint16_t* Out,
                     std::ptrdiff_t Stride) {
  // Built once on first use and shared by later calls.
  static const TBasis B;
  // For example, Precision 12 gives a centre of 2048 and a maximum of 4095.
  const double Shift = 1 << (Precision - 1), Max = (1 << Precision) - 1;
  auto Clamp = [Max](double S) {
    S = std::floor(S);
    return static_cast<std::uint16_t>(S < 0 ? 0 : S > Max ? Max : S);
  };
  double T[8][8];  // T[v][x]: rows transformed
  for (int V = 0; V < 8; ++V)
    for (int X = 0; X < 8; ++X) {
      double S = 0;
      // The first pass transforms each coefficient row V across its frequencies U.
      for (int U = 0; U < 8; ++U) S += B.M[X][U] * F[V * 8 + U];
      T[V][X] = S;
    }
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) {
      // Adding the level shift plus 0.5 before flooring rounds to nearest.
      double S = Shift + 0.5;
      for (int V = 0; V < 8; ++V) S += B.M[Y][V] * T[V][X];
      Out[Y * Stride + X] = Clamp(S);
    }
}

void InverseDCTFast(const std::int32_t* F, int Precision, std::uint16_t* Out,
                    std::ptrdiff_t Stride) {
  const std::int64_t Centre = std::int64_t{1} << (Precision - 1);
  const std::int64_t Max = (std::int64_t{1} << Precision) - 1;
  // Columns first, into a workspace of PassBits more bits; a column with no AC coefficient (most
  // of them) is its DC throughout.
  std::int64_t W[64];
  for (int C = 0; C < 8; ++C) {
    const std::int32_t* In = F + C;
    // With only a DC term, Transform would give DC × 2^20 descaled by 12 bits, which equals DC ×
    // 2^PassBits exactly.
    if ((In[8] | In[16] | In[24] | In[32] | In[40] | In[48] | In[56]) == 0) {
      const std::int64_t DC = std::int64_t{In[0]} * (std::int64_t{1} << PassBits);
      for (int R = 0; R < 8; ++R) W[R * 8 + C] = DC;
      continue;
    }
    // The shift of 20 − 8 leaves the workspace scaled by 2^PassBits.
    Transform(In, 8, W + C, 8, ConstBits - PassBits);
  }
  // Then rows, descaled by the factor 8 of the two passes as well.
  for (int R = 0; R < 8; ++R) {
    std::int64_t Row[8];
    const std::int64_t* In = W + R * 8;
    // Equals Transform's 31-bit descale of In[0] × 2^20. For example, DC 80 becomes 20480 after
    // the columns, then (20480 + 1024) >> 11 = 10, giving sample 138 at 8 bits.
    if ((In[1] | In[2] | In[3] | In[4] | In[5] | In[6] | In[7]) == 0) {
      std::fill_n(Row, 8, Descale(In[0], PassBits + 3));
    } else {
      Transform(In, 1, Row, 1, ConstBits + PassBits + 3);
    }
    std::uint16_t* To = Out + R * Stride;
    for (int X = 0; X < 8; ++X)
      To[X] = static_cast<std::uint16_t>(std::clamp(Row[X] + Centre, std::int64_t{0}, Max));
  }
}

}  // namespace jpeg
