// TDICOMDecoder: opens a DICOM or ACR-NEMA file, tells its kind, lists every data element,
// copies the common attributes into typed fields and renders the pixel data as grey bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decoder/Bitmap.h"
#include "decoder/DICOMDefines.h"
#include "decoder/DICOMErrors.h"
#include "decoder/ElementReader.h"
#include "decoder/EncapsulatedFrames.h"
#include "decoder/FileStream.h"
#include "decoder/ItemDataSet.h"
#include "decoder/Palette.h"
#include "decoder/PictureFacts.h"
#include "decoder/PixelCodec.h"
#include "decoder/PixelLayout.h"
#include "decoder/TextConvert.h"
#include "decoder/TransferSyntax.h"
#include "decoder/VOILUT.h"

namespace DICOMRender {
struct TSource;
}

// The stored values of one pixel, as TDICOMDecoder::PixelValue reads them.
struct TPixelValue {
  std::int32_t Count = 0;  // 0: none; 1: a grey value (or palette index); 3: a colour's samples
  std::array<std::int32_t, 3> Values{};
  // Colour: the photometric interpretation the samples are in ("RGB", "YBR_FULL", ...), which
  // for a compressed frame is the one its codec gave.
  std::string Photometric;
};

// One data element as found in the file, or one sequence item (VR two blanks).
struct TDICOMElement {
  std::uint16_t Group = 0, Element = 0;
  std::array<char, 2> VR{' ', ' '};
  std::int32_t Length = 0;          // -1: undefined length
  std::vector<std::uint8_t> Value;  // raw bytes, file byte order
};

// Where a record of the element list came from, as Decode listed it.
struct TElementOrigin {
  // Offset of the value's first byte, counted as Position counts it (in a deflated file, in the
  // inflated data set); -1 for a record that Decode did not list (a program's own).
  std::int64_t ValueOffset = -1;
  // For an item or delimiter record: the tag of the top-level sequence it belongs to ((7FE0,0010)
  // for encapsulated pixel data's items); 0, 0 for every other record.
  std::uint16_t SequenceGroup = 0, SequenceElement = 0;
  // How the record was written: for an item, how its data set is (the items of an explicit UN
  // of undefined length are implicit VR little-endian).
  TElementStyle Style;
};

class TDICOMDecoder {
 public:
  TDICOMDecoder() = default;
  TDICOMDecoder(const TDICOMDecoder&) = delete;
  TDICOMDecoder& operator=(const TDICOMDecoder&) = delete;
  // A decoder moves whole, its open file and decoded state included (a program hands a file
  // decoded on one thread to another); the one moved from is left empty.
  TDICOMDecoder(TDICOMDecoder&&) = default;
  TDICOMDecoder& operator=(TDICOMDecoder&&) = default;

  // --- Opening and primitive reads --------------------------------------------------------
  // Releases the current file and opens FileName read-only (EFOpenError when it cannot);
  // empties the element list, resets the transfer syntax and the kind.
  void Open(const std::string& FileName);
  bool IsLittleEndian() const;
  bool IsExplicitVR() const;
  std::uint16_t ReadWord();
  std::int32_t ReadDWord();
  void StepBack();
  // Byte order of two-byte samples: little in little-endian transfer syntaxes and in ACR-NEMA
  // files, whose pixel data stays little-endian although their headers are big-endian.
  bool SamplesLittleEndian() const;

  // --- File kind --------------------------------------------------------------------------
  TDICOMFileKind DetectFileKind();
  bool IsACRNEMAHeader();
  bool HasDICMPrefix();
  bool HasRawStart();

  // --- Element list and accessors ---------------------------------------------------------
  void AddElement(TDICOMElement Record);
  int ElementCount() const;
  int FindElement(std::uint16_t Group, std::uint16_t Element) const;
  // The value of the first element with this tag, or nullptr when there is none.
  const std::vector<std::uint8_t>* GetElementValue(std::uint16_t Group,
                                                   std::uint16_t Element) const;
  std::string GetUSText(std::uint16_t Group, std::uint16_t Element) const;
  std::string GetValueText(std::uint16_t Group, std::uint16_t Element) const;
  std::string GetFirstValueText(std::uint16_t Group, std::uint16_t Element) const;
  static std::string SplitValue(const std::string& Text, int Part);
  static std::string ValueAsShortText(const TDICOMElement& Record);
  std::string ElementToText(const TDICOMElement& Element) const;
  // Where record Index came from (a default origin, ValueOffset -1, for an index Decode did not
  // list).
  const TElementOrigin& ElementOrigin(int Index) const;
  // The records, in list order, of the items (FFFE,E000) of the top-level sequence with this tag.
  std::vector<int> SequenceItems(std::uint16_t Group, std::uint16_t Element) const;
  // Item record Index's data set, read from its value in the style it was written in; empty for
  // any other record. Its elements point into the record's value.
  TItemDataSet ItemDataSet(int Index) const;
  // How the data set after the meta group is written, as Decode read it (the transfer syntax in
  // force).
  TElementStyle DataSetStyle() const { return {IsLittleEndian(), IsExplicitVR()}; }

  // --- Parsing ----------------------------------------------------------------------------
  TDICOMFileKind Decode();
  // True when the last Decode read the data set to its end and extracted the attributes; false
  // after Open, and when Decode stopped at a transfer syntax it cannot read or raised an error.
  bool DataSetRead() const { return FDataSetRead; }
  static bool HasLongLength(const std::array<char, 2>& VR);
  static bool IsTransferSyntaxTag(std::uint16_t Group, std::uint16_t Element);
  bool ReadSequence(std::int32_t Length);
  static bool IsUndefinedLength(std::int32_t Length) { return Length == -1; }
  static bool IsSequenceDelimiter(std::uint16_t Group, std::uint16_t Element) {
    return Group == 0xFFFE && Element == 0xE0DD;
  }
  static bool IsItemDelimiter(std::uint16_t Group, std::uint16_t Element) {
    return Group == 0xFFFE && Element == 0xE00D;
  }
  void ExtractAttributes();

  // --- Rendering --------------------------------------------------------------------------
  // Rendering draws frame Frame; a Frame outside 0 .. FrameCount() - 1 (0 when the file has no
  // pixel data) raises EFrameError and changes nothing.
  //
  // Grey pictures (one sample per pixel, MONOCHROME1, MONOCHROME2 or none): MinPixel and
  // MaxPixel hold the frame's grey values (the stored bits, signed where PixelRepresentation
  // is 1) with the -6500/6500 seeds, and the window maps them to DisplayPixels; MONOCHROME1
  // shows each display byte d as 255 - d. Samples missing from the pixel data stay black.
  // PALETTE COLOR pictures: the bitmap holds each pixel's colour (three bytes, R first),
  // DisplayPixels its grey ((19595 R + 38470 G + 7471 B + 32768) >> 16), MinPixel and MaxPixel the
  // smallest and largest grey value (the palette index before its first mapped value) of the
  // frame, without seeds; windows do not apply. A missing or malformed palette draws the grey
  // picture. A format rendering does not know (PixelLayout().UnsupportedReason()) draws
  // nothing: an empty bitmap and no display bytes. Decode tells the user of both through
  // ShowMessage.
  void FindPixelRange();
  void ApplyWindow(std::int32_t Low, std::int32_t High);
  void DrawToGraphic(TBitmap& Graphic, std::int32_t Low, std::int32_t High);
  // A grey frame through a chosen grey transformation (decoder/VOILUT.h; ReadGreyTransforms
  // gives the file's own): each grey value through Rendering.Modality, then Rendering.VOI, and
  // turned over when Rendering.Inverse, which alone decides (MONOCHROME1 is not turned over
  // again). DisplayPixels and the bitmap as DrawToGraphic makes them; MinPixel and MaxPixel the
  // frame's range, as FindPixelRange finds it. Pictures that are not grey take no VOI: they are
  // drawn as DrawToGraphic(Graphic, 0, 0) draws them.
  void DrawVOIToGraphic(TBitmap& Graphic, const TGreyRendering& Rendering);
  // The pixel data's description: made by ExtractAttributes, and brought up to date with the
  // attribute fields (Rows, Columns, BitsAllocated, ...) by every rendering, since a program
  // may set those itself before drawing.
  const TPixelLayout& PixelLayout() const { return FPixelLayout; }
  // Pixel (Column, Row), counted from 0, of frame Frame as stored: for a grey or palette picture
  // its grey value (stored bits and sign applied, before any rescale), for a colour picture its
  // three samples (R G B, or Y Cb Cr). Count 0 for a pixel outside the picture, one whose
  // samples are not all in the pixel data, and a picture that rendering does not draw; nothing
  // is read outside the pixel data. Raises what rendering raises for a frame that does not
  // exist or cannot be decoded.
  TPixelValue PixelValue(std::int32_t Column, std::int32_t Row);
  // How many frames the file's pixel data holds (NumberOfFrames; absent, 0 or 1: one), 0 when
  // it has none. Frame runs from 0 to FrameCount() - 1.
  std::int32_t FrameCount() const;
  // The palettes of a PALETTE COLOR picture, made by ExtractAttributes; empty when the file has
  // none or they are malformed.
  const TPalette& Palette() const { return FPalette; }
  // What the file says of its picture beyond the samples (kind, inversion, rescale and unit, its
  // own windows as numbers), made by ExtractAttributes. Unlike WindowCenter and WindowWidth,
  // which keep their 16-bit reading, the windows here are the file's values as they are.
  const TPictureFacts& PictureFacts() const { return FPictureFacts; }
  // True when the pixel data is encapsulated (a compressed transfer syntax with its codec
  // registered): PixelData is then empty, and each frame is decoded when it is drawn.
  bool HasEncapsulatedPixelData() const { return FPixelItems.Count > 0; }
  // How the frames of encapsulated pixel data lie in its fragments (None for native data).
  TFrameMap EncapsulatedFrameMap() const;
  // Encapsulated pixel data's frame Frame decoded by its codec, as rendering reads it; kept until
  // the frame, the file or the picture's fields change. EPixelDataError naming the frame when
  // it cannot be decoded; a frame that does not exist has no bytes.
  const TDecodedFrame& DecodedFrame();

  // How the decoder tells the user something (the unsupported transfer syntax notice).
  std::function<void(const std::string&)> ShowMessage;

  // --- Core state -------------------------------------------------------------------------
  TDICOMFileKind FileKind = dkNotDICOM;
  std::int64_t Position = 0;
  std::string TransferSyntax;
  std::unique_ptr<TFileStream> Stream;
  std::vector<TDICOMElement> Elements;

  // --- Attributes, filled by ExtractAttributes --------------------------------------------
  std::int32_t ImageNumber = 0;
  std::int32_t SeriesNumber = 0;
  std::int32_t SeriesInStudy = 0;
  std::int32_t NumberOfFrames = 0;
  std::int32_t ImageIndex = 0;
  float ImagePosition = 0;
  std::int32_t CardiacNumberOfImages = 0;
  float SpacingBetweenSlices = 0;
  float SliceLocation = 0;
  std::int32_t NumberOfSlices = 0;
  std::int32_t NumberOfTimeSlices = 0;
  float SliceThickness = 0;
  std::int32_t ReferenceImageNumber = 0;
  std::uint8_t BitsAllocated = 0;
  std::uint8_t BitsStored = 0;
  std::uint8_t HighBit = 0;
  std::int32_t Columns = 0;
  std::int32_t Rows = 0;
  std::int32_t SamplesPerPixel = 0;
  double WindowWidth = 0;
  double WindowCenter = 0;
  float RescaleIntercept = 0;
  float RescaleSlope = 0;
  float PixelSpacing = 0;
  // The range of the frame's samples, from FindPixelRange (seeds: MaxPixel -6500, MinPixel 6500).
  // Colour pictures (three samples per pixel): every stored sample of the frame, R, G and B (or
  // Y, Cb and Cr) alike, as BitsStored-bit values (two-byte samples shifted down to HighBit and
  // cut to BitsStored bits). Windows do not apply to them.
  std::int32_t MaxPixel = 0;
  std::int32_t MinPixel = 0;
  // Columns x Rows grey bytes: the windowed samples; for a colour picture each pixel's luma,
  // (19595 R + 38470 G + 7471 B + 32768) >> 16, whatever the window, while the bitmap holds the
  // picture's own colours.
  std::vector<std::uint8_t> DisplayPixels;
  std::span<const std::uint8_t> PixelData;             // into Elements; empty: none
  std::vector<std::vector<std::uint8_t>> PixelMatrix;  // Rows x Columns
  std::string PatientName;
  std::string PatientID;
  std::string PatientSex;
  std::string StudyDate;
  std::string InstitutionName;
  std::string StudyTime;
  std::string FieldOfViewDimensions;
  std::int32_t SpatialResolution = 0;
  std::int32_t RegionMinX0 = 0;
  std::int32_t RegionMinY0 = 0;
  std::int32_t RegionMaxX1 = 0;
  std::int32_t RegionMaxY1 = 0;
  std::string TriggerTime;
  std::int32_t Frame = 0;  // 0-based frame that rendering uses; Open and Decode reset it
  // What the decoder may build for a picture; checked before anything is allocated.
  TDecoderLimits Limits;
  // Header only: Decode stops at the data set's pixel data (7FE0,0010), neither reading nor
  // listing it, and extracts the attributes from the elements before it, so a program can sort
  // many large files by their headers cheaply. Nothing can be drawn then. Off by default.
  bool HeaderOnly = false;

 private:
  // What the parser reads: the opened file (EReadError when none is open).
  TByteSource& Source();
  std::vector<std::uint8_t> ReadValue(std::int64_t Length);
  std::vector<std::uint8_t> ReadUndefinedItem(TElementStyle Style);
  void KeepSpareValue();
  // The text accessors above for a value already found (nullptr: no such element).
  std::string USText(const std::vector<std::uint8_t>* Value) const;
  static std::string ValueText(const std::vector<std::uint8_t>* Value);
  static std::string FirstValueText(const std::vector<std::uint8_t>* Value);
  // The previous file's largest value, kept from Open to the end of the next Decode so that
  // the next large value (the pixel data of a series) reuses its memory instead of fresh pages.
  std::vector<std::uint8_t> FSpareValue;
  bool FDataSetRead = false;
  // Each record's origin, in list order.
  std::vector<TElementOrigin> FOrigins;
  void AddListedElement(TDICOMElement&& Record, const TElementOrigin& Origin);
  // Headers in this style, whatever TransferSyntax says (content of an undefined-length UN).
  bool ReadSequence(std::int32_t Length, TElementStyle Style, std::uint16_t Group = 0,
                    std::uint16_t Element = 0);
  // Whether the data set after the meta group can be read in this syntax (nullptr: unknown).
  static bool ReadsDataSetIn(const TTransferSyntax* Syntax);
  // The layout's fields that have public counterparts, taken from those fields, and its sizes.
  void RefreshPixelLayout();
  TPixelLayout FPixelLayout;
  // The palettes, and why they cannot be used when the picture needs them (empty: they can).
  void ExtractPalette();
  TPalette FPalette;
  std::string FPaletteProblem;
  TPictureFacts FPictureFacts;
  // Throws EFrameError unless Frame is one of the file's frames.
  void CheckFrame() const;
  // The kind of picture rendering draws: a file without a picture (no pixel data, Rows,
  // Columns or BitsAllocated 0) draws as grey, as it always has.
  TPictureKind DrawnKind(const TPixelLayout& Layout) const;

  // --- Compressed data (DICOMParser.cpp, DICOMDecoder.cpp) --------------------------------
  // The inflated data set of a deflated file while Decode reads it.
  std::unique_ptr<TByteSource> FDataSetSource;
  // Whether the syntax in force keeps its pixel data in fragments.
  bool FEncapsulatedSyntax = false;
  // Encapsulated pixel data's item records in Elements: the offset table, then each fragment.
  struct TPixelItems {
    std::size_t First = 0;
    std::size_t Count = 0;
  } FPixelItems;
  // Reads the items of encapsulated pixel data up to its sequence delimiter.
  void ReadPixelItems();
  // Replaces the file's source by the inflated data set after the meta group.
  void InflateDataSet(TByteSource& File);
  void ForgetPixelItems();
  TEncapsulatedData EncapsulatedData() const;
  TDecodedFrame FDecoded;
  std::int32_t FDecodedIndex = -1;  // frame FDecoded holds; -1: none
  TPixelLayout FDecodedFor;         // the data set's layout it was decoded with
  // What rendering reads: the pixel data as it is, or the current frame decoded.
  DICOMRender::TSource RenderSource();
  TPixelLayout FFrameLayout;  // the decoded frame's layout
};
