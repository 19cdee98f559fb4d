// The load command of the viewer's window, as the user meets it: from the chosen file to the
// labels, the picture on screen and the element list, painted, on the benchmark's inputs.
//   ViewerLoad/<input>/series      the same file again and again, as when stepping through a
//                                  series of pictures of one size
//   ViewerLoad/<input>/alternating this file after one of another size each time (only this
//                                  file's load is timed): the session's two bitmaps take turns,
//                                  so each keeps its size, while the decoder's buffers change
//   ViewerWindow/<input>/drag      the shown picture redrawn with another window each time, as a
//                                  right-button drag does (the session's DrawToGraphic with an
//                                  explicit window, the new pixmap, the paint); drag_fit the same
//                                  with the picture fitted to the area (shrunk smoothly)
//   ViewerZoom/<input>/step        one zoom step in or out around the area's middle, painted
//   ViewerLoad/<512 x 512 input>/next_file
//                                  the next file of a folder of such files, as the series keys
//                                  step to it: the window has loaded it ahead in the pause
//                                  before the step, as between a user's key presses
//   ViewerLoad/<512 x 512 input>/next_file_held
//                                  the same with steps back to back, as with a key held down:
//                                  each step waits for the load ahead still in progress
//   ViewerLoad/elements300k/series a file of 300,000 small elements and a 64 x 64 picture: the
//                                  element list's cost; FirstLoadMiB is what the process
//                                  grew by in its first load of it
//   ViewerLoad/elements300k_utf8/series, .../elements300k_jis/series
//                                  the same with text in a declared character set (ISO_IR 192;
//                                  Japanese by escape sequences) in every element, converted
//                                  for the rows shown; .../elements300k_utf8_undeclared/series
//                                  the UTF-8 file's bytes with no set declared, shown as bytes
// Runs Qt offscreen unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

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

// The process's resident memory in MiB.
double ResidentMiB() {
  long Pages = 0, Resident = 0;
  std::ifstream("/proc/self/statm") >> Pages >> Resident;
  return static_cast<double>(Resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// A Part 10 file in explicit VR little endian with Count short LO elements in private groups,
// then a 64 x 64 16-bit picture. With a Specific Character Set (Declared), each value holds Word
// written in it.
std::string WriteManyElements(const std::string& Dir, int Count, const std::string& Declared = {},
                              const std::string& Word = {},
                              const std::string& Name = "elements300k") {
  std::vector<std::uint8_t> B(128, 0);
  auto Text = [&B](const std::string& T) { B.insert(B.end(), T.begin(), T.end()); };
  auto U16 = [&B](std::uint32_t V) {
    B.push_back(static_cast<std::uint8_t>(V & 0xFF));
    B.push_back(static_cast<std::uint8_t>(V >> 8));
  };
  auto Short = [&](std::uint16_t Group, std::uint16_t Element, const char* VR,
                   const std::string& Value) {
    U16(Group), U16(Element), Text(VR), U16(static_cast<std::uint32_t>(Value.size())), Text(Value);
  };
  Text("DICM");
  Short(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1\0", 20));
  if (!Declared.empty()) Short(0x0008, 0x0005, "CS", Declared);
  for (int I = 0; I < Count; ++I) {
    std::string Value = "value " + Word + std::to_string(I);
    if (Value.size() % 2) Value += ' ';
    Short(static_cast<std::uint16_t>(0x0009 + 2 * (I / 60000)),
          static_cast<std::uint16_t>(0x1000 + I % 60000), "LO", Value);
  }
  Short(0x0028, 0x0010, "US", std::string("\x40\0", 2));
  Short(0x0028, 0x0011, "US", std::string("\x40\0", 2));
  Short(0x0028, 0x0100, "US", std::string("\x10\0", 2));
  U16(0x7FE0), U16(0x0010), Text("OW"), U16(0), U16(64 * 64 * 2), U16(0);
  for (int I = 0; I < 64 * 64; ++I) U16(static_cast<std::uint32_t>(I));
  const std::string Path = Dir + "/" + Name + ".dcm";
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
  return Path;
}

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
      if (In.Rows == 512 && In.Columns == 512)
        for (const bool Held : {false, true})
          RegisterCase(
              "ViewerLoad/" + In.Name + (Held ? "/next_file_held" : "/next_file"),
              [In, Dir, Held](benchmark::State& S) {
                // Eight copies in a folder of their own: a series stepped around.
                const std::filesystem::path Folder =
                    std::filesystem::path(Dir) / (In.Name + "_series");
                std::filesystem::create_directories(Folder);
                for (int I = 0; I < 8; ++I)
                  std::filesystem::copy_file(In.Path, Folder / ("IM" + std::to_string(I) + ".dcm"),
                                             std::filesystem::copy_options::overwrite_existing);
                TViewer V;
                V.Form.OpenFiles({QString::fromStdString(Folder.string())});
                while (V.Form.Scanning() || V.Form.SeriesFiles().size() != 8)
                  QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                for (auto _ : S) {
                  if (!Held) {
                    S.PauseTiming();
                    const int Next = (V.Form.SeriesIndex() + 1) % 8;
                    while (!V.Form.SeriesFileReady(Next)) {  // the window's idle moment included
                      QCoreApplication::processEvents();
                      std::this_thread::sleep_for(std::chrono::microseconds(100));
                    }
                    S.ResumeTiming();
                  }
                  V.Form.StepFile(1);
                  QCoreApplication::processEvents();  // painted
                }
                if (V.Form.SeriesLab->text().contains(QStringLiteral("failed")))
                  throw std::runtime_error("a step failed: " +
                                           V.Form.SeriesLab->toolTip().toStdString());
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
    for (const TBenchInput& In : Inputs) {
      if (In.Name != "mr512_explicit_le" && In.Name != "ct4096_explicit_le") continue;
      for (const bool Fit : {false, true})
        RegisterCase("ViewerWindow/" + In.Name + (Fit ? "/drag_fit" : "/drag"),
                     [In, Fit](benchmark::State& S) {
                       TViewer V;
                       V.Load(In.Path);
                       if (Fit) V.Form.FitPicture();
                       const std::int32_t Low = V.Form.Session().Low();
                       const std::int32_t High = V.Form.Session().High();
                       std::int32_t Shift = 0;
                       for (auto _ : S) {
                         Shift = (Shift + 7) % 200;
                         V.Form.SetWindow(Low + Shift, High - Shift);
                         QCoreApplication::processEvents();
                       }
                     });
      RegisterCase("ViewerZoom/" + In.Name + "/step", [In](benchmark::State& S) {
        TViewer V;
        V.Load(In.Path);
        V.Form.FitPicture();
        const QPoint Middle = V.Form.ScrollBox1->viewport()->rect().center();
        int Step = 1;
        for (auto _ : S) {
          V.Form.ZoomBy(Step, Middle);
          Step = -Step;
          QCoreApplication::processEvents();
        }
      });
    }
    const std::string Many = WriteManyElements(Dir, 300000);
    RegisterCase("ViewerLoad/elements300k/series", [Many](benchmark::State& S) {
      // What the first load in the process takes, before freed memory is there to reuse.
      static const double FirstLoadMiB = [&Many] {
        TViewer V;
        const double Before = ResidentMiB();
        V.Load(Many);
        return ResidentMiB() - Before;
      }();
      TViewer V;
      for (auto _ : S) V.Load(Many);
      S.counters["FirstLoadMiB"] = FirstLoadMiB;
    });
    // The same list with text to convert: what the rows shown cost in a declared set.
    const std::pair<std::string, std::string> Texts[] = {
        {"elements300k_utf8", WriteManyElements(Dir, 300000, "ISO_IR 192", "\xc3\xa9\xe7\x8e\x8b ",
                                                "elements300k_utf8")},
        {"elements300k_utf8_undeclared", WriteManyElements(Dir, 300000, "", "\xc3\xa9\xe7\x8e\x8b ",
                                                           "elements300k_utf8_undeclared")},
        {"elements300k_jis", WriteManyElements(Dir, 300000, "\\ISO 2022 IR 87 ",
                                               "\x1b$B;3ED\x1b(B ", "elements300k_jis")},
    };
    for (const auto& [Name, Path] : Texts)
      RegisterCase("ViewerLoad/" + Name + "/series", [Path](benchmark::State& S) {
        TViewer V;
        for (auto _ : S) V.Load(Path);
      });
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& E) {
    std::cerr << "viewer_load: " << E.what() << "\n";
    Code = 1;
  }
  benchmark::Shutdown();
  RemoveBenchFolder(Dir);
  return Code;
}
