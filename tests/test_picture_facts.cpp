// The picture's facts the decoder reads with the attributes: kind, inversion, rescale and unit,
// and every one of the file's own windows, none of which can fail a load.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decoder/DICOMDecoder.h"
#include "tests/ElementFixtures.h"

namespace {

using fixtures::Element;
using fixtures::Text;
using fixtures::Words;

// A decoder whose list holds the given text elements, facts read.
const TPictureFacts& FactsOf(TDICOMDecoder& D,
                             const std::vector<std::pair<std::uint32_t, std::string>>& Texts) {
  // The syntax is set before any element is added, and every text goes in as DS whatever its tag,
  // so Modality and Rescale Type are stored the same way as the numbers.
  D.TransferSyntax = ExplicitVRLittleEndian;
  // Each packed tag splits into group and element: Centre 0x00281050 becomes (0x0028, 0x1050).
  for (const auto& [Tag, Value] : Texts)
    D.AddElement(Element(static_cast<std::uint16_t>(Tag >> 16),
                         static_cast<std::uint16_t>(Tag & 0xFFFF), Text(Value), "DS"));
  // The facts are returned by reference into D, so the caller owns D and keeps it alive while it
  // reads them.
  D.ExtractAttributes();
  return D.PictureFacts();
}

// Tags are packed with the group in the high 16 bits and the element in the low 16, the form
// FactsOf splits and the lookup in RescaleAndUnit builds.
constexpr std::uint32_t Modality = 0x00080060, Centre = 0x00281050, Width = 0x00281051,
                        Intercept = 0x00281052, Slope = 0x00281053, Type = 0x00281054,
                        Explanation = 0x00281055;

}  // namespace

TEST(PictureFacts, EveryWindowPairWithItsExplanation) {
  TDICOMDecoder D;
  const TPictureFacts& F = FactsOf(D, {{Centre, "40\\-600\\ 1500.5 "},
                                       {Width, "400\\1600\\4000 "},
                                       {Explanation, "BRAIN\\ LUNG "}});
  ASSERT_EQ(F.Windows.size(), 3u);
  // Values split at backslashes with spaces trimmed: centres 40, -600 and 1500.5 pair in order
  // with widths 400, 1600 and 4000. Only two explanations are given, so the third window's is
  // empty.
  const TFileWindow Expected[] = {{40, 400, "BRAIN"}, {-600, 1600, "LUNG"}, {1500.5, 4000, ""}};
  for (std::size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(F.Windows[I].Center, Expected[I].Center) << I;
    EXPECT_EQ(F.Windows[I].Width, Expected[I].Width) << I;
    EXPECT_EQ(F.Windows[I].Explanation, Expected[I].Explanation) << I;
  }
}

TEST(PictureFacts, PairsThatAreNoWindowAreSkippedWithoutFailingTheLoad) {
  // In the first case the centre abc is no number, so its pair is dropped while the pairs on
  // either side stay. In \40 the empty first value on both sides is passed over.
  struct TCase {
    const char* Centres;
    const char* Widths;
    std::vector<std::pair<double, double>> Windows;
  } Cases[] = {
      {"40\\abc\\300", "400\\50\\70", {{40, 400}, {300, 70}}},
      {"1\\2\\3", "0\\-5\\1e400", {}},            // no width above 0; a number beyond any double
      {"1\\2\\3", "10\\20", {{1, 10}, {2, 20}}},  // as many pairs as both give
      {"", " ", {}},
      {"\\40", "\\400", {{40, 400}}},
      {"40000", "65536", {{40000, 65536}}},  // numbers as they are, not cut to 16 bits
  };
  for (const TCase& C : Cases) {
    TDICOMDecoder D;
    const TPictureFacts& F = FactsOf(D, {{Centre, C.Centres}, {Width, C.Widths}});
    std::vector<std::pair<double, double>> Windows;
    // The windows are reduced to (centre, width) pairs so a whole case compares at once.
    for (const TFileWindow& W : F.Windows) Windows.emplace_back(W.Center, W.Width);
    EXPECT_EQ(Windows, C.Windows) << C.Centres << " / " << C.Widths;
  }
}

TEST(PictureFacts, LegacyWindowFieldsKeepTheir16BitReading) {
  TDICOMDecoder D;
  const TPictureFacts& F = FactsOf(D, {{Centre, "30000"}, {Width, "40000"}});
  // The older fields hold 16 bits: 30000 fits, while 40000 reads back as 40000 - 65536 = -25536.
  // The window list keeps the full 40000.
  EXPECT_EQ(D.WindowCenter, 30000);
  EXPECT_EQ(D.WindowWidth, 40000 - 65536);
  ASSERT_EQ(F.Windows.size(), 1u);
  EXPECT_EQ(F.Windows[0].Width, 40000);
}

TEST(PictureFacts, AHostileNumberOfWindowsIsCut) {
  std::string Many;
  // This gives 10000 centres and as many widths, far more than MaxFileWindows, so the list stops
  // at that count.
  for (int I = 0; I < 10000; ++I) Many += "1\\";
  TDICOMDecoder D;
  const TPictureFacts& F = FactsOf(D, {{Centre, Many}, {Width, Many}});
  EXPECT_EQ(F.Windows.size(), TPictureFacts::MaxFileWindows);
}

TEST(PictureFacts, RescaleAndUnit) {
  struct TCase {
    std::map<std::uint32_t, std::string> Texts;
    bool Rescaled;
    double Slope, Intercept;
    std::string Unit;
  } Cases[] = {
      {{}, false, 1, 0, ""},
      {{{Modality, "CT"}, {Intercept, "-1024 "}}, true, 1, -1024, "HU"},
      {{{Modality, "CT"}, {Intercept, "-1024"}, {Type, "US"}}, true, 1, -1024, ""},
      {{{Modality, "CT"}, {Slope, "2"}, {Type, " OD "}}, true, 2, 0, "OD"},
      {{{Modality, "MR"}, {Slope, "0\\5"}}, true, 1, 0, ""},  // a slope of 0 reads as 1
      {{{Slope, "two"}, {Intercept, ""}}, false, 1, 0, ""},   // neither is a number
  };
  for (const TCase& C : Cases) {
    std::map<std::uint32_t, std::vector<std::uint8_t>> Values;
    for (const auto& [Tag, Value] : C.Texts) Values[Tag] = Text(Value);
    // ReadPictureFacts is called directly with a grey MONOCHROME2 kind and a lookup over Values,
    // with no decoder involved.
    const TPictureFacts F = ReadPictureFacts(
        TPictureKind::Grey, "MONOCHROME2",
        [&Values](std::uint16_t G, std::uint16_t E) -> const std::vector<std::uint8_t>* {
          // The lookup builds the packed key, e.g. (0x0028, 0x1052) gives 0x00281052, and answers
          // null for a tag the case lacks.
          const auto Found = Values.find(std::uint32_t{G} << 16 | E);
          return Found == Values.end() ? nullptr : &Found->second;
        });
    SCOPED_TRACE(C.Texts.empty() ? std::string("nothing") : C.Texts.rbegin()->second);
    EXPECT_EQ(F.Rescaled, C.Rescaled);
    EXPECT_EQ(F.Slope, C.Slope);
    EXPECT_EQ(F.Intercept, C.Intercept);
    EXPECT_EQ(F.Unit, C.Unit);
    // The value 10 stays 10 without a rescale, and becomes 10 - 1024 = -1014 for the CT cases and
    // 10 * 2 = 20 for OD.
    EXPECT_EQ(F.ToModality(10), C.Rescaled ? 10 * C.Slope + C.Intercept : 10);
  }
}

TEST(PictureFacts, MonochromeOneIsInvertedWhenDrawnGrey) {
  // This lookup finds no tag, so only kind and photometric text decide inversion.
  const TFindValue Nothing = [](std::uint16_t, std::uint16_t) {
    return static_cast<const std::vector<std::uint8_t>*>(nullptr);
  };
  EXPECT_TRUE(ReadPictureFacts(TPictureKind::Grey, "MONOCHROME1", Nothing).Inverted);
  EXPECT_FALSE(ReadPictureFacts(TPictureKind::Grey, "MONOCHROME2", Nothing).Inverted);
  EXPECT_FALSE(ReadPictureFacts(TPictureKind::Unsupported, "MONOCHROME1", Nothing).Inverted);
}

TEST(PictureFacts, KindIsHowThePictureIsDrawn) {
  struct TCase {
    const char* Photometric;
    int Samples;
    TPictureKind Kind;
  } Cases[] = {
      {"MONOCHROME2", 1, TPictureKind::Grey},
      {"RGB", 3, TPictureKind::Colour},
      {"PALETTE COLOR", 1, TPictureKind::Grey},  // without palettes it is drawn grey
  };
  for (const TCase& C : Cases) {
    TDICOMDecoder D;
    D.TransferSyntax = ExplicitVRLittleEndian;
    D.AddElement(Element(0x0028, 0x0002, Words({C.Samples})));
    D.AddElement(Element(0x0028, 0x0004, Text(C.Photometric), "CS"));
    D.AddElement(Element(0x0028, 0x0010, Words({1})));
    D.AddElement(Element(0x0028, 0x0011, Words({1})));
    D.AddElement(Element(0x0028, 0x0100, Words({8})));
    // Every case holds a slope of 2, so Rescaled shows whether the kind admits a rescale.
    D.AddElement(Element(0x0028, 0x1053, Text("2"), "DS"));
    D.AddElement(Element(0x7FE0, 0x0010, fixtures::Bytes(3, 7), "OB"));
    D.ExtractAttributes();
    EXPECT_EQ(D.PictureFacts().Kind, C.Kind) << C.Photometric;
    // A rescale is the grey picture's only.
    EXPECT_EQ(D.PictureFacts().Rescaled, C.Kind == TPictureKind::Grey) << C.Photometric;
  }
}
