/*
 * Implements the timed loaders. Ours runs TDICOMDecoder's Open, Decode and DrawToGraphic, and the
 * floor reads the file's bytes with one read() call. When DICOM_BENCH_PEERS is defined, DCMTK and
 * GDCM loaders render to 8 bits with a min-max window; DCMTK needs RegisterPeerCodecs to have run
 * before it can read the compressed inputs. Each loader returns one output byte so the benchmark
 * can keep its work from being dropped. TDCMTKFrameDecoder keeps one loaded file and a reusable
 * frame buffer across its Decode calls.
 */
#include "bench/BenchEngines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <stdexcept>

#include "decoder/DICOMDecoder.h"

#ifdef DICOM_BENCH_PEERS
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>
#include <gdcmImageReader.h>
#include <gdcmTrace.h>
#endif

void LoadOurs(TDICOMDecoder& Decoder, const std::string& Path, TBitmap& Picture) {
  Decoder.Open(Path);
  // Only dkNotDICOM counts as failure here; any other result of Decode still goes on to drawing.
  if (Decoder.Decode() == dkNotDICOM) throw std::runtime_error("not DICOM: " + Path);
  Decoder.DrawToGraphic(Picture, 0, 0);
}

namespace {

// Opens Path, sizes it and reads it whole into Dest (of at least that size).
template <class Allocate>
void ReadWhole(const std::string& Path, Allocate&& Buffer) {
  // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
  const int Handle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) throw std::runtime_error("cannot open " + Path);
  struct stat Info {};
  if (::fstat(Handle, &Info) != 0) {
    ::close(Handle);
    throw std::runtime_error("cannot size " + Path);
  }
  // The callback gets exactly the file's size, so the caller decides whether the memory is new or
  // reused.
  const auto Size = static_cast<std::size_t>(Info.st_size);
  std::uint8_t* Dest = Buffer(Size);
  // One read() call: any count other than the full size, including -1 on error, is reported as a
  // short read after the handle is closed.
  const ssize_t Got = ::read(Handle, Dest, Size);
  ::close(Handle);
  if (Got != static_cast<ssize_t>(Size)) throw std::runtime_error("short read of " + Path);
}

}  // namespace

std::uint8_t LoadFloor(const std::string& Path) {
  std::unique_ptr<std::uint8_t[]> Buffer;
  ReadWhole(Path, [&](std::size_t Size) {
    Buffer.reset(new std::uint8_t[Size]);  // not zeroed: read() fills it
    return Buffer.get();
  });
  // The first byte is returned only so the optimiser cannot drop the read.
  return Buffer[0];
}

void LoadFloorInto(const std::string& Path, std::vector<std::uint8_t>& Buffer) {
  ReadWhole(Path, [&](std::size_t Size) {
    // The buffer only grows, so after the largest file has been read later calls allocate nothing.
    if (Buffer.size() < Size) Buffer.resize(Size);
    return Buffer.data();
  });
}

#ifdef DICOM_BENCH_PEERS

void QuietPeers() {
  OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
  gdcm::Trace::SetWarning(false);
  gdcm::Trace::SetDebug(false);
}

void RegisterPeerCodecs() {
  DJDecoderRegistration::registerCodecs();
  DJLSDecoderRegistration::registerCodecs();
  DcmRLEDecoderRegistration::registerCodecs();
}

std::uint8_t LoadDCMTK(const std::string& Path, bool FirstFrameOnly) {
  // Partial access: DCMTK reads and decodes only the frames asked for (here the first).
  DicomImage Image(Path.c_str(), FirstFrameOnly ? CIF_UsePartialAccessToPixelData : 0, 0,
                   FirstFrameOnly ? 1 : 0);
  if (Image.getStatus() != EIS_Normal) throw std::runtime_error("DCMTK cannot read " + Path);
  // The window is taken from the image's lowest and highest values before rendering.
  Image.setMinMaxWindow();
  // 8 bits per sample; the returned memory belongs to Image and is read before Image goes out of
  // scope.
  const void* Out = Image.getOutputData(8);
  if (!Out) throw std::runtime_error("DCMTK cannot render " + Path);
  return *static_cast<const std::uint8_t*>(Out);
}

struct TDCMTKFrameDecoder::TState {
  DcmFileFormat File;
  DcmElement* Pixels = nullptr;
  std::vector<std::uint8_t> Buffer;
};

// Pixels points into FState->File's dataset, so it stays valid for as long as FState lives.
TDCMTKFrameDecoder::TDCMTKFrameDecoder(const std::string& Path) : FState(new TState) {
  if (FState->File.loadFile(Path.c_str()).bad())
    throw std::runtime_error("DCMTK cannot read " + Path);
  DcmDataset* Data = FState->File.getDataset();
  Uint32 Size = 0;
  if (Data->findAndGetElement(DCM_PixelData, FState->Pixels).bad() ||
      FState->Pixels->getUncompressedFrameSize(Data, Size).bad())
    throw std::runtime_error("DCMTK finds no frames in " + Path);
  // An odd frame size is rounded up to even, e.g. 262145 becomes 262146.
  FState->Buffer.resize(Size + (Size & 1));
}

TDCMTKFrameDecoder::~TDCMTKFrameDecoder() = default;

std::uint8_t TDCMTKFrameDecoder::Decode(std::uint32_t Frame) {
  Uint32 Start = 0;  // the frame's first fragment: found by DCMTK
  OFString Colour;
  if (FState->Pixels
          ->getUncompressedFrame(FState->File.getDataset(), Frame, Start, FState->Buffer.data(),
                                 static_cast<Uint32>(FState->Buffer.size()), Colour)
          .bad())
    throw std::runtime_error("DCMTK cannot decode the frame");
  return FState->Buffer[0];
}

namespace {

// The min-max window to 8 bits that a GDCM user writes: one pass for the range, one to scale.
template <class T>
void MinMaxTo8(const T* Samples, std::size_t Count, std::uint8_t* Out) {
  // Lo starts at the type's maximum and Hi at its lowest, so the first sample replaces both.
  T Lo = std::numeric_limits<T>::max(), Hi = std::numeric_limits<T>::lowest();
  for (std::size_t I = 0; I < Count; ++I) {
    Lo = Samples[I] < Lo ? Samples[I] : Lo;
    Hi = Samples[I] > Hi ? Samples[I] : Hi;
  }
  // A flat image (Hi == Lo) gets Scale 0 and comes out all zeros instead of dividing by zero; for
  // samples 20..4095, Scale is 255/4075, so 20 maps to 0 and 4095 to 255.
  const float Scale = Hi > Lo ? 255.0f / static_cast<float>(Hi - Lo) : 0.0f;
  for (std::size_t I = 0; I < Count; ++I)
    Out[I] = static_cast<std::uint8_t>(static_cast<float>(Samples[I] - Lo) * Scale);
}

}  // namespace

std::uint8_t LoadGDCM(const std::string& Path) {
  gdcm::ImageReader Reader;
  Reader.SetFileName(Path.c_str());
  if (!Reader.Read()) throw std::runtime_error("GDCM cannot read " + Path);
  const gdcm::Image& Image = Reader.GetImage();
  const std::size_t Length = Image.GetBufferLength();
  std::unique_ptr<char[]> Buffer(new char[Length]);
  if (!Image.GetBuffer(Buffer.get())) throw std::runtime_error("GDCM cannot decode " + Path);
  const gdcm::PixelFormat& Format = Image.GetPixelFormat();
  // Count is Length over the format's pixel size, e.g. 524288 bytes of 16-bit grey give 262144.
  const std::size_t Count = Length / Format.GetPixelSize();
  std::unique_ptr<std::uint8_t[]> Out(new std::uint8_t[Count]);
  // Only three scalar types are windowed; any other throws, which RegisterCase turns into the
  // case's error.
  switch (Format.GetScalarType()) {
    case gdcm::PixelFormat::UINT8:
      MinMaxTo8(reinterpret_cast<const std::uint8_t*>(Buffer.get()), Count, Out.get());
      break;
    case gdcm::PixelFormat::UINT16:
      MinMaxTo8(reinterpret_cast<const std::uint16_t*>(Buffer.get()), Count, Out.get());
      break;
    case gdcm::PixelFormat::INT16:
      MinMaxTo8(reinterpret_cast<const std::int16_t*>(Buffer.get()), Count, Out.get());
      break;
    default:
      throw std::runtime_error("GDCM sample type not handled in the benchmark: " + Path);
  }
  return Out[0];
}

#endif
