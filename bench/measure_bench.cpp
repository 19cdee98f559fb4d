// The measuring tools' statistics, as a redraw computes them for a region just drawn or moved:
// the region's pixels read from the decoder (FrameValues, row by row) and their mean, standard
// deviation, extremes and area in modality units.
//   RegionStats/mr512_explicit_le/rectangle   the whole 512 x 512 picture (262,144 pixels)
//   RegionStats/mr512_explicit_le/ellipse     the ellipse inscribed in it (about 205,900)
//   RegionStats/mr512_explicit_le/rectangle_in_file
//                                             the rectangle with the pixel data left in the file,
//                                             as the viewer's session reads it (the frame's
//                                             bytes, once read, serve every row)
//   RegionStats/ct4096_explicit_le/ellipse512 a 512 x 512 ellipse in a 4096 x 4096 picture
//   Overlays/mr512_explicit_le/none           looking for overlays in a file that has none
// A redraw has about 16 ms; the statistics must take at most 5 of them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchRegister.h"
#include "decoder/DICOMDecoder.h"
#include "viewer/Measure.h"

namespace {

void RegisterRegion(const TBenchInput& In, const std::string& Case, TMeasureKind Shape,
                    TPicturePoint A, TPicturePoint B, bool InFile = false) {
  RegisterCase("RegionStats/" + In.Name + "/" + Case,
               [In, Shape, A, B, InFile](benchmark::State& S) {
                 TDICOMDecoder D;
                 D.PixelDataInFile = InFile;
                 D.Open(In.Path);
                 D.Decode();
                 const TCalibration C = D.FrameCalibration(0);
                 const TRowReader Read = [&D](std::int32_t Column, std::int32_t Row,
                                              std::int32_t Count, std::int32_t* Out) {
                   return D.FrameValues(Column, Row, Count, Out);
                 };
                 TRegionStats Stats;
                 for (auto _ : S) {
                   Stats = RegionStatistics(Shape, A, B, D.Columns, D.Rows, Read, {1, -1024}, C);
                   benchmark::DoNotOptimize(Stats);
                 }
                 S.counters["Pixels"] = static_cast<double>(Stats.Count);
               });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string Dir = MakeBenchFolder();
  const std::vector<TBenchInput> Inputs = MakeBenchInputs(Dir);
  for (const TBenchInput& In : Inputs) {
    if (In.Name == "mr512_explicit_le") {
      RegisterRegion(In, "rectangle", TMeasureKind::Rectangle, {0, 0}, {512, 512});
      RegisterRegion(In, "ellipse", TMeasureKind::Ellipse, {0, 0}, {512, 512});
      RegisterRegion(In, "rectangle_in_file", TMeasureKind::Rectangle, {0, 0}, {512, 512}, true);
      RegisterCase("Overlays/" + In.Name + "/none", [In](benchmark::State& S) {
        TDICOMDecoder D;
        D.Open(In.Path);
        D.Decode();
        for (auto _ : S) benchmark::DoNotOptimize(D.Overlays());
      });
    }
    if (In.Name == "ct4096_explicit_le")
      RegisterRegion(In, "ellipse512", TMeasureKind::Ellipse, {1792, 1792}, {2304, 2304});
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveBenchFolder(Dir);
  return 0;
}
