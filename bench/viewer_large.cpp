// The window with a large multi-frame file (bench/large_file.sh writes one): how fast it steps
// through the frames at 1:1, whether its memory stays flat while it does, and what it holds with
// the file open and its neighbours in the folder loaded ahead.
//   viewer_large FILE [STEPS]    FILE: a multi-frame file in a folder with two other files
//                                (the script's hard links); STEPS: frames stepped (default 600)
// Prints one line per figure, NAME<TAB>VALUE. Runs Qt offscreen unless QT_QPA_PLATFORM says.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "codecs/DICOMCodecs.h"
#include "viewer/Unit1.h"

namespace {

// The process's resident memory in MiB.
double ResidentMiB() {
  long Pages = 0, Resident = 0;
  std::ifstream("/proc/self/statm") >> Pages >> Resident;
  return static_cast<double>(Resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

void Print(const char* Name, double Value) { std::printf("%s\t%.2f\n", Name, Value); }

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

// Waits, handling events, until Done() holds (or a minute passes).
template <class Condition>
void Await(Condition&& Done) {
  const auto Until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Until) throw std::runtime_error("timed out");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: viewer_large FILE [STEPS]\n");
    return 2;
  }
  const QString File = QString::fromLocal8Bit(argv[1]);
  const int Steps = argc > 2 ? std::atoi(argv[2]) : 600;
  RegisterDICOMCodecs();
  try {
    TForm1 Form;
    Form.ShowMessageBox = [](TForm1::TMessageKind, const QString&, const QString& Text) {
      throw std::runtime_error("the viewer showed a box: " + Text.toStdString());
    };
    Form.ChooseFile = [&File] { return File; };
    Form.show();
    QCoreApplication::processEvents();
    const double Empty = ResidentMiB();
    Print("window_empty_rss_mib", Empty);

    // The file alone, as "Load a file" opens it, then its frames stepped one by one, painted.
    auto Began = std::chrono::steady_clock::now();
    Form.BitBtn1Click();
    QCoreApplication::processEvents();
    Print("load_ms",
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Began)
              .count());
    const int Frames = Form.Session().FrameCount();
    Print("frames", Frames);
    Print("loaded_rss_mib", ResidentMiB());
    std::vector<double> Times, Resident;
    int Step = 1;
    const auto Start = std::chrono::steady_clock::now();
    for (int I = 0; I < Steps; ++I) {
      if (Form.Session().Frame() + Step < 0 || Form.Session().Frame() + Step >= Frames)
        Step = -Step;
      Began = std::chrono::steady_clock::now();
      Form.StepFrame(Step);
      QCoreApplication::processEvents();  // painted
      Times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Began)
              .count());
      if (I % 50 == 49) Resident.push_back(ResidentMiB());
    }
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Print("step_median_ms", Median(Times));
    Print("step_max_ms", *std::max_element(Times.begin(), Times.end()));
    Print("frames_per_second", Steps / Seconds);
    Print("stepping_rss_first_mib", Resident.front());
    Print("stepping_rss_last_mib", Resident.back());
    Print("stepping_rss_max_mib", *std::max_element(Resident.begin(), Resident.end()));
    // VIEWER_LARGE_TRACE=1: the resident size after every 50 steps.
    if (qEnvironmentVariableIsSet("VIEWER_LARGE_TRACE"))
      for (std::size_t I = 0; I < Resident.size(); ++I)
        std::printf("rss_after_%zu_steps_mib\t%.2f\n", 50 * (I + 1), Resident[I]);

    // The file's folder: the file shown, its neighbours loaded ahead on the worker.
    Form.OpenFiles({QFileInfo(File).absolutePath()});
    Await([&] { return !Form.Scanning() && Form.SeriesFiles().size() >= 3; });
    Await([&] {
      const int Count = static_cast<int>(Form.SeriesFiles().size()), At = Form.SeriesIndex();
      return At >= 0 && Form.SeriesFileReady((At + 1) % Count) &&
             Form.SeriesFileReady((At + Count - 1) % Count);
    });
    Print("series_files", static_cast<double>(Form.SeriesFiles().size()));
    Print("with_neighbours_rss_mib", ResidentMiB());
    Print("with_neighbours_growth_mib", ResidentMiB() - Empty);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "viewer_large: %s\n", E.what());
    return 1;
  }
  return 0;
}
