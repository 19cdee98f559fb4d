// Loading and showing a file, ours next to DCMTK, GDCM and a plain read, in one run; then
// Open + Decode alone and DrawToGraphic alone next to a memcpy of the same bytes; then the first
// picture of compressed files, ours next to the peers, and a multi-frame file's opening next to
// the decoding of its first frame alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "bench/BenchEngines.h"
#include "bench/BenchInputs.h"
#include "bench/BenchRegister.h"
#include "codecs/DICOMCodecs.h"
#include "decoder/DICOMDecoder.h"
#include "decoder/PixelCodec.h"

namespace {

using benchmark::Counter;
using benchmark::State;

// A decoder of its own for each file: nothing carried from one load to the next. Count sets the
// bytes processed.
template <class TCount>
void RegisterOursCold(const std::string& Name, const std::string& Path, TCount Count) {
  RegisterCase(Name, [Path, Count](State& S) {
    for (auto _ : S) {
      TDICOMDecoder Decoder;
      TBitmap Picture;
      LoadOurs(Decoder, Path, Picture);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
    Count(S);
  });
}

void RegisterLoads(const TBenchInput& In) {
  const auto Bytes = [Size = In.FileSize](State& S) {
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations()) * Size);
  };
  // One decoder and one picture for every file, as a viewer showing a series keeps them.
  RegisterCase("Load/" + In.Name + "/ours", [In, Bytes](State& S) {
    TDICOMDecoder Decoder;
    TBitmap Picture;
    for (auto _ : S) {
      LoadOurs(Decoder, In.Path, Picture);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
    Bytes(S);
  });
  // One decoder for every file and a new picture for each, as when the picture's size changes.
  RegisterCase("Load/" + In.Name + "/ours_new_picture", [In, Bytes](State& S) {
    TDICOMDecoder Decoder;
    for (auto _ : S) {
      TBitmap Picture;
      LoadOurs(Decoder, In.Path, Picture);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
    Bytes(S);
  });
  RegisterOursCold("Load/" + In.Name + "/ours_cold", In.Path, Bytes);
#ifdef DICOM_BENCH_PEERS
  RegisterCase("Load/" + In.Name + "/dcmtk", [In, Bytes](State& S) {
    for (auto _ : S) benchmark::DoNotOptimize(LoadDCMTK(In.Path));
    Bytes(S);
  });
  RegisterCase("Load/" + In.Name + "/gdcm", [In, Bytes](State& S) {
    for (auto _ : S) benchmark::DoNotOptimize(LoadGDCM(In.Path));
    Bytes(S);
  });
#endif
  RegisterCase("Load/" + In.Name + "/floor", [In, Bytes](State& S) {
    for (auto _ : S) benchmark::DoNotOptimize(LoadFloor(In.Path));
    Bytes(S);
  });
  RegisterCase("Load/" + In.Name + "/floor_warm", [In, Bytes](State& S) {
    std::vector<std::uint8_t> Buffer;
    for (auto _ : S) {
      LoadFloorInto(In.Path, Buffer);
      benchmark::DoNotOptimize(Buffer.data());
    }
    Bytes(S);
  });
}

void RegisterOpenDecode(const TBenchInput& In) {
  RegisterCase("OpenDecode/" + In.Name, [In](State& S) {
    std::int64_t Elements = 0;
    for (auto _ : S) {
      TDICOMDecoder Decoder;
      Decoder.Open(In.Path);
      benchmark::DoNotOptimize(Decoder.Decode());
      Elements = Decoder.ElementCount();
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations()) * In.FileSize);
    S.counters["elements"] = Counter(static_cast<double>(Elements));
    S.counters["elements_per_second"] =
        Counter(static_cast<double>(Elements), Counter::kIsIterationInvariantRate);
  });
}

// DrawToGraphic with the automatic window and with an explicit one on a decoded file, and a memcpy
// of its sample bytes (for a colour picture, the range of its samples and the picture in its own
// colours).
void RegisterDraw(const TBenchInput& In) {
  RegisterCase("Draw/" + In.Name, [In](State& S) {
    TDICOMDecoder Decoder;
    Decoder.Open(In.Path);
    Decoder.Decode();
    TBitmap Picture;
    for (auto _ : S) {
      Decoder.DrawToGraphic(Picture, 0, 0);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations()) * In.SampleBytes);
  });
  // An explicit window, as a right-button drag in the viewer asks for each time it moves.
  RegisterCase("DrawWindow/" + In.Name, [In](State& S) {
    TDICOMDecoder Decoder;
    Decoder.Open(In.Path);
    Decoder.Decode();
    TBitmap Picture;
    Decoder.DrawToGraphic(Picture, 0, 0);
    const std::int32_t Low = Decoder.MinPixel, High = Decoder.MaxPixel;
    std::int32_t Shift = 0;
    for (auto _ : S) {
      Shift = (Shift + 7) % 200;
      Decoder.DrawToGraphic(Picture, Low + Shift, High - Shift);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations()) * In.SampleBytes);
  });
  RegisterCase("Memcpy/" + In.Name, [In](State& S) {
    TDICOMDecoder Decoder;
    Decoder.Open(In.Path);
    Decoder.Decode();
    const auto Size = static_cast<std::size_t>(In.SampleBytes);
    std::vector<std::uint8_t> Copy(Size);
    for (auto _ : S) {
      std::memcpy(Copy.data(), Decoder.PixelData.data(), Size);
      benchmark::ClobberMemory();
    }
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations()) * std::int64_t(Size));
  });
}

// The first picture of a compressed file: from the file name to an 8-bit grey picture with the
// min-max window, the first frame decoded (ours decodes only that one; DCMTK with partial
// access for a multi-frame file; GDCM decodes every frame).
void RegisterCompressedLoads(const TBenchInput& In) {
  const auto Bytes = [Size = In.FileSize](State& S) {
    S.SetBytesProcessed(static_cast<std::int64_t>(S.iterations()) * Size);
    S.counters["file_bytes"] = Counter(static_cast<double>(Size));
  };
  const auto Check = [In](const TDICOMDecoder& Decoder) {
    if (Decoder.TransferSyntax != In.Syntax)
      throw std::runtime_error(In.Name + " is in " + Decoder.TransferSyntax + ", not " + In.Syntax);
  };
  RegisterCase("Compressed/" + In.Name + "/ours", [In, Bytes, Check](State& S) {
    TDICOMDecoder Decoder;
    TBitmap Picture;
    LoadOurs(Decoder, In.Path, Picture);
    Check(Decoder);
    for (auto _ : S) {
      LoadOurs(Decoder, In.Path, Picture);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
    Bytes(S);
  });
  RegisterOursCold("Compressed/" + In.Name + "/ours_cold", In.Path, Bytes);
#ifdef DICOM_BENCH_PEERS
  // Debian's DCMTK has no JPEG 2000 decoder: that case is left out, and the table says so.
  if (In.Syntax != "1.2.840.10008.1.2.4.90")
    RegisterCase("Compressed/" + In.Name + "/dcmtk", [In, Bytes](State& S) {
      for (auto _ : S) benchmark::DoNotOptimize(LoadDCMTK(In.Path, In.Frames > 1));
      Bytes(S);
    });
  RegisterCase("Compressed/" + In.Name + "/gdcm", [In, Bytes](State& S) {
    for (auto _ : S) benchmark::DoNotOptimize(LoadGDCM(In.Path));
    Bytes(S);
  });
#endif
}

// One frame's decoding alone, from its codestream in memory to its samples: ours through the
// codec the transfer syntax has, DCMTK's through getUncompressedFrame on the file it read.
void RegisterFrameDecode(const TBenchInput& In) {
  RegisterCase("FrameDecode/" + In.Name + "/ours", [In](State& S) {
    TDICOMDecoder Decoder;
    Decoder.Open(In.Path);
    Decoder.Decode();
    // The pixel data's items follow its element: the offset table, then the fragments.
    const TFrameMap Map = Decoder.EncapsulatedFrameMap();
    const int Pixels = Decoder.FindElement(0x7FE0, 0x0010);
    if (Map.Frames.empty() || Pixels < 0) throw std::runtime_error(In.Name + ": no frame");
    std::vector<std::uint8_t> Codestream;
    for (std::size_t I = 0; I < Map.Frames[0].Count; ++I) {
      const auto& Fragment =
          Decoder.Elements[static_cast<std::size_t>(Pixels) + 2 + Map.Frames[0].First + I].Value;
      Codestream.insert(Codestream.end(), Fragment.begin(), Fragment.end());
    }
    const auto Codec = FindPixelCodec(Decoder.TransferSyntax);
    TDecodedFrame Out;
    for (auto _ : S) {
      Codec->Decode({Codestream, 0, Decoder.PixelLayout(), Decoder.Limits}, Out);
      benchmark::DoNotOptimize(Out.Bytes.data());
    }
    S.SetItemsProcessed(static_cast<std::int64_t>(S.iterations()) * In.Rows * In.Columns);
  });
#ifdef DICOM_BENCH_PEERS
  RegisterCase("FrameDecode/" + In.Name + "/dcmtk", [In](State& S) {
    TDCMTKFrameDecoder Decoder(In.Path);
    for (auto _ : S) benchmark::DoNotOptimize(Decoder.Decode(0));
    S.SetItemsProcessed(static_cast<std::int64_t>(S.iterations()) * In.Rows * In.Columns);
  });
#endif
}

// A multi-frame file: its opening (element list and first frame) next to its first frame alone;
// with InFile, the decoder's PixelDataInFile on (the cases' names end in "_in_file"): the
// fragments stay in the file, and frame 0's are read when it is drawn.
void RegisterFrames(const TBenchInput& In, bool InFile) {
  const std::string Suffix = InFile ? "_in_file" : "";
  auto Decoder = [InFile] {
    auto D = std::make_unique<TDICOMDecoder>();
    D->PixelDataInFile = InFile;
    return D;
  };
  // Open + Decode (the element list; no frame is decoded) + DrawToGraphic of frame 0, decoder
  // and picture kept.
  RegisterCase("Frames/" + In.Name + "/open_first" + Suffix, [In, Decoder](State& S) {
    const auto D = Decoder();
    TBitmap Picture;
    for (auto _ : S) {
      LoadOurs(*D, In.Path, Picture);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
  });
  // Open + Decode alone.
  RegisterCase("Frames/" + In.Name + "/open_only" + Suffix, [In, Decoder](State& S) {
    const auto D = Decoder();
    for (auto _ : S) {
      D->Open(In.Path);
      benchmark::DoNotOptimize(D->Decode());
    }
  });
  // One read() of the whole file, for what opening it cannot go below.
  if (!InFile)
    RegisterCase("Frames/" + In.Name + "/floor", [In](State& S) {
      for (auto _ : S) benchmark::DoNotOptimize(LoadFloor(In.Path));
    });
  // The first frame alone: on the opened file, DrawToGraphic of frame 0 right after an untimed
  // drawing of frame 1, so that frame 0 is decoded again each time (the decoder keeps the last
  // frame it decoded, and decodes anew when Frame changes); in the file, its fragment is read
  // again too.
  RegisterCase("Frames/" + In.Name + "/frame0_alone" + Suffix, [In, Decoder](State& S) {
    const auto D = Decoder();
    TBitmap Picture;
    LoadOurs(*D, In.Path, Picture);
    for (auto _ : S) {
      S.PauseTiming();
      D->Frame = 1;
      D->DrawToGraphic(Picture, 0, 0);
      D->Frame = 0;
      S.ResumeTiming();
      D->DrawToGraphic(Picture, 0, 0);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
  });
  // Playing the frames: each iteration decodes and draws the next frame.
  RegisterCase("Frames/" + In.Name + "/next_frame" + Suffix, [In, Decoder](State& S) {
    const auto D = Decoder();
    TBitmap Picture;
    LoadOurs(*D, In.Path, Picture);
    const std::int32_t Count = D->FrameCount();
    for (auto _ : S) {
      D->Frame = (D->Frame + 1) % Count;
      D->DrawToGraphic(Picture, 0, 0);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterDICOMCodecs();
#ifdef DICOM_BENCH_PEERS
  QuietPeers();
  RegisterPeerCodecs();
#endif
  const std::string Dir = MakeBenchFolder();
  int Code = 0;
  try {
    const std::vector<TBenchInput> Inputs = MakeBenchInputs(Dir);
    for (const TBenchInput& In : Inputs) RegisterLoads(In);
    for (const TBenchInput& In : Inputs) RegisterOpenDecode(In);
    for (const TBenchInput& In : Inputs)
      if (In.Name == "ct4096_explicit_le" || In.Name == "mr512_explicit_le") RegisterDraw(In);
    for (const TBenchInput& In : MakeColourBenchInputs(Dir)) RegisterDraw(In);
    for (const TBenchInput& In : MakeCompressedBenchInputs(Dir)) {
      RegisterCompressedLoads(In);
      if (In.Frames > 1)
        for (const bool InFile : {false, true}) RegisterFrames(In, InFile);
      if (In.Syntax == "1.2.840.10008.1.2.4.51") RegisterFrameDecode(In);
    }
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& E) {
    std::cerr << "dicom_bench: " << E.what() << "\n";
    Code = 1;
  }
  benchmark::Shutdown();
  RemoveBenchFolder(Dir);
  return Code;
}
