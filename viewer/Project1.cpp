// Program start: the one window, shown with the page "Picture" active and the load button
// focused, until the user closes it.
#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "codecs/DICOMCodecs.h"
#include "decoder/TextConvert.h"
#include "viewer/CommandLine.h"
#include "viewer/Unit1.h"
#include "viewer/ViewerText.h"

#ifndef DICOMVIEWER_VERSION
#define DICOMVIEWER_VERSION "unknown"
#endif

namespace {

// --version, --help, and the files and folders to open (a desktop entry's %F). --version and
// --help print and end the program here.
QStringList ParseCommandLine(const QCoreApplication& Application) {
  QCoreApplication::setApplicationVersion(QStringLiteral(DICOMVIEWER_VERSION));
  QCommandLineParser Arguments;
  DescribeCommandLine(Arguments);
  Arguments.process(Application);
  return FilesToOpen(Arguments);
}

// True when the command line asks for text only: answered without a display.
bool AsksForText(int argc, char* argv[]) {
  for (int I = 1; I < argc; ++I)
    for (const char* Option : {"-v", "--version", "-h", "--help", "-?", "--help-all"})
      if (qstrcmp(argv[I], Option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (AsksForText(argc, argv)) {
    QCoreApplication Application(argc, argv);
    ParseCommandLine(Application);
  }
  QApplication Application(argc, argv);
  RegisterDICOMCodecs();  // every decoder reads the compressed syntaxes from here on
  // Reals are shown with the user's decimal separator; numbers in files are still read with
  // the point.
  DecimalSeparator = DecimalSeparatorFor(QLocale::system());

  const QStringList Files = ParseCommandLine(Application);

  TForm1 Form1;
  Form1.PageControl1->setCurrentIndex(0);
  Form1.show();
  Form1.BitBtn1->setFocus();

  // What is given is opened once the window is up, through the load command the button runs.
  if (!Files.isEmpty()) QTimer::singleShot(0, &Form1, [&Form1, Files] { Form1.OpenFiles(Files); });
  return Application.exec();
}
