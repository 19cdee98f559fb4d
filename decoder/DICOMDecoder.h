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
#include "decoder/Calibration.h"
#include "decoder/DICOMDefines.h"
#include "decoder/DICOMErrors.h"
#include "decoder/ElementReader.h"
#include "decoder/EncapsulatedFrames.h"
#include "decoder/FileStream.h"
#include "decoder/ItemDataSet.h"
#include "decoder/Overlays.h"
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
  // With PixelDataInFile: how many bytes of the value Decode left in the file, from ValueOffset
  // (the record's Value is empty); -1 for a value the record holds.
  std::int64_t LengthInFile = -1;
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
  // The element's line: "(group,element)" in decimal, the VR, the length as unsigned, then the
  // value's bytes (none for the pixel data). With PixelDataInFile, a record of this decoder's own
  // list whose bytes stayed in the file (an item of encapsulated pixel data) has them read from
  // the file for the line; the record is known by its place in Elements, so a copy of it, a record
  // of a list moved out of the decoder, or one read after the file was cut short shows no bytes.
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
  // Frame Frame's display bytes in the window Low..High (0, 0: the automatic window, with
  // MinPixel and MaxPixel set as FindPixelRange sets them), exactly as ApplyWindow makes them,
  // handed to Rows a band of whole rows at a time, top to bottom (Band holds Count rows of
  // Columns bytes), instead of kept: DisplayPixels is left as it is. A native grey picture of
  // 8-, 16- or 32-bit samples (not pair-swapped) is windowed band by band, and with
  // PixelDataInFile its samples are read from the file band by band, so that neither the frame
  // nor its display bytes take memory of the picture's size; any other picture is windowed whole
  // (ApplyWindow) and handed over in one band from DisplayPixels. Raises what ApplyWindow raises;
  // every check comes before Rows is first called, but a file cut short since Decode can still
  // end it between bands (EPixelDataError naming the frame).
  void WindowRows(
      std::int32_t Low, std::int32_t High,
      const std::function<void(std::span<const std::uint8_t> Band, std::int32_t Count)>& Rows);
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
  // What measurements read of frame Frame: pixels Column .. Column + Count - 1 of row Row (from
  // 0), written to Out. A grey picture gives each pixel's grey value as PixelValue does (before
  // any rescale); a palette or colour picture each pixel's luma (FrameValuesAreLuma): the luma
  // of its palette colour, of its stored R G B samples ((19595 R + 38470 G + 7471 B + 32768) >>
  // 16), or its stored Y. Returns how many it wrote: the pixels from Column on, up to the end of
  // the row and the last one whose samples are all in the pixel data; 0 for a pixel outside the
  // picture and a picture rendering does not draw. Raises what rendering raises for a frame
  // that does not exist or cannot be decoded.
  std::int64_t FrameValues(std::int32_t Column, std::int32_t Row, std::int32_t Count,
                           std::int32_t* Out);
  bool FrameValuesAreLuma();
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
  // How the frames of encapsulated pixel data lie in its fragments (None for native data). With
  // the fragments left in the file (PixelDataInFile) the map is made once per decode, reading the
  // offset table and, when only the codestreams' markers can tell, each fragment's first and last
  // bytes; EReadError when the file no longer holds them.
  TFrameMap EncapsulatedFrameMap() const;
  // Encapsulated pixel data's frame Frame decoded by its codec, as rendering reads it; kept until
  // the frame, the file or the picture's fields change. EPixelDataError naming the frame when
  // it cannot be decoded; a frame that does not exist has no bytes. With the fragments left in
  // the file, the frame's codestream is read from it first, bound by Limits (EOutOfMemory over
  // them), and EPixelDataError ("Cannot read frame ...") when the file no longer holds it.
  const TDecodedFrame& DecodedFrame();

  // --- Overlays (Overlays.cpp) -------------------------------------------------------------
  // The overlays on frame Frame, in group order (6000 to 601E): each group with rows and
  // columns whose data is in (60xx,3000) — a multi-frame overlay only on the frames it names —
  // or, without (60xx,3000), whose (60xx,0100) equals BitsAllocated and whose (60xx,0102) is a
  // bit of the samples outside the stored bits (read from the frame as rendering reads it).
  // Groups that describe no usable overlay are left out. Nothing is read outside a value, and
  // the picture, its display bytes and the pixel range stay as they are. Raises EFrameError for
  // a frame that does not exist, EOutOfMemory past Limits, and what rendering raises when an
  // old overlay's frame cannot be decoded.
  std::vector<TOverlay> Overlays();

  // --- Calibration (Calibration.cpp) ------------------------------------------------------
  // How far apart the pixels of frame FrameIndex (from 0) are: the Pixel Spacing of its own
  // Pixel Measures (per-frame functional groups (5200,9230), then the shared ones (5200,9229)),
  // else the first of Pixel Spacing (0028,0030), Imager Pixel Spacing (0018,1164) and Nominal
  // Scanned Pixel Spacing (0018,2010) the file gives. A value that is not two numbers above 0
  // leaves the frame in pixels, and Problem says so. Never throws but std::bad_alloc.
  TCalibration FrameCalibration(std::int32_t FrameIndex) const;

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
  // Into Elements; empty: none. Empty too when PixelDataInFile left the pixel data in the file.
  std::span<const std::uint8_t> PixelData;
  // Rows x Columns: the first Rows x Columns bytes of the pixel data, 0 where it has none. Left
  // empty (no rows) when PixelDataInFile left the pixel data in the file: it would be read and
  // built for nothing that draws from it. Decode still refuses a matrix over the limits then, so
  // that it ends alike either way.
  std::vector<std::vector<std::uint8_t>> PixelMatrix;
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
  // Pixel data in the file: Decode lists the pixel data (7FE0,0010) as always, native or
  // encapsulated with each of its items, but reads none of their values' bytes: it records where
  // each lies in the file (ElementOrigin: ValueOffset and LengthInFile, 64-bit, so files beyond
  // 4 GiB of encapsulated data open; a native value or an item may then be up to 4 GiB - 2 bytes,
  // which the record's signed Length holds as its 32 bits). The file stays open, and a frame's
  // bytes are read from it when the frame is drawn or its values are asked for (FindPixelRange,
  // ApplyWindow, DrawToGraphic, WindowRows, PixelValue, DecodedFrame), then kept, like a decoded
  // frame, until another frame is wanted: positioned reads, not a mapping of the file, which
  // would end the program with a signal when the file is cut short. What is built for a picture
  // stays bound by Limits: one frame's bytes (or codestream) and what is made from it, whatever
  // the file's size.
  // The element lines and the attributes are those Decode gives without it; PixelData is empty,
  // PixelMatrix has no rows, and the records of the pixel data and its items have no Value
  // (ElementToText reads an item's bytes for its line). A file cut short since Decode makes each
  // frame it no longer holds fail with EPixelDataError ("Cannot read frame 2 of 600: ..."); a
  // file removed, or replaced by another under its name, is still read as it was opened, through
  // the open file; one rewritten in place shows what it holds when a frame is read. A deflated
  // data set is inflated into memory as always: its values, the pixel data's too, simply stay
  // there. Off by default; the viewer and dicomtool turn it on.
  bool PixelDataInFile = false;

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
  // The origin of Record, an element of this decoder's own list whose value Decode left in the
  // file; nullptr for any other record (a copy, another list's, one holding its value).
  const TElementOrigin* InFileOrigin(const TDICOMElement& Record) const;
  // Whether Decode leaves (7FE0,0010)'s values in the file it reads from now.
  bool LeavesPixelDataInFile() const;
  // Reads Count bytes at Offset of the open file; EReadError when the file no longer has them.
  void ReadFromFile(void* Dest, std::int64_t Count, std::int64_t Offset) const;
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
  // True when there is pixel data to draw: in PixelData, encapsulated, or left in the file.
  bool HasPixels() const;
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
  // What rendering reads: the pixel data as it is, the current frame decoded, or the current
  // frame's bytes read from the file.
  DICOMRender::TSource RenderSource();
  TPixelLayout FFrameLayout;  // the decoded frame's layout

  // --- Pixel data left in the file (PixelDataInFile) ----------------------------------------
  // The native pixel data's value in the file (Length 0: none there).
  struct TValueInFile {
    std::int64_t Offset = 0, Length = 0;
  } FPixelInFile;
  // Bytes read from the file, kept from one use to the next: a frame's (Base .. Base + Size of
  // the pixel data; Size -1 when it holds none), or a codestream's. Never cleared before a read.
  struct TReadBytes {
    std::unique_ptr<std::uint8_t[]> Data;
    std::int64_t Capacity = 0, Size = -1, Base = 0;
    // Room for Count bytes (EOutOfMemory when it cannot be had); what it held is gone.
    std::uint8_t* Room(std::int64_t Count);
  };
  TReadBytes FFrameBytes, FCodestream;
  // Frame Frame's bytes of the native pixel data in the file, as rendering reads them.
  DICOMRender::TSource FileFrameSource();
  // The bytes [First, End) of the native pixel data, clipped to its value: a view into PixelData,
  // or read from the file into Buffer (unless it holds them already), held to the limits as a
  // picture of Pixels pixels. EReadError when the file no longer has them.
  std::span<const std::uint8_t> ValueBytes(std::int64_t First, std::int64_t End,
                                           std::int64_t Pixels, TReadBytes& Buffer);
  // "Cannot read frame 2 of 600: the file no longer holds its bytes ..."
  static EPixelDataError FrameReadError(std::int32_t Frame, std::int32_t Frames);
  // The encapsulated fragments as the frame map reads them, and the map, made once per decode
  // when the fragments are in the file.
  TFragmentSizes FragmentsInFile() const;
  mutable std::vector<std::uint8_t> FOffsetTable;  // read from the file for the map
  struct TMapKey {
    std::int32_t Frames = -1;
    std::string Syntax;
  };
  mutable TMapKey FMapKey;
  mutable TFrameMap FMap;
  // The frame's codestream read from the file into FCodestream.
  std::span<const std::uint8_t> CodestreamInFile(const TFrameFragments& Where);
};
