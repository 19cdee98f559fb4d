// The element stream: one forward pass over the data set, sequences and their items.
#include "decoder/ByteOrder.h"
#include "decoder/DICOMDecoder.h"
#include "decoder/ElementReader.h"
#include "decoder/PixelCodec.h"

namespace {

constexpr std::array<char, 2> SQ{'S', 'Q'};

// Moves the source over Length bytes of a value that is kept whole, not parsed.
void Skip(TByteSource& S, std::int64_t Length) {
  if (Length < 0 || Length > S.Remaining()) throw EReadError();
  S.Seek(S.Position() + Length);
}

// Fields of the headers in the order they are read, in bytes.
constexpr int ExplicitShortFields[] = {2, 2, 2, 2};
constexpr int ExplicitLongFields[] = {2, 2, 2, 2, 4};
constexpr int ImplicitFields[] = {2, 2, 4};
constexpr int ItemFields[] = {2, 2, 4};

// A header cut short by the end of the data still counts in Position every whole field that was
// there, as reading field by field does: what a caller sees after the read error.
template <std::size_t N>
std::int64_t WholeFields(const int (&Fields)[N], std::int64_t Remaining) {
  std::int64_t Counted = 0;
  for (int F : Fields) {
    if (Counted + F > Remaining) break;
    Counted += F;
  }
  return Counted;
}

// The 34 value representations of the DICOM standard: an explicit-VR data set without a meta
// group shows one of them in its first header's bytes 4 and 5.
bool IsVRCode(const std::uint8_t* B) {
  static constexpr char Codes[][3] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL",
                                      "IS", "LO", "LT", "OB", "OD", "OF", "OL", "OV", "OW",
                                      "PN", "SH", "SL", "SQ", "SS", "ST", "SV", "TM", "UC",
                                      "UI", "UL", "UN", "UR", "US", "UT", "UV"};
  static_assert(std::size(Codes) == 34);
  for (const char* C : Codes)
    if (B[0] == static_cast<std::uint8_t>(C[0]) && B[1] == static_cast<std::uint8_t>(C[1]))
      return true;
  return false;
}

// The inflated data set of a deflated file, at the offsets it continues the file from: Position
// and the source's offsets go on counting from the end of the meta group, now in inflated bytes.
class TInflatedSource : public TByteSource {
 public:
  TInflatedSource(std::int64_t Start, std::vector<std::uint8_t>&& Bytes)
      : FBytes(std::move(Bytes)) {
    FWindow = FBytes.data();
    FWindowStart = FPosition = Start;
    FWindowLength = std::ssize(FBytes);
    FSize = Start + FWindowLength;
  }

 private:
  // The window holds every byte there is: anything else is outside the data set.
  void ReadThrough(void*, std::int64_t Count) override {
    if (Count != 0) throw EReadError();
  }
  std::vector<std::uint8_t> FBytes;
};

std::int64_t CutHeaderBytes(TByteSource& S, TElementStyle Style, std::int64_t Start) {
  const std::int64_t Remaining = S.Size() - Start;
  if (!Style.Explicit) return WholeFields(ImplicitFields, Remaining);
  // The VR decides the form once its two bytes are there.
  std::array<char, 2> VR{' ', ' '};
  if (Remaining >= 6) {
    S.Seek(Start + 4);
    S.ReadBuffer(VR.data(), 2);
  }
  return HasLongLengthVR(VR) ? WholeFields(ExplicitLongFields, Remaining)
                             : WholeFields(ExplicitShortFields, Remaining);
}

}  // namespace

bool TDICOMDecoder::HasLongLength(const std::array<char, 2>& VR) { return HasLongLengthVR(VR); }

bool TDICOMDecoder::IsTransferSyntaxTag(std::uint16_t Group, std::uint16_t Element) {
  return Group == 0x0002 && Element == 0x0010;
}

// Values from this size on are large: worth keeping from one file to the next (the pixel data
// of the next image of a series reuses the memory of the last one).
constexpr std::int64_t LargeValue = std::int64_t{64} << 10;

void TDICOMDecoder::KeepSpareValue() {
  std::vector<std::uint8_t>* Largest = nullptr;
  for (TDICOMElement& E : Elements)
    if (!Largest || E.Value.capacity() > Largest->capacity()) Largest = &E.Value;
  if (Largest && std::ssize(*Largest) >= LargeValue)
    FSpareValue = std::move(*Largest);
  else
    std::vector<std::uint8_t>().swap(FSpareValue);
}

std::vector<std::uint8_t> TDICOMDecoder::ReadValue(std::int64_t Length) {
  TByteSource& S = Source();
  // Checked before anything is allocated: a length the file cannot back is a read error.
  if (Length < 0 || Length > S.Remaining()) throw EReadError();
  const auto Size = static_cast<std::size_t>(Length);
  std::vector<std::uint8_t> Value;
  if (Length >= LargeValue) {
    // The spare serves when it is not more than twice too large; otherwise it goes first, so
    // that the two never take memory together.
    if (FSpareValue.capacity() >= Size && FSpareValue.capacity() / 2 <= Size)
      Value.swap(FSpareValue);
    else
      std::vector<std::uint8_t>().swap(FSpareValue);
  }
  // Bytes the spare already holds are overwritten, not cleared first.
  Value.resize(Size);
  S.ReadBuffer(Value.data(), Length);
  Position += Length;
  return Value;
}

// The one place that says which announced syntaxes the data set is read in: the native DICOM
// ones, and the others once a codec for their pixels (or the inflater, for a deflated data set)
// is registered. The ACR-NEMA style is this decoder's own name, never announced by a file.
bool TDICOMDecoder::ReadsDataSetIn(const TTransferSyntax* Syntax) {
  if (!Syntax) return false;
  switch (Syntax->Encoding) {
    case TSyntaxEncoding::Native:
      return Syntax->Uid != ACRNEMAMarker;
    case TSyntaxEncoding::Encapsulated:
      return FindPixelCodec(Syntax->Uid) != nullptr;
    case TSyntaxEncoding::Deflated:
      return static_cast<bool>(FindInflater());
  }
  return false;
}

void TDICOMDecoder::InflateDataSet(TByteSource& File) {
  const std::int64_t Start = File.Position();
  // Bytes the file holds: no length from the file sizes this.
  std::vector<std::uint8_t> Deflated(static_cast<std::size_t>(File.Remaining()));
  if (!Deflated.empty()) File.ReadBuffer(Deflated.data(), std::ssize(Deflated));
  std::vector<std::uint8_t> Inflated = FindInflater()(Deflated, MaxInflatedDataSet);
  FDataSetSource = std::make_unique<TInflatedSource>(Start, std::move(Inflated));
}

bool TDICOMDecoder::LeavesPixelDataInFile() const {
  // An inflated data set is in memory already: its values stay there.
  return PixelDataInFile && Stream && !FDataSetSource;
}

// Encapsulated pixel data: the offset table and each fragment as an item of defined length, read
// by that length (a codestream may hold any bytes), up to the sequence delimiter.
void TDICOMDecoder::ReadPixelItems() {
  TByteSource& S = Source();
  const bool InFile = LeavesPixelDataInFile();
  const std::size_t First = Elements.size();
  for (;;) {
    TElementHeader Header;
    try {
      Header = ReadItemHeader(S, {true, true});
    } catch (const EReadError&) {
      Position += WholeFields(ItemFields, S.Remaining());
      throw;
    }
    Position += Header.Size;
    if (IsSequenceDelimiter(Header.Group, Header.Element)) break;
    if (Header.Group != 0xFFFE || Header.Element != 0xE000 || IsUndefinedLength(Header.Length))
      throw EReadError();
    TDICOMElement Item;
    Item.Group = Header.Group;
    Item.Element = Header.Element;
    Item.Length = Header.Length;
    TElementOrigin Origin{Position, 0x7FE0, 0x0010, {true, true}};
    if (InFile) {
      // Left in the file, where an item may hold up to 4 GiB - 2 bytes.
      Origin.LengthInFile = static_cast<std::uint32_t>(Header.Length);
      Stream->Skip(Origin.LengthInFile);
      Position += Origin.LengthInFile;
    } else {
      Item.Value = ReadValue(Header.Length);
    }
    AddListedElement(std::move(Item), Origin);
  }
  // The first encapsulated pixel data is the image's; the list keeps any later one as it is.
  if (FPixelItems.Count == 0) FPixelItems = {First, Elements.size() - First};
}

TDICOMFileKind TDICOMDecoder::Decode() {
  FDataSetSource.reset();
  ForgetPixelItems();
  FEncapsulatedSyntax = false;
  TByteSource* Current = &Source();
  Frame = 0;
  FDataSetRead = false;
  // The spare and an inflated data set last this decode only, however it ends: the list holds
  // every value it needs.
  struct TDropSpare {
    std::vector<std::uint8_t>& Spare;
    std::unique_ptr<TByteSource>& DataSet;
    ~TDropSpare() {
      std::vector<std::uint8_t>().swap(Spare);
      DataSet.reset();
    }
  } DropSpare{FSpareValue, FDataSetSource};
  if (DetectFileKind() == dkNotDICOM) return FileKind;
  // A data set without meta group in explicit VR: its first header holds a VR code where an
  // implicit one holds the low bytes of its length.
  if (FileKind == dkRaw && Current->Size() >= 6) {
    std::uint8_t B[2];
    Current->Seek(4);
    Current->ReadBuffer(B, 2);
    if (IsVRCode(B))
      TransferSyntax = IsLittleEndian() ? ExplicitVRLittleEndian : ExplicitVRBigEndian;
  }
  std::int64_t Start = FileKind == dkPart10 ? 132 : FileKind == dkACRNEMA ? 64 : 0;
  Current->Seek(Start);
  Position = Start;
  std::string FileTransferSyntax;
  bool SwitchPending = false;  // a transfer syntax was named and not yet compared
  std::int64_t Size = Current->Size();
  // The style in force: the detected one, then the announced one after the meta group.
  TElementStyle Style{IsLittleEndian(), IsExplicitVR()};

  while (Position < Size) {
    // After the meta group the data set continues in the transfer syntax it announced: the
    // next group, in the current byte order, tells whether the meta group has ended.
    if (SwitchPending) {
      std::uint8_t B[2];
      Current->ReadBuffer(B, 2);
      Position += 2;  // the notice leaves the group read
      const TTransferSyntax* Syntax = nullptr;
      if (Word(B, Style.Little) != 0x0002) {
        SwitchPending = false;
        if (FileTransferSyntax != TransferSyntax) {
          Syntax = FindTransferSyntax(FileTransferSyntax);
          if (!ReadsDataSetIn(Syntax)) {
            if (ShowMessage) ShowMessage("I can NOT read  Transfersytanx: " + FileTransferSyntax);
            return FileKind;
          }
          TransferSyntax = FileTransferSyntax;
          Style = StyleOf(*Syntax);
          FEncapsulatedSyntax = Syntax->Encoding == TSyntaxEncoding::Encapsulated;
        }
      }
      Current->Seek(Current->Position() - 2);
      Position -= 2;
      if (Syntax && Syntax->Encoding == TSyntaxEncoding::Deflated) {
        InflateDataSet(*Current);
        Current = &Source();
        Size = Current->Size();
        continue;
      }
    }
    TByteSource& S = *Current;
    TElementHeader Header;
    const std::int64_t HeaderStart = S.Position();
    try {
      Header = ReadElementHeader(S, Style);
    } catch (const EReadError&) {
      Position += CutHeaderBytes(S, Style, HeaderStart);
      throw;
    }
    Position += Header.Size;
    std::int32_t Length = Header.Length;
    if (HeaderOnly && Header.Group == 0x7FE0 && Header.Element == 0x0010) break;
    if (Header.VR == SQ) {
      ReadSequence(Length, Style, Header.Group, Header.Element);
      continue;
    }
    const bool IsPixelData = Header.Group == 0x7FE0 && Header.Element == 0x0010;
    if (IsUndefinedLength(Length)) {
      const TUndefinedLength Kind = UndefinedLengthKind(Header, Style);
      if (Kind == TUndefinedLength::Sequence) {
        ReadSequence(Length, Style, Header.Group, Header.Element);
        continue;
      }
      if (Kind == TUndefinedLength::ImplicitLittleSequence) {
        ReadSequence(Length, ImplicitLittleStyle, Header.Group, Header.Element);
        continue;
      }
      if (Kind == TUndefinedLength::PixelData && FEncapsulatedSyntax) {
        TDICOMElement Record;
        Record.Group = Header.Group;
        Record.Element = Header.Element;
        Record.VR = Header.VR;
        Record.Length = Length;
        AddListedElement(std::move(Record), {Position, 0, 0, Style});
        ReadPixelItems();
        continue;
      }
      // Encapsulated pixel data, or nothing to delimit: ReadValue refuses the length (ACR-NEMA
      // pixel data, below, takes the rest of the file instead).
    }
    // Left in the file, a value may hold up to 4 GiB - 2 bytes (its length's 32 bits).
    const bool InFile = IsPixelData && LeavesPixelDataInFile();
    // ACR-NEMA pixel data runs to the end of the file, whatever its header says.
    if (IsPixelData && FileKind == dkACRNEMA) {
      std::int64_t Rest = Size - Position;
      if (Rest > (InFile ? std::int64_t{UINT32_MAX} - 1 : INT32_MAX)) throw EReadError();
      Length = static_cast<std::int32_t>(static_cast<std::uint32_t>(Rest));
    }
    TDICOMElement Record;
    Record.Group = Header.Group;
    Record.Element = Header.Element;
    Record.VR = Header.VR;
    Record.Length = Length;
    TElementOrigin Origin{Position, 0, 0, Style};
    if (InFile) {
      if (IsUndefinedLength(Length)) throw EReadError();  // as ReadValue refuses it
      Origin.LengthInFile = static_cast<std::uint32_t>(Length);
      Stream->Skip(Origin.LengthInFile);
      Position += Origin.LengthInFile;
    } else {
      Record.Value = ReadValue(Length);
    }
    AddListedElement(std::move(Record), Origin);
    if (IsTransferSyntaxTag(Elements.back().Group, Elements.back().Element)) {
      FileTransferSyntax = ValueAsShortText(Elements.back());
      SwitchPending = !FileTransferSyntax.empty();
    }
  }
  std::vector<std::uint8_t>().swap(FSpareValue);  // before the pixel matrix takes memory
  ExtractAttributes();
  FDataSetRead = true;
  return FileKind;
}

bool TDICOMDecoder::ReadSequence(std::int32_t Length) {
  return ReadSequence(Length, {IsLittleEndian(), IsExplicitVR()});
}

bool TDICOMDecoder::ReadSequence(std::int32_t Length, TElementStyle Style, std::uint16_t Group,
                                 std::uint16_t Element) {
  if (Length == 0) return true;
  TByteSource& S = Source();
  const bool UntilDelimiter = IsUndefinedLength(Length);
  const std::int64_t Expected = static_cast<std::uint32_t>(Length);
  std::int64_t Count = 0;
  for (;;) {
    TElementHeader Header;
    try {
      Header = ReadItemHeader(S, Style);
    } catch (const EReadError&) {
      Position += WholeFields(ItemFields, S.Remaining());
      throw;
    }
    Position += Header.Size;
    Count += Header.Size;
    TDICOMElement Item;
    Item.Group = Header.Group;
    Item.Element = Header.Element;
    Item.Length = Header.Length;
    const TElementOrigin Origin{Position, Group, Element, Style};
    const bool Delimiter =
        IsSequenceDelimiter(Item.Group, Item.Element) || IsItemDelimiter(Item.Group, Item.Element);
    if (!IsUndefinedLength(Item.Length)) {
      Item.Value = ReadValue(Item.Length);
      Count += Item.Length;
    } else if (!Delimiter) {
      const std::int64_t Before = Position;
      Item.Value = ReadUndefinedItem(Style);
      Count += Position - Before;
    }
    const bool Last =
        UntilDelimiter ? IsSequenceDelimiter(Item.Group, Item.Element) : Count == Expected;
    AddListedElement(std::move(Item), Origin);
    if (Last) return true;
  }
}

// Consumes an item of undefined length by walking its nested element headers, up to its item
// delimiter, and returns its data set without the delimiter. Nested sequences and items of
// undefined length go on an explicit stack, so no nesting depth can exhaust the C++ stack.
std::vector<std::uint8_t> TDICOMDecoder::ReadUndefinedItem(TElementStyle Style) {
  TByteSource& S = Source();
  struct TFrame {
    bool Item;  // an item (ends at FFFE,E00D) or a sequence (ends at FFFE,E0DD)
    TElementStyle Style;
  };
  const std::int64_t Start = S.Position();
  std::vector<TFrame> Stack{{true, Style}};
  std::int64_t End = Start;
  while (!Stack.empty()) {
    const TFrame F = Stack.back();
    const TElementHeader H =
        F.Item ? ReadItemContentHeader(S, F.Style) : ReadItemHeader(S, F.Style);
    if (!F.Item || H.Group == 0xFFFE) {
      if (F.Item && IsItemDelimiter(H.Group, H.Element)) {
        Stack.pop_back();
        if (Stack.empty()) End = S.Position() - H.Size;
      } else if (IsSequenceDelimiter(H.Group, H.Element)) {
        // Ends a sequence; inside an item it is out of place and passed over.
        if (!F.Item) Stack.pop_back();
      } else if (IsUndefinedLength(H.Length)) {
        Stack.push_back({true, F.Style});
      } else {
        Skip(S, H.Length);
      }
      continue;
    }
    if (!IsUndefinedLength(H.Length)) {
      Skip(S, H.Length);
      continue;
    }
    switch (UndefinedLengthKind(H, F.Style)) {
      case TUndefinedLength::Sequence:
        Stack.push_back({false, F.Style});
        break;
      case TUndefinedLength::ImplicitLittleSequence:
        Stack.push_back({false, ImplicitLittleStyle});
        break;
      case TUndefinedLength::PixelData:
        // Within an item, UN pixel data is walked like any UN (an icon's fragments are items).
        if (F.Style.Explicit && H.VR == std::array<char, 2>{'U', 'N'}) {
          Stack.push_back({false, ImplicitLittleStyle});
          break;
        }
        // A compressed icon's fragments: items of the item's own style.
        if (FEncapsulatedSyntax) {
          Stack.push_back({false, F.Style});
          break;
        }
        throw EReadError();
      case TUndefinedLength::ReadError:
        throw EReadError();
    }
  }
  const std::int64_t Content = End - Start;
  std::vector<std::uint8_t> Value(static_cast<std::size_t>(Content));
  S.Seek(Start);
  S.ReadBuffer(Value.data(), Content);
  S.Seek(End + 8);
  Position += End + 8 - Start;
  return Value;
}
