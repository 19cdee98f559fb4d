// Program start: the one window, shown with the page "Picture" active and the load button
// focused, until the user closes it.
#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include "codecs/DICOMCodecs.h"
#include "decoder/TextConvert.h"
#include "viewer/Unit1.h"
#include "viewer/ViewerText.h"

int main(int argc, char* argv[]) {
  QApplication Application(argc, argv);
  RegisterDICOMCodecs();  // every decoder reads the compressed syntaxes from here on
  // Reals are shown with the user's decimal separator; numbers in files are still read with
  // the point.
  DecimalSeparator = DecimalSeparatorFor(QLocale::system());

  TForm1 Form1;
  Form1.PageControl1->setCurrentIndex(0);
  Form1.show();
  Form1.BitBtn1->setFocus();
  return Application.exec();
}
