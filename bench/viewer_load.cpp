// The load command of the viewer's window, as the user meets it: from the chosen file to the
// labels, the picture on screen and the element list, painted, on the benchmark's inputs.
//   ViewerLoad/<input>/series      the same file again and again, as when stepping through a
//                                  series of pictures of one size
//   ViewerLoad/<input>/alternating this file after one of another size each time (only this
//                                  file's load is timed): the window's two bitmaps take turns,
//                                  so each keeps its size, while the decoder's buffers change
// Runs Qt offscreen unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <iostream>

#include "bench/BenchInputs.h"
#include "bench/BenchRegister.h"
#include "viewer/Unit1.h"

namespace {

struct TViewer {
  TForm1 Form;
  QString Next;
  explicit TViewer() {
    Form.ChooseFile = [this] { return Next; };
    Form.ShowMessageBox = [](TForm1::TMessageKind, const QString&, const QString& Text) {
      throw std::runtime_error("the viewer showed a box: " + Text.toStdString());
    };
    Form.show();
    QCoreApplication::processEvents();
  }
  void Load(const std::string& Path) {
    Next = QString::fromStdString(Path);
    Form.BitBtn1Click();
    QCoreApplication::processEvents();  // the window paints what changed
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string Dir = MakeBenchFolder();
  int Code = 0;
  try {
    const std::vector<TBenchInput> Inputs = MakeBenchInputs(Dir);
    for (const TBenchInput& In : Inputs) {
      RegisterCase("ViewerLoad/" + In.Name + "/series", [In](benchmark::State& S) {
        TViewer V;
        for (auto _ : S) V.Load(In.Path);
      });
      // The other file: the first input whose picture has another size.
      const TBenchInput* Other = nullptr;
      for (const TBenchInput& O : Inputs)
        if (!Other && (O.Rows != In.Rows || O.Columns != In.Columns)) Other = &O;
      if (!Other) continue;
      RegisterCase("ViewerLoad/" + In.Name + "/alternating",
                   [In, Other = *Other](benchmark::State& S) {
                     TViewer V;
                     for (auto _ : S) {
                       S.PauseTiming();
                       V.Load(Other.Path);
                       S.ResumeTiming();
                       V.Load(In.Path);
                     }
                   });
    }
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& E) {
    std::cerr << "viewer_load: " << E.what() << "\n";
    Code = 1;
  }
  benchmark::Shutdown();
  RemoveBenchFolder(Dir);
  return Code;
}
