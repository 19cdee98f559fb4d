#include "decoder/ElementReader.h"

TUndefinedLength UndefinedLengthKind(TElementHeader Header, TElementStyle Style) {
  if (Header.VR == std::array<char, 2>{'S', 'Q'}) return TUndefinedLength::Sequence;
  if (Header.Group == 0x7FE0 && Header.Element == 0x0010) return TUndefinedLength::PixelData;
  // Implicit VR cannot say what a private or unknown element is: undefined length makes it a
  // sequence.
  if (!Style.Explicit) return TUndefinedLength::Sequence;
  if (Header.VR == std::array<char, 2>{'U', 'N'}) return TUndefinedLength::ImplicitLittleSequence;
  return TUndefinedLength::ReadError;
}
