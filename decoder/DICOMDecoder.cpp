// Opening, primitive reads, file kind detection and the element list with its accessors.
#include "decoder/DICOMDecoder.h"

#include <algorithm>
#include <cstring>

#include "decoder/ByteOrder.h"

// --- Opening and primitive reads ---------------------------------------------------------

namespace {

// A list whose capacity is above this many records gives its memory back at Open; a smaller one
// keeps its capacity for the next file.
constexpr std::size_t KeptElementRoom = 65536;

}  // namespace

void TDICOMDecoder::Open(const std::string& FileName) {
  // The old file is released before the new one is opened, and the inflated source is dropped so
  // that Source() falls back to the new file.
  Stream.reset();
  FDataSetSource.reset();
  // This clears the previous file's encapsulated items, decoded frame, frame map and cached read
  // state before anything of the new file is read.
  ForgetPixelItems();
  Stream = std::make_unique<TFileStream>(FileName);
  Position = 0;
  // PixelData views bytes in Elements, so it is emptied before the list it points into is cleared.
  PixelData = {};
  // This runs while Elements still holds the previous file's values, so that their largest value
  // can be kept as FSpareValue.
  KeepSpareValue();
  Elements.clear();
  FOrigins.clear();
  // The list's room serves the next file unless it is large (a hostile file's millions).
  if (Elements.capacity() > KeptElementRoom) Elements.shrink_to_fit();
  if (FOrigins.capacity() > KeptElementRoom) FOrigins.shrink_to_fit();
  // This is the syntax assumed until DetectFileKind or Decode sets another.
  TransferSyntax = ImplicitVRLittleEndian;
  FileKind = dkNotDICOM;
  Frame = 0;
  FDataSetRead = false;
}

TByteSource& TDICOMDecoder::Source() {
  // Once InflateDataSet has set an inflated data set, reads come from it instead of the file.
  if (FDataSetSource) return *FDataSetSource;
  if (!Stream) throw EReadError();
  return *Stream;
}

// From the table: compressed syntaxes store their data sets in explicit VR little-endian, and
// text the table does not know reads as big-endian implicit VR, as it always has.
bool TDICOMDecoder::IsLittleEndian() const {
  const TTransferSyntax* Syntax = FindTransferSyntax(TransferSyntax);
  return Syntax && Syntax->Little;
}

bool TDICOMDecoder::IsExplicitVR() const {
  const TTransferSyntax* Syntax = FindTransferSyntax(TransferSyntax);
  return Syntax && Syntax->Explicit;
}

// The byte order is taken from TransferSyntax at each call, so changing the syntax between two
// reads changes how the next bytes are read; HasRawStart relies on this.
std::uint16_t TDICOMDecoder::ReadWord() {
  std::uint8_t B[2];
  Source().ReadBuffer(B, 2);
  Position += 2;
  return Word(B, IsLittleEndian());
}

// The result is signed: the bytes FF FF FF FF read as -1, which IsUndefinedLength takes for an
// undefined length.
std::int32_t TDICOMDecoder::ReadDWord() {
  std::uint8_t B[4];
  Source().ReadBuffer(B, 4);
  Position += 4;
  return DWord(B, IsLittleEndian());
}

// This undoes exactly one ReadWord, moving both the source and Position back by two bytes.
void TDICOMDecoder::StepBack() {
  TByteSource& S = Source();
  S.Seek(S.Position() - 2);
  Position -= 2;
}

bool TDICOMDecoder::SamplesLittleEndian() const {
  return IsLittleEndian() || FileKind == dkACRNEMA;
}

// --- File kind ---------------------------------------------------------------------------

TDICOMFileKind TDICOMDecoder::DetectFileKind() {
  // The tests run in this order, and each one that matches sets TransferSyntax. HasRawStart sets
  // it even when it fails, so after dkNotDICOM the syntax is ACRNEMAMarker.
  if (IsACRNEMAHeader())
    FileKind = dkACRNEMA;
  else if (HasDICMPrefix())
    FileKind = dkPart10;
  else if (HasRawStart())
    FileKind = dkRaw;
  else
    FileKind = dkNotDICOM;
  return FileKind;
}

// The mark may lie anywhere in the first 64 bytes. The source is left at 0, and Position is not
// changed.
bool TDICOMDecoder::IsACRNEMAHeader() {
  TByteSource& S = Source();
  S.Seek(0);
  char Header[64];
  S.ReadBuffer(Header, sizeof Header);
  static constexpr std::string_view Mark = "ACR-NEMA 1.0";
  bool Found = std::string_view(Header, sizeof Header).find(Mark) != std::string_view::npos;
  if (Found) TransferSyntax = ACRNEMAMarker;
  S.Seek(0);
  return Found;
}

bool TDICOMDecoder::HasDICMPrefix() {
  TByteSource& S = Source();
  // This is the Part 10 layout: a 128-byte preamble, then "DICM". The meta group that follows is
  // explicit VR little-endian, hence the syntax set on a match.
  S.Seek(128);
  char Prefix[4];
  S.ReadBuffer(Prefix, sizeof Prefix);
  bool Found = std::memcmp(Prefix, "DICM", 4) == 0;
  if (Found) TransferSyntax = ExplicitVRLittleEndian;
  S.Seek(0);
  return Found;
}

// A data set from byte 0 starts with one of the groups 0000, 0002, 0004 or 0008, read
// little-endian or, failing that, big-endian.
bool TDICOMDecoder::HasRawStart() {
  TByteSource& S = Source();
  auto Plausible = [](std::uint16_t Group) {
    return Group == 0x0000 || Group == 0x0002 || Group == 0x0004 || Group == 0x0008;
  };
  S.Seek(0);
  TransferSyntax = ImplicitVRLittleEndian;
  bool Found = Plausible(ReadWord());
  if (!Found) {
    // The same two bytes are read again in the other byte order.
    StepBack();
    TransferSyntax = ACRNEMAMarker;
    Found = Plausible(ReadWord());
  }
  S.Seek(0);
  return Found;
}

// --- Element list and accessors ----------------------------------------------------------

void TDICOMDecoder::AddElement(TDICOMElement Record) { Elements.push_back(std::move(Record)); }

void TDICOMDecoder::AddListedElement(TDICOMElement&& Record, const TElementOrigin& Origin) {
  // A program may have added records of its own: origins stay aligned with the list.
  if (FOrigins.size() != Elements.size()) FOrigins.resize(Elements.size());
  AddElement(std::move(Record));
  // Pushing in step with Elements keeps FOrigins[i] describing Elements[i].
  FOrigins.push_back(Origin);
}

// None is returned by reference and lives for the whole program. A record added with AddElement
// after the last listed one lies past FOrigins and gets None.
const TElementOrigin& TDICOMDecoder::ElementOrigin(int Index) const {
  static const TElementOrigin None;
  if (Index < 0 || static_cast<std::size_t>(Index) >= FOrigins.size() ||
      static_cast<std::size_t>(Index) >= Elements.size())
    return None;
  return FOrigins[static_cast<std::size_t>(Index)];
}

// This scans the common length of both lists. Only item records (FFFE,E000) whose origin names
// this sequence are kept, not delimiters, and the results are indices into Elements.
std::vector<int> TDICOMDecoder::SequenceItems(std::uint16_t Group, std::uint16_t Element) const {
  std::vector<int> Items;
  const std::size_t Count = std::min(FOrigins.size(), Elements.size());
  for (std::size_t I = 0; I < Count; ++I) {
    const TElementOrigin& O = FOrigins[I];
    if (O.SequenceGroup == Group && O.SequenceElement == Element && Elements[I].Group == 0xFFFE &&
        Elements[I].Element == 0xE000)
      Items.push_back(static_cast<int>(I));
  }
  return Items;
}

// A record Decode did not list (ValueOffset -1) has no recorded style, so the data set's own style
// is used for it.
TItemDataSet TDICOMDecoder::ItemDataSet(int Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Elements.size()) return {};
  const TDICOMElement& E = Elements[static_cast<std::size_t>(Index)];
  if (E.Group != 0xFFFE || E.Element != 0xE000) return {};
  const TElementOrigin& O = ElementOrigin(Index);
  // Encapsulated pixel data's items are fragments, not data sets.
  if (O.SequenceGroup == 0x7FE0 && O.SequenceElement == 0x0010) return {};
  return ParseItemDataSet(E.Value, O.ValueOffset < 0 ? DataSetStyle() : O.Style);
}

int TDICOMDecoder::ElementCount() const { return static_cast<int>(Elements.size()); }

// This is a linear scan that returns the first of any duplicate tags, or -1 when there is none.
int TDICOMDecoder::FindElement(std::uint16_t Group, std::uint16_t Element) const {
  for (std::size_t I = 0; I < Elements.size(); ++I)
    if (Elements[I].Group == Group && Elements[I].Element == Element) return static_cast<int>(I);
  return -1;
}

const std::vector<std::uint8_t>* TDICOMDecoder::GetElementValue(std::uint16_t Group,
                                                                std::uint16_t Element) const {
  // The pointer is into Elements, so anything that makes the vector reallocate, such as
  // AddElement, invalidates it.
  int I = FindElement(Group, Element);
  return I < 0 ? nullptr : &Elements[static_cast<std::size_t>(I)].Value;
}

std::string TDICOMDecoder::GetUSText(std::uint16_t Group, std::uint16_t Element) const {
  return USText(GetElementValue(Group, Element));
}

// Only the first two bytes count. For example, the bytes 00 02 give "512" little-endian and "2"
// big-endian. A missing element gives "0".
std::string TDICOMDecoder::USText(const std::vector<std::uint8_t>* V) const {
  if (!V) return "0";
  // A value shorter than two bytes reads its missing bytes as 0.
  unsigned B0 = V->size() > 0 ? (*V)[0] : 0;
  unsigned B1 = V->size() > 1 ? (*V)[1] : 0;
  unsigned Number = IsLittleEndian() ? B0 | (B1 << 8) : (B0 << 8) | B1;
  return std::to_string(Number);
}

std::string TDICOMDecoder::GetValueText(std::uint16_t Group, std::uint16_t Element) const {
  return ValueText(GetElementValue(Group, Element));
}

// The bytes are returned as they are, padding and backslashes included, and a missing element
// gives an empty text.
std::string TDICOMDecoder::ValueText(const std::vector<std::uint8_t>* V) {
  if (!V) return {};
  return std::string(V->begin(), V->end());
}

std::string TDICOMDecoder::GetFirstValueText(std::uint16_t Group, std::uint16_t Element) const {
  return FirstValueText(GetElementValue(Group, Element));
}

// Only a blank that is the first and also the last character is dropped. "AB \CD" gives "AB",
// while "A B " stays "A B ". A missing element gives "0", unlike ValueText.
std::string TDICOMDecoder::FirstValueText(const std::vector<std::uint8_t>* V) {
  if (!V) return "0";
  std::string Text = SplitValue(ValueText(V), 0);
  std::size_t Blank = Text.find(' ');
  if (Blank != std::string::npos && Blank + 1 == Text.size()) Text.pop_back();
  return Text;
}

// Only the first backslash splits. For "1\2\3", Part 0 gives "1" and any other Part gives "2\3".
// Text without a backslash is returned whole for every Part.
std::string TDICOMDecoder::SplitValue(const std::string& Text, int Part) {
  std::size_t Slash = Text.find('\\');
  if (Slash == std::string::npos) return Text;
  return Part == 0 ? Text.substr(0, Slash) : Text.substr(Slash + 1);
}

std::string TDICOMDecoder::ValueAsShortText(const TDICOMElement& Record) {
  const std::vector<std::uint8_t>& V = Record.Value;
  auto End = std::find(V.begin(), V.end(), std::uint8_t{0});
  // The text stops at the first zero byte and is cut to 63 bytes.
  std::size_t Count = std::min<std::size_t>(static_cast<std::size_t>(End - V.begin()), 63);
  return std::string(V.begin(), V.begin() + static_cast<std::ptrdiff_t>(Count));
}

std::string TDICOMDecoder::ElementToText(const TDICOMElement& Element) const {
  std::string Line;
  Line.reserve(32);
  Line += '(';
  // The tag is printed in decimal: (0028,0010) reads "(40,16)". The VR follows the bracket with no
  // separator, and the length of -1 reads 4294967295.
  Line += std::to_string(Element.Group);
  Line += ',';
  Line += std::to_string(Element.Element);
  Line += ')';
  Line.append(Element.VR.data(), 2);
  Line += std::to_string(static_cast<std::uint32_t>(Element.Length));
  bool IsPixelData = Element.Group == 0x7FE0 && Element.Element == 0x0010;
  if (Element.Length > 0 && !IsPixelData) {
    // Only a record with an empty Value is looked up in the file; one holding its bytes is printed
    // from memory.
    if (const TElementOrigin* Origin = Element.Value.empty() ? InFileOrigin(Element) : nullptr) {
      // The bytes the line shows, read from the file; none when it no longer has them.
      const std::size_t Start = Line.size();
      const std::int64_t Count = std::min<std::int64_t>(Origin->LengthInFile, Element.Length);
      Line.resize(Start + static_cast<std::size_t>(Count));
      try {
        ReadFromFile(Line.data() + Start, Count, Origin->ValueOffset);
      } catch (const EReadError&) {
        // If the file no longer has the bytes, the line keeps its tag, VR and length but shows no
        // value.
        Line.resize(Start);
      }
      return Line;
    }
    // At most Length bytes are shown, and fewer when Value is shorter.
    std::size_t Count = std::min(Element.Value.size(), static_cast<std::size_t>(Element.Length));
    Line.append(Element.Value.begin(), Element.Value.begin() + static_cast<std::ptrdiff_t>(Count));
  }
  return Line;
}

const TElementOrigin* TDICOMDecoder::InFileOrigin(const TDICOMElement& Record) const {
  // A record of this decoder's own list is known by its place in it.
  const TDICOMElement* First = Elements.data();
  // std::less gives pointers a total order, so a record from any other storage can be compared
  // with this vector's range without unspecified results.
  const std::less<const TDICOMElement*> Before;
  if (Elements.empty() || Before(&Record, First) || !Before(&Record, First + Elements.size()))
    return nullptr;
  const auto Index = static_cast<std::size_t>(&Record - First);
  if (Index >= FOrigins.size()) return nullptr;
  const TElementOrigin& Origin = FOrigins[Index];
  // The origin is given only for a value left in the file that the record does not hold.
  return Origin.LengthInFile >= 0 && Record.Value.empty() ? &Origin : nullptr;
}

void TDICOMDecoder::ReadFromFile(void* Dest, std::int64_t Count, std::int64_t Offset) const {
  // A read of zero bytes succeeds without touching the stream, even when no file is open.
  if (Count == 0) return;
  if (!Stream || !Stream->ReadAt(Dest, Count, Offset)) throw EReadError();
}

std::uint8_t* TDICOMDecoder::TReadBytes::Room(std::int64_t Count) {
  // Size is set to -1 first, so the buffer never claims content while it is being replaced or when
  // the allocation fails.
  Size = -1;
  // Kept unless it is more than twice too large; never cleared, since a read fills it.
  if (Capacity < Count || Capacity / 2 > Count) {
    Data.reset();
    // Data is null and Capacity is 0 before the allocation, so a failed allocation leaves the
    // buffer empty but consistent. A Count of 0 still allocates one byte.
    Capacity = 0;
    try {
      Data.reset(new std::uint8_t[static_cast<std::size_t>(std::max<std::int64_t>(Count, 1))]);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    Capacity = Count;
  }
  return Data.get();
}

// --- Encapsulated pixel data -------------------------------------------------------------

void TDICOMDecoder::ForgetPixelItems() {
  FPixelItems = {};
  FDecodedIndex = -1;
  // Swapping with a temporary releases the decoded frame's memory, which clear() would keep.
  TDecodedFrame().Bytes.swap(FDecoded.Bytes);
  FPixelInFile = {};
  // Size -1 marks the frame buffer as holding nothing while keeping its memory. FMapKey's Frames
  // of -1 forces the next map to be built again.
  FFrameBytes.Size = -1;
  FCodestream = {};
  FMapKey = {};
  FMap = {};
}

EPixelDataError TDICOMDecoder::FrameReadError(std::int32_t Frame, std::int32_t Frames) {
  // The frame number is shown from 1, computed in 64 bits so that the largest Frame cannot
  // overflow, and a count below 1 is shown as 1. For example, Frame 1 of 600 gives "Cannot read
  // frame 2 of 600".
  return EPixelDataError("Cannot read frame " + std::to_string(std::int64_t{Frame} + 1) + " of " +
                         std::to_string(std::max(Frames, 1)) +
                         ": the file no longer holds its bytes (it has changed since it was "
                         "opened)");
}

TEncapsulatedData TDICOMDecoder::EncapsulatedData() const {
  TEncapsulatedData Data;
  const auto [First, Count] = FPixelItems;
  // A program may have changed the list since: only item records count.
  if (Count == 0 || First + Count > Elements.size()) return Data;
  // Record First is the offset table's item, and the records after it are the fragments, collected
  // until the first record outside group FFFE.
  Data.OffsetTable = Elements[First].Value;
  for (std::size_t I = First + 1; I < First + Count; ++I) {
    if (Elements[I].Group != 0xFFFE) break;
    Data.Fragments.emplace_back(Elements[I].Value);
  }
  if (const auto* Offsets = GetElementValue(0x7FE0, 0x0001)) Data.ExtendedOffsets = *Offsets;
  if (const auto* Lengths = GetElementValue(0x7FE0, 0x0002)) Data.ExtendedLengths = *Lengths;
  return Data;
}

TFragmentSizes TDICOMDecoder::FragmentsInFile() const {
  TFragmentSizes Data;
  const std::size_t First = FPixelItems.First, Count = FPixelItems.Count;
  if (Count == 0 || First + Count > Elements.size() || First + Count > FOrigins.size()) return Data;
  for (std::size_t I = First + 1; I < First + Count; ++I) {
    // A fragment whose length is not recorded in the file stops the list, so Sizes may hold fewer
    // than Count - 1 entries.
    if (Elements[I].Group != 0xFFFE || FOrigins[I].LengthInFile < 0) break;
    Data.Sizes.push_back(static_cast<std::uint64_t>(FOrigins[I].LengthInFile));
  }
  // A table of more than four bytes a fragment cannot place every frame at a fragment of its
  // own, so it is not worth reading: it reads as no table.
  const std::int64_t Table = FOrigins[First].LengthInFile;
  // For example, with three fragments a 12-byte table is read, while a 16-byte one is ignored.
  if (Table > 0 && static_cast<std::uint64_t>(Table) <= 4 * Data.Sizes.size()) {
    FOffsetTable.resize(static_cast<std::size_t>(Table));
    ReadFromFile(FOffsetTable.data(), Table, FOrigins[First].ValueOffset);
    Data.OffsetTable = FOffsetTable;
  }
  if (const auto* Offsets = GetElementValue(0x7FE0, 0x0001)) Data.ExtendedOffsets = *Offsets;
  if (const auto* Lengths = GetElementValue(0x7FE0, 0x0002)) Data.ExtendedLengths = *Lengths;
  // The edges are read lazily, only when asked for. The lambda captures this, so it reads FOrigins
  // and the file as they are when it is called.
  Data.Edges = [this, First](std::size_t I) {
    const TElementOrigin& O = FOrigins[First + 1 + I];
    TFragmentEdges E;
    E.Size = static_cast<std::uint64_t>(O.LengthInFile);
    // For a fragment shorter than the head or tail arrays, only its length is read, so the head
    // and the tail may overlap.
    const auto Head = std::min<std::int64_t>(O.LengthInFile, std::ssize(E.Head));
    const auto Tail = std::min<std::int64_t>(O.LengthInFile, std::ssize(E.Tail));
    ReadFromFile(E.Head.data(), Head, O.ValueOffset);
    ReadFromFile(E.Tail.data(), Tail, O.ValueOffset + O.LengthInFile - Tail);
    return E;
  };
  return Data;
}

TFrameMap TDICOMDecoder::EncapsulatedFrameMap() const {
  TCodestreamMarkers Markers = TCodestreamMarkers::None;
  if (const TTransferSyntax* Syntax = FindTransferSyntax(TransferSyntax)) {
    // The codec family decides which codestream markers MapFrames may look for to find the starts
    // of frames; other families get None.
    switch (Syntax->Codec) {
      case TCodecFamily::JPEGBaseline:
      case TCodecFamily::JPEGLossless:
      case TCodecFamily::JPEGLS:
        Markers = TCodestreamMarkers::JPEG;
        break;
      case TCodecFamily::JPEG2000:
      case TCodecFamily::HTJ2K:
        Markers = TCodestreamMarkers::JPEG2000;
        break;
      default:
        break;
    }
  }
  const std::int32_t Frames = std::max(NumberOfFrames, 1);
  const std::size_t First = FPixelItems.First;
  // Fragments held in memory are mapped again at every call, with no cache.
  if (FPixelItems.Count == 0 || First >= FOrigins.size() || FOrigins[First].LengthInFile < 0)
    return MapFrames(EncapsulatedData(), Frames, Markers);
  // Fragments left in the file: the map is made once (reading the offset table, and the
  // fragments' edges if the markers must tell) for the frames and syntax it was made for.
  if (FMapKey.Frames == Frames && FMapKey.Syntax == TransferSyntax) return FMap;
  FMap = MapFrames(FragmentsInFile(), Frames, Markers);
  FMapKey = {Frames, TransferSyntax};
  return FMap;
}

std::span<const std::uint8_t> TDICOMDecoder::CodestreamInFile(const TFrameFragments& Where) {
  // Fragment indices in the map count from the first fragment, which is one record past the offset
  // table.
  const std::size_t First = FPixelItems.First + 1 + Where.First;
  std::int64_t Size = 0;
  for (std::size_t I = First; I < First + Where.Count; ++I) Size += FOrigins[I].LengthInFile;
  // For example, fragments of 1000 and 500 bytes with a Length of 1200 give a Size of 1200: 1000
  // bytes are read from the first and 200 from the second.
  if (Where.Length >= 0) Size = std::min(Size, Where.Length);
  // The codestream is what this frame takes: bound by the limits before it is read.
  Limits.Check(FPixelLayout.PixelsPerFrame, Size);
  std::uint8_t* Out = FCodestream.Room(Size);
  std::int64_t Done = 0;
  for (std::size_t I = First; I < First + Where.Count && Done < Size; ++I) {
    const std::int64_t Take = std::min(FOrigins[I].LengthInFile, Size - Done);
    ReadFromFile(Out + Done, Take, FOrigins[I].ValueOffset);
    Done += Take;
  }
  // Size is set only after every read has succeeded. Room left it at -1, so a failed read leaves
  // no partial codestream marked as held.
  FCodestream.Size = Size;
  return {Out, static_cast<std::size_t>(Size)};
}

const TDecodedFrame& TDICOMDecoder::DecodedFrame() {
  RefreshPixelLayout();
  const TPixelLayout& L = FPixelLayout;
  const TPixelLayout& Was = FDecodedFor;
  // Every layout field is compared, because a program may change the picture's fields between
  // calls and the cached frame was decoded for the old ones.
  const bool SameLayout = L.Rows == Was.Rows && L.Columns == Was.Columns &&
                          L.Frames == Was.Frames && L.SamplesPerPixel == Was.SamplesPerPixel &&
                          L.BitsAllocated == Was.BitsAllocated && L.BitsStored == Was.BitsStored &&
                          L.HighBit == Was.HighBit &&
                          L.PixelRepresentation == Was.PixelRepresentation &&
                          L.PhotometricInterpretation == Was.PhotometricInterpretation &&
                          L.PlanarConfiguration == Was.PlanarConfiguration;
  // Any failure below throws before the cache is updated, so the previous frame stays cached.
  if (FDecodedIndex == Frame && SameLayout) return FDecoded;
  const std::int32_t Frames = FrameCount();
  TDecodedFrame Out;
  // A frame that does not exist has no samples, as in native pixel data.
  if (Frame >= 0 && Frame < Frames) {
    const std::shared_ptr<const TPixelCodec> Codec = FindPixelCodec(TransferSyntax);
    if (!Codec)
      throw FrameError(Frame, Frames, "no codec for the transfer syntax " + TransferSyntax);
    const bool InFile =
        FPixelItems.First < FOrigins.size() && FOrigins[FPixelItems.First].LengthInFile >= 0;
    TFrameMap Map;
    try {
      Map = EncapsulatedFrameMap();
    } catch (const EReadError&) {
      throw FrameReadError(Frame, Frames);
    }
    if (Frame >= std::ssize(Map.Frames))
      throw FrameError(Frame, Frames, "the pixel data's fragments do not say where it lies");
    // The frame's size is checked against Limits before any codestream is read or decoded.
    Limits.Check(L.PixelsPerFrame, L.BytesPerFrame);
    const TFrameFragments& Where = Map.Frames[static_cast<std::size_t>(Frame)];
    // Fragments left in the file are not in memory, so Data stays empty and the codestream is read
    // instead.
    const TEncapsulatedData Data = InFile ? TEncapsulatedData() : EncapsulatedData();
    // One fragment is handed over where it lies; several are joined (in the file: read).
    std::span<const std::uint8_t> Codestream;
    if (InFile) {
      try {
        Codestream = CodestreamInFile(Where);
      } catch (const EReadError&) {
        throw FrameReadError(Frame, Frames);
      }
    } else {
      // With one in-memory fragment, the codestream views Data directly. That view is valid only
      // inside this call, which is also where it is decoded.
      Codestream = Data.Fragments[Where.First];
    }
    std::vector<std::uint8_t> Joined;
    if (!InFile && Where.Count > 1) {
      std::size_t Size = 0;
      for (std::size_t I = Where.First; I < Where.First + Where.Count; ++I)
        Size += Data.Fragments[I].size();
      Joined.reserve(Size);
      for (std::size_t I = Where.First; I < Where.First + Where.Count; ++I)
        Joined.insert(Joined.end(), Data.Fragments[I].begin(), Data.Fragments[I].end());
      Codestream = Joined;
    }
    // Where.Length, when given, cuts the joined or single fragment down to the frame's own bytes.
    if (!InFile && Where.Length >= 0)
      Codestream = Codestream.first(static_cast<std::size_t>(Where.Length));
    Codec->Decode({Codestream, Frame, L, Limits}, Out);
    // A codec must produce exactly one frame's bytes; any other size is an error for this frame.
    if (std::ssize(Out.Bytes) != L.BytesPerFrame)
      throw FrameError(Frame, Frames,
                       "decoded to " + std::to_string(Out.Bytes.size()) + " bytes instead of " +
                           std::to_string(L.BytesPerFrame));
    if (!Out.Notice.empty() && ShowMessage) ShowMessage(Out.Notice);
  }
  // An empty result for a frame that does not exist is cached under its index too, together with
  // the layout it was made for.
  FDecoded = std::move(Out);
  FDecodedIndex = Frame;
  FDecodedFor = L;
  return FDecoded;
}
