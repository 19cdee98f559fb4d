// The element stream: one forward pass over the data set, sequences and their items.
#include <cstring>

#include "decoder/ByteOrder.h"
#include "decoder/DICOMDecoder.h"
#include "dictionary/DICOMDictionary.h"

namespace {

constexpr std::array<char, 2> SQ{'S', 'Q'};
constexpr std::array<char, 2> UN{'U', 'N'};

// Moves the stream over Length bytes of a value that is kept whole, not parsed.
void Skip(TFileStream& S, std::int64_t Length) {
  if (Length < 0 || Length > S.Remaining()) throw EReadError();
  S.Seek(S.Position() + Length);
}

// Switches the decoder to implicit VR little-endian for the content of a UN element of
// undefined length (the DICOM standard encodes it so), and back when the content is read.
class TImplicitLittleScope {
 public:
  explicit TImplicitLittleScope(std::string& Syntax) : FSyntax(Syntax), FSaved(Syntax) {
    FSyntax = ImplicitVRLittleEndian;
  }
  ~TImplicitLittleScope() { FSyntax = std::move(FSaved); }
  TImplicitLittleScope(const TImplicitLittleScope&) = delete;
  TImplicitLittleScope& operator=(const TImplicitLittleScope&) = delete;

 private:
  std::string& FSyntax;
  std::string FSaved;
};

}  // namespace

bool TDICOMDecoder::HasLongLength(const std::array<char, 2>& VR) {
  static constexpr const char* Long[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                         "SV", "UC", "UN", "UR", "UT", "UV"};
  for (const char* L : Long)
    if (VR[0] == L[0] && VR[1] == L[1]) return true;
  return false;
}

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
  TFileStream& S = OpenStream();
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

TDICOMFileKind TDICOMDecoder::Decode() {
  TFileStream& S = OpenStream();
  // The spare lasts this decode only, however it ends.
  struct TDropSpare {
    std::vector<std::uint8_t>& Spare;
    ~TDropSpare() { std::vector<std::uint8_t>().swap(Spare); }
  } DropSpare{FSpareValue};
  if (DetectFileKind() == dkNotDICOM) return FileKind;
  std::int64_t Start = FileKind == dkPart10 ? 132 : FileKind == dkACRNEMA ? 64 : 0;
  S.Seek(Start);
  Position = Start;
  std::string FileTransferSyntax;
  bool SwitchPending = false;  // a transfer syntax was named and not yet compared
  const std::int64_t Size = S.Size();
  // The byte order and VR style in force, taken again whenever the transfer syntax changes
  // (ReadSequence restores it before it returns).
  bool Little = IsLittleEndian(), Explicit = IsExplicitVR();
  auto Read16 = [&] {
    std::uint8_t B[2];
    S.ReadBuffer(B, 2);
    Position += 2;
    return Word(B, Little);
  };
  auto Read32 = [&] {
    std::uint8_t B[4];
    S.ReadBuffer(B, 4);
    Position += 4;
    return DWord(B, Little);
  };

  while (Position < Size) {
    std::uint16_t Group = Read16();
    // After the meta group the data set continues in the transfer syntax it announced.
    if (SwitchPending && Group != 0x0002) {
      SwitchPending = false;
      if (FileTransferSyntax != TransferSyntax) {
        if (FileTransferSyntax != ImplicitVRLittleEndian &&
            FileTransferSyntax != ExplicitVRLittleEndian &&
            FileTransferSyntax != ExplicitVRBigEndian) {
          if (ShowMessage) ShowMessage("I can NOT read  Transfersytanx: " + FileTransferSyntax);
          return FileKind;
        }
        TransferSyntax = FileTransferSyntax;
        Little = IsLittleEndian();
        Explicit = IsExplicitVR();
        StepBack();
        Group = Read16();
      }
    }
    TDICOMElement Record;
    Record.Group = Group;
    Record.Element = Read16();
    std::int32_t Length;
    if (Explicit) {
      S.ReadBuffer(Record.VR.data(), 2);
      Position += 2;
      if (HasLongLength(Record.VR)) {
        Read16();
        Length = Read32();
      } else {
        Length = Read16();
      }
    } else {
      Record.VR = LookupVR(Record.Group, Record.Element);
      Length = Read32();
    }
    const bool IsPixelData = Record.Group == 0x7FE0 && Record.Element == 0x0010;
    if (Record.VR == SQ) {
      ReadSequence(Length);
      continue;
    }
    // Undefined length outside the pixel data: a private or unknown sequence.
    if (IsUndefinedLength(Length) && !IsPixelData) {
      if (!Explicit) {
        ReadSequence(Length);
        continue;
      }
      if (Record.VR == UN) {
        TImplicitLittleScope Scope(TransferSyntax);
        ReadSequence(Length);
        continue;
      }
    }
    // ACR-NEMA pixel data runs to the end of the file, whatever its header says.
    if (IsPixelData && FileKind == dkACRNEMA) {
      std::int64_t Rest = Size - Position;
      if (Rest > INT32_MAX) throw EReadError();
      Length = static_cast<std::int32_t>(Rest);
    }
    Record.Length = Length;
    Record.Value = ReadValue(Length);
    AddElement(std::move(Record));
    if (IsTransferSyntaxTag(Elements.back().Group, Elements.back().Element)) {
      FileTransferSyntax = ValueAsShortText(Elements.back());
      SwitchPending = !FileTransferSyntax.empty();
    }
  }
  std::vector<std::uint8_t>().swap(FSpareValue);  // before the pixel matrix takes memory
  ExtractAttributes();
  return FileKind;
}

bool TDICOMDecoder::ReadSequence(std::int32_t Length) {
  if (Length == 0) return true;
  const bool UntilDelimiter = IsUndefinedLength(Length);
  const std::int64_t Expected = static_cast<std::uint32_t>(Length);
  std::int64_t Count = 0;
  for (;;) {
    TDICOMElement Item;
    Item.Group = ReadWord();
    Item.Element = ReadWord();
    Item.Length = ReadDWord();
    Count += 8;
    const bool Delimiter =
        IsSequenceDelimiter(Item.Group, Item.Element) || IsItemDelimiter(Item.Group, Item.Element);
    if (!IsUndefinedLength(Item.Length)) {
      Item.Value = ReadValue(Item.Length);
      Count += Item.Length;
    } else if (!Delimiter) {
      const std::int64_t Before = Position;
      Item.Value = ReadUndefinedItem();
      Count += Position - Before;
    }
    const bool Last =
        UntilDelimiter ? IsSequenceDelimiter(Item.Group, Item.Element) : Count == Expected;
    AddElement(std::move(Item));
    if (Last) return true;
  }
}

// Consumes an item of undefined length by walking its nested element headers, up to its item
// delimiter, and returns its data set without the delimiter. Nested sequences and items of
// undefined length go on an explicit stack, so no nesting depth can exhaust the C++ stack.
std::vector<std::uint8_t> TDICOMDecoder::ReadUndefinedItem() {
  TFileStream& S = OpenStream();
  struct TFrame {
    bool Item;  // an item (ends at FFFE,E00D) or a sequence (ends at FFFE,E0DD)
    bool Little;
    bool Explicit;
  };
  const std::int64_t Start = S.Position();
  std::vector<TFrame> Stack{{true, IsLittleEndian(), IsExplicitVR()}};
  std::int64_t End = Start;
  std::uint8_t H[8];
  while (!Stack.empty()) {
    const TFrame F = Stack.back();
    S.ReadBuffer(H, 4);
    const std::uint16_t Group = Word(H, F.Little);
    const std::uint16_t Element = Word(H + 2, F.Little);
    if (!F.Item || Group == 0xFFFE) {
      // Items and delimiters carry no VR, only a 4-byte length, in every style.
      S.ReadBuffer(H + 4, 4);
      const std::int32_t Length = DWord(H + 4, F.Little);
      if (F.Item && Group == 0xFFFE && Element == 0xE00D) {
        Stack.pop_back();
        if (Stack.empty()) End = S.Position() - 8;
      } else if (Group == 0xFFFE && Element == 0xE0DD) {
        // Ends a sequence; inside an item it is out of place and passed over.
        if (!F.Item) Stack.pop_back();
      } else if (IsUndefinedLength(Length)) {
        Stack.push_back({true, F.Little, F.Explicit});
      } else {
        Skip(S, Length);
      }
      continue;
    }
    std::array<char, 2> VR{' ', ' '};
    std::int32_t Length;
    if (F.Explicit) {
      S.ReadBuffer(VR.data(), 2);
      if (HasLongLength(VR)) {
        S.ReadBuffer(H, 6);
        Length = DWord(H + 2, F.Little);
      } else {
        S.ReadBuffer(H, 2);
        Length = Word(H, F.Little);
      }
    } else {
      S.ReadBuffer(H, 4);
      Length = DWord(H, F.Little);
    }
    if (!IsUndefinedLength(Length)) {
      Skip(S, Length);
    } else if (F.Explicit ? VR == SQ : !(Group == 0x7FE0 && Element == 0x0010)) {
      Stack.push_back({false, F.Little, F.Explicit});
    } else if (F.Explicit && VR == UN) {
      Stack.push_back({false, true, false});
    } else {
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
