// The transfer syntaxes the decoder knows by UID: how each stores its data set and its pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// How the pixel data (or, for deflate, the whole data set) is stored.
enum class TSyntaxEncoding : std::uint8_t {
  Native,        // values as they are, pixel data one value
  Encapsulated,  // pixel data in fragments
  Deflated,      // the data set after the meta group is deflated
};

// The codec a syntax needs for its pixels (or its data set).
enum class TCodecFamily : std::uint8_t {
  None,
  RLE,
  JPEGBaseline,  // baseline and extended: the lossy JPEG processes
  JPEGLossless,
  JPEGLS,
  JPEG2000,
  HTJ2K,
  DeflateDataSet,
  DeflateFrame,
  EncapsulatedUncompressed,
};

struct TTransferSyntax {
  std::string_view Uid;
  bool Little;    // byte order of the data set
  bool Explicit;  // VR stored in the file, or taken from the dictionary
  TSyntaxEncoding Encoding;
  TCodecFamily Codec;
  bool Lossy = false;  // the syntax admits irreversible coding
};

// Every known transfer syntax, the four native ones first.
std::span<const TTransferSyntax> TransferSyntaxTable();

// The entry whose UID is exactly Uid (a padded UID is another UID), or nullptr.
const TTransferSyntax* FindTransferSyntax(std::string_view Uid);
