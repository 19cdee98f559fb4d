// Program start: the one window, shown with the page "Picture" active and the load button
// focused, until the user closes it.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "codecs/DICOMCodecs.h"
#include "decoder/TextConvert.h"
#include "viewer/Unit1.h"
#include "viewer/ViewerText.h"

#ifndef DICOMVIEWER_VERSION
#define DICOMVIEWER_VERSION "unknown"
#endif

namespace {

// --version, --help and one optional file, as a desktop entry's %f passes it. --version and
// --help print and end the program here.
QStringList FilesToOpen(const QCoreApplication& Application) {
  QCoreApplication::setApplicationVersion(QStringLiteral(DICOMVIEWER_VERSION));
  QCommandLineParser Arguments;
  Arguments.setApplicationDescription(QStringLiteral("View DICOM and ACR-NEMA files."));
  Arguments.addHelpOption();
  Arguments.addVersionOption();
  Arguments.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The file to open."),
                                  QStringLiteral("[file]"));
  Arguments.process(Application);
  if (Arguments.positionalArguments().size() > 1) {
    std::fputs("Give one file to open.\n", stderr);
    std::exit(2);
  }
  return Arguments.positionalArguments();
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
    FilesToOpen(Application);
  }
  QApplication Application(argc, argv);
  RegisterDICOMCodecs();  // every decoder reads the compressed syntaxes from here on
  // Reals are shown with the user's decimal separator; numbers in files are still read with
  // the point.
  DecimalSeparator = DecimalSeparatorFor(QLocale::system());

  const QStringList Files = FilesToOpen(Application);

  TForm1 Form1;
  Form1.PageControl1->setCurrentIndex(0);
  Form1.show();
  Form1.BitBtn1->setFocus();

  // A file given is loaded once the window is up, through the load command the button runs:
  // the file dialog's hook answers with the file this once.
  if (!Files.isEmpty()) {
    const QString Path = QFileInfo(Files.first()).absoluteFilePath();
    QTimer::singleShot(0, &Form1, [&Form1, Path] {
      auto Choose = std::exchange(Form1.ChooseFile, [Path] { return Path; });
      Form1.BitBtn1Click();
      Form1.ChooseFile = std::move(Choose);
    });
  }
  return Application.exec();
}
