/*
 * Holds a fixed table of the transfer syntaxes the decoder knows. Each entry gives a UID, the data
 * set's byte order, whether VRs are explicit, how pixels or the data set are encoded, the codec
 * family, and whether irreversible coding is admitted. TransferSyntaxTable hands out the whole
 * table, and FindTransferSyntax looks one entry up by UID. The four native entries use named
 * constants from DICOMDefines.h; the rest use literal UIDs.
 */
#include "decoder/TransferSyntax.h"

#include "decoder/DICOMDefines.h"

namespace {

using enum TSyntaxEncoding;
using enum TCodecFamily;

// Every compressed syntax stores its data set in explicit VR little-endian.
constexpr TTransferSyntax Table[] = {
    {ImplicitVRLittleEndian, true, false, Native, None, false},
    {ExplicitVRLittleEndian, true, true, Native, None, false},
    {ExplicitVRBigEndian, false, true, Native, None, false},
    {ACRNEMAMarker, false, false, Native, None, false},
    {"1.2.840.10008.1.2.5", true, true, Encapsulated, RLE, false},
    {"1.2.840.10008.1.2.4.50", true, true, Encapsulated, JPEGBaseline, true},
    {"1.2.840.10008.1.2.4.51", true, true, Encapsulated, JPEGBaseline, true},
    {"1.2.840.10008.1.2.4.57", true, true, Encapsulated, JPEGLossless, false},
    {"1.2.840.10008.1.2.4.70", true, true, Encapsulated, JPEGLossless, false},
    {"1.2.840.10008.1.2.4.80", true, true, Encapsulated, JPEGLS, false},
    {"1.2.840.10008.1.2.4.81", true, true, Encapsulated, JPEGLS, true},
    {"1.2.840.10008.1.2.4.90", true, true, Encapsulated, JPEG2000, false},
    {"1.2.840.10008.1.2.4.91", true, true, Encapsulated, JPEG2000, true},
    {"1.2.840.10008.1.2.4.92", true, true, Encapsulated, JPEG2000, false},
    {"1.2.840.10008.1.2.4.93", true, true, Encapsulated, JPEG2000, true},
    {"1.2.840.10008.1.2.4.201", true, true, Encapsulated, HTJ2K, false},
    {"1.2.840.10008.1.2.4.202", true, true, Encapsulated, HTJ2K, false},
    {"1.2.840.10008.1.2.4.203", true, true, Encapsulated, HTJ2K, true},
    {"1.2.840.10008.1.2.1.99", true, true, Deflated, DeflateDataSet, false},
    {"1.2.840.10008.1.2.8.1", true, true, Encapsulated, DeflateFrame, false},
    {"1.2.840.10008.1.2.1.98", true, true, Encapsulated, EncapsulatedUncompressed, false},
};

}  // namespace

// The span views the static array, so it stays valid for the whole program and needs no copy.
std::span<const TTransferSyntax> TransferSyntaxTable() { return Table; }

// A linear scan with byte-for-byte comparison: the first equal UID wins. The pointer is into the
// static table, so it is never freed by the caller.
const TTransferSyntax* FindTransferSyntax(std::string_view Uid) {
  for (const TTransferSyntax& S : Table)
    if (S.Uid == Uid) return &S;
  return nullptr;
}
