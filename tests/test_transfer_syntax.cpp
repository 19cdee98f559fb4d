// The transfer-syntax table: each UID's byte order, VR style, encoding and codec, found only by
// its exact UID.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "decoder/TransferSyntax.h"

namespace {

using enum TSyntaxEncoding;
using enum TCodecFamily;

// One row of the expected table: the UID with its byte order, VR style, encoding and codec.
struct TExpected {
  std::string_view Uid;
  bool Little, Explicit;
  TSyntaxEncoding Encoding;
  TCodecFamily Codec;
};

// Native rows use no codec; the ACR-NEMA key is the only big-endian implicit row, and the deflated
// data set is the only row with Deflated encoding.
const TExpected Expected[] = {
    {"1.2.840.10008.1.2", true, false, Native, None},
    {"1.2.840.10008.1.2.1", true, true, Native, None},
    {"1.2.840.10008.1.2.2", false, true, Native, None},
    {"ONLY FOR ACR-NEMA10", false, false, Native, None},
    {"1.2.840.10008.1.2.5", true, true, Encapsulated, RLE},
    {"1.2.840.10008.1.2.4.50", true, true, Encapsulated, JPEGBaseline},
    {"1.2.840.10008.1.2.4.51", true, true, Encapsulated, JPEGBaseline},
    {"1.2.840.10008.1.2.4.57", true, true, Encapsulated, JPEGLossless},
    {"1.2.840.10008.1.2.4.70", true, true, Encapsulated, JPEGLossless},
    {"1.2.840.10008.1.2.4.80", true, true, Encapsulated, JPEGLS},
    {"1.2.840.10008.1.2.4.81", true, true, Encapsulated, JPEGLS},
    {"1.2.840.10008.1.2.4.90", true, true, Encapsulated, JPEG2000},
    {"1.2.840.10008.1.2.4.91", true, true, Encapsulated, JPEG2000},
    {"1.2.840.10008.1.2.4.92", true, true, Encapsulated, JPEG2000},
    {"1.2.840.10008.1.2.4.93", true, true, Encapsulated, JPEG2000},
    {"1.2.840.10008.1.2.4.201", true, true, Encapsulated, HTJ2K},
    {"1.2.840.10008.1.2.4.202", true, true, Encapsulated, HTJ2K},
    {"1.2.840.10008.1.2.4.203", true, true, Encapsulated, HTJ2K},
    {"1.2.840.10008.1.2.1.99", true, true, Deflated, DeflateDataSet},
    {"1.2.840.10008.1.2.8.1", true, true, Encapsulated, DeflateFrame},
    {"1.2.840.10008.1.2.1.98", true, true, Encapsulated, EncapsulatedUncompressed},
};

}  // namespace

// Each row must be found with its fields; the table size and the count of distinct UIDs then show
// that it holds exactly these 21 entries.
TEST(TransferSyntaxTable, EachEntryHasItsOrderStyleEncodingAndCodec) {
  for (const TExpected& E : Expected) {
    const TTransferSyntax* S = FindTransferSyntax(E.Uid);
    ASSERT_NE(S, nullptr) << E.Uid;
    EXPECT_EQ(S->Uid, E.Uid);
    EXPECT_EQ(S->Little, E.Little) << E.Uid;
    EXPECT_EQ(S->Explicit, E.Explicit) << E.Uid;
    EXPECT_EQ(S->Encoding, E.Encoding) << E.Uid;
    EXPECT_EQ(S->Codec, E.Codec) << E.Uid;
  }
  EXPECT_EQ(TransferSyntaxTable().size(), std::size(Expected));
  std::set<std::string_view> Uids;
  for (const TTransferSyntax& S : TransferSyntaxTable()) Uids.insert(S.Uid);
  EXPECT_EQ(Uids.size(), std::size(Expected));  // no UID twice
}

// Lookup is exact: leading or trailing spaces, a trailing zero byte, a prefix, an unlisted UID and
// a lowercased key all give nullptr, so any padding must be stripped before lookup.
TEST(TransferSyntaxTable, OnlyTheExactUidIsFound) {
  for (const std::string& Uid :
       {std::string(""), std::string("1.2.840.10008.1.2 "), std::string("1.2.840.10008.1.2.1 "),
        std::string("1.2.840.10008.1.2\0", 18), std::string(" 1.2.840.10008.1.2"),
        std::string("1.2.840.10008.1"), std::string("1.2.840.10008.1.2.4.100"),
        std::string("only for acr-nema10")})
    EXPECT_EQ(FindTransferSyntax(Uid), nullptr) << Uid;
}

// The codecs keep lossy ringing within the stored range for these, and only these.
TEST(TransferSyntaxTable, LossyMarksTheSyntaxesThatAdmitIrreversibleCoding) {
  // Six UIDs, the only ones in the table expected to set Lossy; every other entry must have it
  // clear.
  const std::set<std::string_view> Lossy = {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
                                            "1.2.840.10008.1.2.4.81", "1.2.840.10008.1.2.4.91",
                                            "1.2.840.10008.1.2.4.93", "1.2.840.10008.1.2.4.203"};
  for (const TTransferSyntax& S : TransferSyntaxTable())
    EXPECT_EQ(S.Lossy, Lossy.contains(S.Uid)) << S.Uid;
}
