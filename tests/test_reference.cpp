// Real samples drawn as DCMTK's dcm2pnm draws them (tests/data/reference, written once by its
// make.sh): the same window on both sides, compared pixel by pixel within a small tolerance,
// since the two window formulas round differently.
#include <gtest/gtest.h>

#include <sstream>

#include "decoder/DICOMDecoder.h"
#include "tests/PortableMap.h"

namespace {

const std::string DataFolder = DICOM_TEST_DATA;

}  // namespace

// The windows are make.sh's. Measured largest differences: 1 on the MONOCHROME1 radiograph
// (nearly every byte: the peer inverts its windowed value before it rounds), 0 on the others.
TEST(Reference, RealSamplesLookAsDCMTKDrawsThem) {
  struct Case {
    const char* Name;
    std::int32_t Frame, Low, High;  // Frame from 0; (0, 0) for the palette: no window
    const char* Map;
  } Cases[] = {
      {"cr_440_mono1_dataset_only_implicit_le", 0, 0, 979, "pgm"},
      {"rtdose_32bit_15frames_implicit_le", 4, 0, 1254000, "pgm"},
      {"seg_1bit_explicit_le", 0, 0, 1, "pgm"},
      {"mr_64_10frames_explicit_le", 6, 0, 425, "pgm"},
      {"ct_128_16bit_explicit_le", 0, 128, 2191, "pgm"},
      {"us_palette_8bit_explicit_le", 0, 0, 0, "ppm"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TPortableMap Peer = ReadMap(DataFolder + "/reference/" + C.Name + "." + C.Map);
    TDICOMDecoder D;
    D.Open(DataFolder + "/" + C.Name + ".dcm");
    D.Decode();
    D.Frame = C.Frame;
    TBitmap Picture;
    D.DrawToGraphic(Picture, C.Low, C.High);
    ASSERT_EQ(Picture.Width(), Peer.Width);
    ASSERT_EQ(Picture.Height(), Peer.Height);
    int Worst = 0;
    std::int64_t Differing = 0;
    const std::int64_t Pixels = std::int64_t{Peer.Width} * Peer.Height;
    for (std::int64_t P = 0; P < Pixels; ++P)
      for (int K = 0; K < 3; ++K) {
        const int Ours = Picture.Bits()[static_cast<std::size_t>(3 * P + K)];
        const int Theirs =
            Peer.Bytes[static_cast<std::size_t>(Peer.Channels * P + (Peer.Channels == 3 ? K : 0))];
        Worst = std::max(Worst, std::abs(Ours - Theirs));
        Differing += Ours != Theirs;
      }
    EXPECT_LE(Worst, 1) << Differing << " bytes differ";
  }
}
