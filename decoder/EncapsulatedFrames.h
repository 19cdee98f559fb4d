// Where each frame of encapsulated pixel data lies among its fragments: through the Basic Offset
// Table, else the Extended Offset Table, else one frame per fragment, else (codestreams with start
// and end markers) where a fragment ends a codestream and the next starts one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Encapsulated pixel data as the element list holds it.
struct TEncapsulatedData {
  std::span<const std::uint8_t> OffsetTable;  // the first item's value, often empty
  std::vector<std::span<const std::uint8_t>> Fragments;
  std::span<const std::uint8_t> ExtendedOffsets;  // (7FE0,0001), 8 bytes a frame; empty: none
  std::span<const std::uint8_t> ExtendedLengths;  // (7FE0,0002), 8 bytes a frame
};

// How the frames were found.
enum class TFrameLookup : std::uint8_t {
  None,  // no way to tell where the frames lie
  OffsetTable,
  ExtendedOffsetTable,
  OnePerFragment,
  AllFragments,  // one frame over every fragment
  Markers,
};

// Fragments First .. First + Count - 1 joined make the frame, cut to Length bytes (-1: whole).
struct TFrameFragments {
  std::size_t First = 0, Count = 0;
  std::int64_t Length = -1;
};

struct TFrameMap {
  TFrameLookup How = TFrameLookup::None;
  std::vector<TFrameFragments> Frames;  // as many as found; may differ from the frames asked for
};

// The codestream markers that split fragments into frames when nothing else says where they lie.
enum class TCodestreamMarkers : std::uint8_t {
  None,
  JPEG,      // FFD8 .. FFD9: JPEG and JPEG-LS
  JPEG2000,  // FF4F (or a JP2 signature box) .. FFD9
};

// Frames is the number the data set declares (at least 1). A table whose entries do not fall on
// fragment starts, in order, is passed over for the next way.
TFrameMap MapFrames(const TEncapsulatedData& Data, std::int32_t Frames, TCodestreamMarkers Markers);

// What the marker rule reads of a fragment: its first and last few bytes.
struct TFragmentEdges {
  std::array<std::uint8_t, 8> Head{};  // the first min(8, Size) bytes
  std::array<std::uint8_t, 6> Tail{};  // the last min(6, Size) bytes, from Tail[0]
  std::uint64_t Size = 0;              // the fragment's size
};

// Encapsulated pixel data whose fragments are known by their sizes, their bytes left where they
// lie (in the file, under TDICOMDecoder::PixelDataInFile).
struct TFragmentSizes {
  std::span<const std::uint8_t> OffsetTable;      // the first item's value
  std::span<const std::uint8_t> ExtendedOffsets;  // as in TEncapsulatedData
  std::span<const std::uint8_t> ExtendedLengths;
  std::vector<std::uint64_t> Sizes;  // each fragment's
  // Fragment I's edges, asked for only when the markers must say where the frames lie.
  std::function<TFragmentEdges(std::size_t I)> Edges;
};

// The same map as above for fragments known by their sizes.
TFrameMap MapFrames(const TFragmentSizes& Data, std::int32_t Frames, TCodestreamMarkers Markers);
