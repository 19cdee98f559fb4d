// What reading a file needs of it beyond its picture, taken once when it is read, so that it
// holds while the decoder holds another file: its grey transformations (the W key's choices),
// the corner texts, the patient axes, its series and modality, and its cine rate. No Qt.
#pragma once

#include <string>

#include "decoder/DICOMDecoder.h"
#include "viewer/Cine.h"
#include "viewer/CornerText.h"
#include "viewer/OrientationLetters.h"

struct TReadingFacts {
  TGreyTransforms Grey;
  TCornerFacts Corners;
  bool HasAxes = false;
  TPatientAxes Axes;
  std::string SeriesUID;  // (0020,000E), without padding; empty: no series
  std::string Modality;   // (0008,0060), without padding
  double CineRate = DefaultCineRate;
  TCineRateSource CineSource = TCineRateSource::Default;

  // Never throws but std::bad_alloc: what cannot be read is left at its default.
  static TReadingFacts Of(const TDICOMDecoder& Decoder);
};
