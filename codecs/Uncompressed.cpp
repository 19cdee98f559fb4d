/*
 * Copies one native frame out of its fragment data: exactly the layout's BytesPerFrame bytes,
 * checked against the frame limits before the length test, keeping the data set's own planar
 * configuration.
 */
#include "codecs/Uncompressed.h"

#include <string>

void TUncompressedFrameCodec::Decode(const TCodecFrame& Frame, TDecodedFrame& Out) const {
  const std::int64_t Size = Frame.Layout.BytesPerFrame;
  Frame.Limits.Check(Frame.Layout.PixelsPerFrame, Size);
  // A pad byte or more after the frame is passed over.
  if (std::ssize(Frame.Data) < Size)
    throw FrameError(Frame, "the fragment holds " + std::to_string(Frame.Data.size()) +
                                " bytes of a frame of " + std::to_string(Size));
  Out.Bytes.assign(Frame.Data.begin(), Frame.Data.begin() + Size);
  Out.PlanarConfiguration = Frame.Layout.PlanarConfiguration;
}
