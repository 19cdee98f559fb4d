// Loading and showing a file, ours next to DCMTK, GDCM and a plain read, in one run; then
// Open + Decode alone and DrawToGraphic alone next to a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>

#include "bench/BenchEngines.h"
#include "bench/BenchInputs.h"
#include "bench/BenchRegister.h"
#include "decoder/DICOMDecoder.h"

namespace {

using benchmark::Counter;
using benchmark::State;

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
  // A decoder of its own for each file: nothing carried from one load to the next.
  RegisterCase("Load/" + In.Name + "/ours_cold", [In, Bytes](State& S) {
    for (auto _ : S) {
      TDICOMDecoder Decoder;
      TBitmap Picture;
      LoadOurs(Decoder, In.Path, Picture);
      benchmark::DoNotOptimize(Picture.Bits().data());
    }
    Bytes(S);
  });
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifdef DICOM_BENCH_PEERS
  QuietPeers();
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
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& E) {
    std::cerr << "dicom_bench: " << E.what() << "\n";
    Code = 1;
  }
  benchmark::Shutdown();
  RemoveBenchFolder(Dir);
  return Code;
}
