// Cine as the user meets it: a 512 x 512 JPEG ultrasound loop of 60 frames at 30 a second
// (MakeCineBenchInput), opened in the viewer's window, shown in the reading view (fitted to its
// window) and played with Space for a while; then the frames shown against the frames due, and
// the rate they make, and the frames dropped (passed over before the last one shown). A player
// that keeps up drops none; the frame falling due at the moment it stops may not be shown yet.
// Optional arguments: seconds to play (default 10), and "faster" to play at 60 a second as well.
//   viewer_cine [SECONDS] [faster]
// Runs Qt offscreen unless QT_QPA_PLATFORM says otherwise (xvfb-run with xcb paints through X).
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchInputs.h"
#include "codecs/DICOMCodecs.h"
#include "viewer/Unit1.h"

namespace {

struct TRun {
  double Rate = 0, Seconds = 0;
  long long Shown = 0, Due = 0, Dropped = 0;
};

TRun Play(TForm1& Form, double Seconds) {
  QTest::keyClick(Form.ReadingView(), Qt::Key_Space);
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < Seconds * 1000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  TRun R;
  R.Rate = Form.Cine().Rate();
  R.Shown = Form.Cine().FramesShown();
  R.Due = Form.Cine().FramesDue();
  R.Dropped = Form.Cine().FramesDropped();
  R.Seconds = static_cast<double>(Clock.elapsed()) / 1000;
  QTest::keyClick(Form.ReadingView(), Qt::Key_Space);
  return R;
}

void Report(const char* What, const TRun& R) {
  std::printf("%-34s rate %5.1f/s  shown %5lld / due %5lld  (%5.1f frames/s shown, %lld dropped)\n",
              What, R.Rate, R.Shown, R.Due, static_cast<double>(R.Shown) / R.Seconds, R.Dropped);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  RegisterDICOMCodecs();
  const double Seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const bool Faster = argc > 2 && std::string(argv[2]) == "faster";

  const std::string Dir = MakeBenchFolder();
  const TBenchInput Input = MakeCineBenchInput(Dir);
  if (Input.Path.empty()) {
    std::fprintf(stderr, "viewer_cine: dcmcjpeg is missing or failed (Debian: dcmtk)\n");
    RemoveBenchFolder(Dir);
    return 1;
  }
  std::printf("%s: %d frames of %d x %d, %lld bytes, %s\n", Input.Name.c_str(), Input.Frames,
              Input.Columns, Input.Rows, static_cast<long long>(Input.FileSize),
              qgetenv("QT_QPA_PLATFORM").constData());
  int Result = 0;
  {
    TForm1 Form;
    Form.ShowMessageBox = [](TForm1::TMessageKind, const QString&, const QString& Text) {
      std::fprintf(stderr, "viewer_cine: the viewer showed a box: %s\n", qPrintable(Text));
      std::exit(1);
    };
    Form.show();
    Form.OpenFiles({QString::fromStdString(Input.Path)});
    QCoreApplication::processEvents();
    Form.OpenReadingView();
    if (!QTest::qWaitForWindowExposed(Form.ReadingView()))
      std::fprintf(stderr, "viewer_cine: the reading view was not shown\n");
    QCoreApplication::processEvents();
    const TRun Normal = Play(Form, Seconds);
    Report("at the file's rate", Normal);
    if (Normal.Dropped > 0) Result = 2;
    if (Faster) {
      QTest::keyClick(Form.ReadingView(), Qt::Key_BracketRight);  // 40
      QTest::keyClick(Form.ReadingView(), Qt::Key_BracketRight);  // 50
      QTest::keyClick(Form.ReadingView(), Qt::Key_BracketRight);  // 60
      Report("at 60 a second", Play(Form, Seconds));
    }
    Form.CloseReadingView();
  }
  RemoveBenchFolder(Dir);
  return Result;
}
