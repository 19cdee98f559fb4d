// The picture as a user handles it: fit and 1:1, zoom around the cursor by keys and Ctrl+wheel,
// panning, the window dragged with the right button and its keys, the value under the cursor
// and the status line. Driven through real mouse, wheel and key events, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/ByteBuilder.h"
#include "tests/FormFixture.h"
#include "viewer/Unit1.h"

namespace {

// Sample files live in the folder the build passes as DICOM_TEST_DATA; Name is joined after a
// slash, so it is taken relative to that folder.
std::string DataFile(const std::string& Name) { return std::string(DICOM_TEST_DATA) + "/" + Name; }

// A Part 10 file, explicit VR little endian: what Attributes writes, then a Rows x Columns
// picture of Bits-bit samples (one value per sample, little endian).
ByteBuilder Picture(int Columns, int Rows, int Bits, const std::vector<int>& Samples,
                    const std::function<void(ByteBuilder&)>& Attributes = {}) {
  // The preamble and meta group come first, naming the explicit VR little endian transfer syntax
  // under which the explicit-VR elements below are read.
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  // The caller's elements are written ahead of rows, columns and bits, so a callback only adds
  // what it changes, such as photometric interpretation or rescale.
  if (Attributes) Attributes(B);
  B.ExplicitUS(0x0028, 0x0010, static_cast<std::uint16_t>(Rows));
  B.ExplicitUS(0x0028, 0x0011, static_cast<std::uint16_t>(Columns));
  B.ExplicitUS(0x0028, 0x0100, static_cast<std::uint16_t>(Bits));
  // Bytes of pixel data, one or two per sample as Bits / 8 gives for 8 and 16: a 2 x 2 picture at
  // 16 bits takes 4 x 2 = 8, and an RGB picture counts three samples per pixel in Samples.
  const auto Size = static_cast<std::uint32_t>(Samples.size() * (Bits / 8));
  // Samples wider than 8 bits go as OW, others as OB; the declared length is rounded up to even,
  // so 3 bytes declare 4, and the pad byte is written after the samples.
  B.ExplicitHeader(0x7FE0, 0x0010, Bits > 8 ? "OW" : "OB", Size + Size % 2);
  // Masking keeps the low 16 or 8 bits, so a negative sample such as -1000 is stored in two's
  // complement and reads back as negative only when the file marks its samples as signed.
  for (int S : Samples)
    if (Bits > 8)
      B.U16(static_cast<std::uint32_t>(S) & 0xFFFF);
    else
      B.Bytes({S & 0xFF});
  if (Size % 2) B.Bytes({0});
  return B;
}

// Columns x Rows grey, with columns alternately black and white.
ByteBuilder Stripes(int Columns, int Rows) {
  std::vector<int> Samples(static_cast<std::size_t>(Columns) * Rows);
  // The column's parity, I % Columns % 2, picks the shade: with 4 columns a row reads 0, 255, 0,
  // 255, so any two neighbouring columns average to mid grey.
  for (std::size_t I = 0; I < Samples.size(); ++I) Samples[I] = I % Columns % 2 ? 255 : 0;
  return Picture(Columns, Rows, 8, Samples);
}

// A 2 x 2 CT picture of signed 16-bit values -1000, -1 over 0, 1200, with Attributes.
ByteBuilder SignedCT(const std::function<void(ByteBuilder&)>& Attributes) {
  // After the caller's elements, (0028,0103) is set to 1 so the samples are read as signed;
  // without it -1000 would come back as 64536.
  return Picture(2, 2, 16, {-1000, -1, 0, 1200}, [&](ByteBuilder& B) {
    Attributes(B);
    B.ExplicitUS(0x0028, 0x0103, 1);
  });
}

double MeanGrey(const QImage& Image) {
  // The mean of qGray over every pixel, one number that rises as the shown picture gets brighter;
  // the drag tests compare it before and after.
  double Sum = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) Sum += qGray(Image.pixel(X, Y));
  return Sum / (Image.width() * Image.height());
}

class PictureTest : public TFormFixture {
 protected:
  // Loads through the fixture and fails on the first message box the load raised; as an ASSERT
  // inside a void helper it ends only this helper, not the calling test.
  void Load(const std::string& Path) {
    RunLoad(Path);
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
  }
  void Load(const ByteBuilder& File) { Load(File.WriteFile("picture.dcm")); }

  QWidget* Viewport() const { return Form->ScrollBox1->viewport(); }
  // The picture point (in picture pixels, fractions kept) under a point of the viewport.
  QPointF PicturePointAt(QPoint ViewportPoint) const {
    // Subtracts where the picture's top-left sits in the viewport, then divides by the zoom: with
    // the picture at (12, 8) and zoom 2, viewport point (52, 28) is picture point (20, 10).
    return QPointF(ViewportPoint - Form->Image1->mapTo(Viewport(), QPoint(0, 0))) / Form->Zoom();
  }
  // Mouse events as the window system gives them, to the picture at Point (its own coordinates).
  void Mouse(QEvent::Type Type, QPoint Point, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    // Point is in the picture widget's own coordinates, and the global position is derived from
    // it, so both positions name the same place.
    QWidget* Target = Form->Image1;
    QMouseEvent Event(Type, QPointF(Point), QPointF(Target->mapToGlobal(Point)), Button, Buttons,
                      Qt::NoModifier);
    // sendEvent delivers at once, without the event queue, so anything the handler defers still
    // waits for processEvents.
    QApplication::sendEvent(Target, &Event);
  }
  void Wheel(QPoint Point, int Angle, Qt::KeyboardModifiers Modifiers) {
    QWidget* Target = Form->Image1;
    // Angle goes in as the vertical angle delta, 120 per wheel notch, with no pixel delta and no
    // inversion.
    QWheelEvent Event(QPointF(Point), QPointF(Target->mapToGlobal(Point)), QPoint(),
                      QPoint(0, Angle), Qt::NoButton, Modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &Event);
  }
  // A right-button drag from the picture's pixel (2, 2) by each of Moves in turn, each drawn
  // before the next unless Coalesce.
  void WindowDrag(const std::vector<QPoint>& Moves) {
    const QPoint Start(2, 2);
    Mouse(QEvent::MouseButtonPress, Start, Qt::RightButton, Qt::RightButton);
    for (QPoint Move : Moves) {
      // No button changes during a move, so Button is NoButton while Buttons still holds the right
      // one.
      Mouse(QEvent::MouseMove, Start + Move, Qt::NoButton, Qt::RightButton);
      // Running the loop after each move lets the redraw queued for that move happen before the
      // next move arrives.
      QCoreApplication::processEvents();
    }
    // The release comes where the last move ended; Moves must not be empty, since back() is read.
    Mouse(QEvent::MouseButtonRelease, Start + Moves.back(), Qt::RightButton, Qt::NoButton);
  }
  // The pixmap held by the picture widget, not the widget as painted at its zoom, which the
  // scaling tests read with grab().
  QImage Shown() const { return Form->Image1->pixmap().toImage(); }
  QString Status() const { return Form->StatusLine->text(); }
};

// --- Zoom and pan ---------------------------------------------------------------------------

struct TFitCase {
  int Columns, Rows;
};

// Runs the fit test once for each TFitCase size.
class FitTest : public PictureTest, public testing::WithParamInterface<TFitCase> {};

TEST_P(FitTest, FitsThePictureInTheAreaAndReturnsTo1To1) {
  const auto [Columns, Rows] = GetParam();
  Load(Stripes(Columns, Rows));
  // The viewport's size with no room taken by scroll bars, the area the fit has to fill.
  const QSize Area = Form->ScrollBox1->maximumViewportSize();

  QTest::keyClick(Form.get(), Qt::Key_F);
  // Lets geometry and scroll-bar visibility settle after the zoom change before they are read.
  QCoreApplication::processEvents();
  // A margin of 12 at each side and 8 above and below, and the smaller ratio decides: in a 500 x
  // 400 area, 600 x 300 gives min(476 / 600, 384 / 300), about 0.793, so the width fits and the
  // height has room.
  const double Expected = std::min((Area.width() - 24.0) / Columns, (Area.height() - 16.0) / Rows);
  EXPECT_DOUBLE_EQ(Form->Zoom(), Expected);
  // At that zoom the picture sits at the margin's corner (12, 8), with its scaled size rounded to
  // whole pixels.
  const QRect Fitted(12, 8, static_cast<int>(std::lround(Columns * Expected)),
                     static_cast<int>(std::lround(Rows * Expected)));
  EXPECT_EQ(Form->Image1->geometry(), Fitted);
  // The right and bottom edges plus the far margins must still lie inside the area, so rounding
  // never pushes the picture into scroll range.
  EXPECT_LE(Fitted.right() + 1 + 12, Area.width());
  EXPECT_LE(Fitted.bottom() + 1 + 8, Area.height());
  EXPECT_FALSE(Form->ScrollBox1->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(Form->ScrollBox1->verticalScrollBar()->isVisible());
  EXPECT_TRUE(Status().contains("(fit)")) << Status().toStdString();

  // 1 returns to one screen pixel per picture pixel, again placed at (12, 8).
  QTest::keyClick(Form.get(), Qt::Key_1);
  EXPECT_EQ(Form->Zoom(), 1);
  EXPECT_EQ(Form->Image1->geometry(), QRect(12, 8, Columns, Rows));
}

// One size wider than the area, one far larger in both directions, and one small enough that
// fitting enlarges it.
INSTANTIATE_TEST_SUITE_P(Sizes, FitTest,
                         testing::Values(TFitCase{600, 300}, TFitCase{4096, 1024},
                                         TFitCase{64, 32}));  // the last one enlarged

TEST_F(PictureTest, ShrinkingAveragesThePixelsItJoins) {
  // Black and white columns: a shrunk picture that skipped pixels would show them black or white.
  // In colour, red and blue take turns over a constant green.
  const int Columns = 4096, Rows = 1023;  // an odd number of rows: the last one is kept
  // Three interleaved samples per pixel: for pixel P, red at 3P, green at 3P + 1 and blue at 3P +
  // 2, laid out row by row like the grey file.
  std::vector<int> Colour(3 * static_cast<std::size_t>(Columns) * Rows);
  for (std::size_t P = 0; P < Colour.size() / 3; ++P) {
    // Odd columns are red and even ones blue, so neighbours average to 127.5 in red and blue while
    // green stays 100.
    const bool Odd = P % Columns % 2;
    Colour[3 * P] = Odd ? 255 : 0;
    Colour[3 * P + 1] = 100;
    Colour[3 * P + 2] = Odd ? 0 : 255;
  }
  // Samples per pixel 3 and photometric RGB, padded to even length with a space, turn the same
  // sample layout into a colour file.
  const ByteBuilder Files[] = {
      Stripes(Columns, Rows), Picture(Columns, Rows, 8, Colour, [](ByteBuilder& B) {
        B.ExplicitUS(0x0028, 0x0002, 3).Explicit(0x0028, 0x0004, "CS", "RGB ");
      })};
  // Half of 255, truncated, with green unchanged; the tolerance of 16 below leaves room for
  // rounding and for edges where fewer columns meet.
  const QRgb Expected[] = {qRgb(127, 127, 127), qRgb(127, 100, 127)};
  for (int F = 0; F < 2; ++F) {
    Load(Files[F]);
    Form->FitPicture();
    const QImage Painted = Form->Image1->grab().toImage();
    // Below 0.2 each painted pixel covers at least five source columns, so a shrink that picked
    // pixels instead of averaging them would show pure black, white, red or blue.
    ASSERT_LT(Form->Zoom(), 0.2);
    for (int Y = 0; Y < Painted.height(); ++Y)
      for (int X = 0; X < Painted.width(); ++X) {
        const QRgb P = Painted.pixel(X, Y), E = Expected[F];
        ASSERT_NEAR(qRed(P), qRed(E), 16) << F << ": " << X << ", " << Y;
        ASSERT_NEAR(qGreen(P), qGreen(E), 16) << F << ": " << X << ", " << Y;
        ASSERT_NEAR(qBlue(P), qBlue(E), 16) << F << ": " << X << ", " << Y;
      }
  }
}

TEST_F(PictureTest, EnlargingShowsEachPixelAsASquare) {
  Load(Stripes(8, 4));
  // Zoom 5 makes the 8 x 4 stripes 40 x 20; along row 10, painted column X shows source column X /
  // 5, so 0 to 4 are black, 5 to 9 white, and so on.
  Form->SetZoom(5, {0, 0});
  const QImage Painted = Form->Image1->grab().toImage();
  ASSERT_EQ(Painted.size(), QSize(40, 20));
  for (int X = 0; X < 40; ++X) EXPECT_EQ(qGray(Painted.pixel(X, 10)), X / 5 % 2 ? 255 : 0) << X;
}

TEST_F(PictureTest, CtrlWheelZoomsAroundTheCursorAndStopsAt1To1) {
  Load(Stripes(600, 300));
  // Anchors near the middle, near the top-left and off-centre, each zoomed from 1:1 again.
  for (QPoint Anchor : {QPoint(200, 150), QPoint(40, 30), QPoint(300, 100)}) {
    Form->ActualSize();
    QCoreApplication::processEvents();
    // The wheel goes to the picture widget, so the viewport anchor is turned into that widget's
    // coordinates; Before is the picture point under it.
    const QPoint Local = Form->Image1->mapFrom(Viewport(), Anchor);
    const QPointF Before = PicturePointAt(Anchor);
    Wheel(Local, 3 * 120, Qt::ControlModifier);  // three notches
    QCoreApplication::processEvents();
    // Each notch multiplies the zoom by 1.25, so three notches make 1.953125.
    EXPECT_DOUBLE_EQ(Form->Zoom(), 1.25 * 1.25 * 1.25);
    const QPointF After = PicturePointAt(Anchor);
    // The point under the cursor may move by at most one screen pixel, which is 1 / Zoom, about
    // 0.51, in picture pixels.
    EXPECT_NEAR(After.x(), Before.x(), 1 / Form->Zoom()) << Anchor.x();
    EXPECT_NEAR(After.y(), Before.y(), 1 / Form->Zoom()) << Anchor.y();
  }
  // Out again, across 1:1: the step that crosses it stops there.
  Form->SetZoom(1.1, {0, 0});
  // From 1.1, one notch out would give 0.88; since that passes 1:1, the zoom stops at exactly 1.
  Wheel({10, 10}, -120, Qt::ControlModifier);
  EXPECT_EQ(Form->Zoom(), 1);
  // The plain wheel is not the zoom's.
  Wheel({10, 10}, 120, Qt::NoModifier);
  EXPECT_EQ(Form->Zoom(), 1);
}

TEST_F(PictureTest, KeysZoomOnlyWhileThePicturePageIsShown) {
  Load(Stripes(600, 300));
  // Each expected zoom follows from the one before: + and = step up by 1.25, - steps down by it
  // (1.25 to 1, then 1 to 0.8), Ctrl with + or - does the same, and Ctrl+0 and 1 go to 1:1.
  const struct {
    QKeyCombination Key;
    double Zoom;
  } Steps[] = {
      {Qt::Key_Plus, 1.25},
      {Qt::Key_Equal, 1.5625},
      {Qt::Key_Minus, 1.25},
      {QKeyCombination(Qt::CTRL, Qt::Key_0), 1},
      {Qt::Key_Minus, 0.8},
      {QKeyCombination(Qt::CTRL, Qt::Key_Plus), 1},
      {QKeyCombination(Qt::CTRL, Qt::Key_Minus), 0.8},
      {Qt::Key_1, 1},
  };
  for (const auto& S : Steps) {
    // Keys go to the form as a whole, with the key and its modifiers taken apart from the
    // combination.
    QTest::keyClick(Form.get(), S.Key.key(), S.Key.keyboardModifiers());
    EXPECT_DOUBLE_EQ(Form->Zoom(), S.Zoom) << QKeySequence(S.Key).toString().toStdString();
  }
  // Brings another page of PageControl1 forward; from then on + and F must leave the zoom at 1.
  Form->PageControl1->setCurrentIndex(1);
  QTest::keyClick(Form.get(), Qt::Key_Plus);
  QTest::keyClick(Form.get(), Qt::Key_F);
  EXPECT_EQ(Form->Zoom(), 1);
}

TEST_F(PictureTest, EveryLoadStartsUnscaled) {
  Load(Stripes(600, 300));
  // Zoom 3 is left set so the following load must clear it: the new 60 x 30 picture comes back at
  // 1:1, placed at (12, 8).
  Form->SetZoom(3, {0, 0});
  Load(Stripes(60, 30));
  EXPECT_EQ(Form->Zoom(), 1);
  EXPECT_EQ(Form->Image1->geometry(), QRect(12, 8, 60, 30));
}

TEST_F(PictureTest, LeftDragPansThePicture) {
  Load(Stripes(600, 300));
  // At zoom 4 the 600 x 300 picture is 2400 x 1200, which leaves scroll range for the values 500
  // and 300 set below.
  Form->SetZoom(4, {0, 0});
  QCoreApplication::processEvents();
  QScrollBar* H = Form->ScrollBox1->horizontalScrollBar();
  QScrollBar* V = Form->ScrollBox1->verticalScrollBar();
  H->setValue(500);
  V->setValue(300);
  // The press point is viewport (200, 200) turned into the picture's coordinates, since the events
  // go to the picture widget.
  const QPoint Start = Form->Image1->mapFrom(Viewport(), QPoint(200, 200));
  Mouse(QEvent::MouseButtonPress, Start, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, Start + QPoint(-50, 30), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Start + QPoint(-50, 30), Qt::LeftButton, Qt::NoButton);
  // The picture follows the hand: dragging 50 left scrolls 50 right (500 to 550), and 30 down
  // scrolls 30 up (300 to 270).
  EXPECT_EQ(H->value(), 550);
  EXPECT_EQ(V->value(), 270);
}

// --- The window -----------------------------------------------------------------------------

// How far one pixel of a drag moves the window: the frame's range over 512 pixels.
double DragStep(const TShownFacts& F) {
  // The automatic window's width sets the step, never less than 64: a range of 0 to 4095 gives
  // about 8 per pixel, a range of 20 gives 64 / 512 = 0.125.
  return std::max(static_cast<double>(F.AutoHigh) - F.AutoLow, 64.0) / 512;
}

TEST_F(PictureTest, RightDragSetsTheWindowThatReachesDrawToGraphic) {
  const std::string File = DataFile("ct_128_16bit_explicit_le.dcm");
  Load(File);
  const TViewerSession& S = Form->Session();
  // Centre and width of the window the load chose, where the drag starts from.
  const double Centre = (static_cast<double>(S.Low()) + S.High()) / 2;
  const double Width = static_cast<double>(S.High()) - S.Low();
  const double Step = DragStep(S.Facts());

  // Left 100 narrows the window by 100 steps; down 40 raises the centre by 40 steps, which
  // darkens.
  WindowDrag({{-100, 40}});  // narrower, darker
  // Worked through: Low 0, High 1000 and Step 2 give centre 580 and width 800, so Low = floor(580
  // - 400) = 180 and High = 180 + 800 = 980.
  const std::int32_t Low =
      static_cast<std::int32_t>(std::floor(Centre + 40 * Step - (Width - 100 * Step) / 2));
  EXPECT_EQ(S.Low(), Low);
  EXPECT_EQ(S.High(), Low + std::lround(Width - 100 * Step));

  // The picture is DrawToGraphic's with that window.
  TDICOMDecoder D;
  D.Open(File);
  D.Decode();
  TBitmap Expected;
  D.DrawToGraphic(Expected, S.Low(), S.High());
  EXPECT_TRUE(S.Picture()->Bits() == Expected.Bits());
  // The drag ended off the picture, so the line starts with the window, in HU, not automatic.
  EXPECT_TRUE(Status().startsWith("C ") && Status().contains(" HU  |  ") &&
              !Status().contains("(auto)"))
      << Status().toStdString();

  // A returns to the automatic window.
  QTest::keyClick(Form.get(), Qt::Key_A);
  EXPECT_EQ(S.Low(), S.Facts().AutoLow);
  EXPECT_EQ(S.High(), S.Facts().AutoHigh);
  // Low and High of 0 ask for the automatic window, which A has to match.
  D.DrawToGraphic(Expected, 0, 0);
  EXPECT_TRUE(S.Picture()->Bits() == Expected.Bits());
  EXPECT_TRUE(Status().contains("(auto)")) << Status().toStdString();
}

TEST_F(PictureTest, MovesFasterThanRedrawsDrawOnlyTheNewestWindow) {
  Load(DataFile("ct_128_16bit_explicit_le.dcm"));
  const TViewerSession& S = Form->Session();
  // The window before the drag; it must not change while moves arrive without the event loop
  // running.
  const std::int32_t Low = S.Low(), High = S.High();
  const QPoint Start(2, 2);
  Mouse(QEvent::MouseButtonPress, Start, Qt::RightButton, Qt::RightButton);
  // Five moves 10 pixels apart come back to back, so the earlier ones never get a redraw of their
  // own.
  for (int X = 10; X <= 50; X += 10)
    Mouse(QEvent::MouseMove, Start + QPoint(X, 0), Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(S.Low(), Low);  // nothing drawn within the moves
  EXPECT_EQ(S.High(), High);
  // One turn of the loop draws once, for the newest position 50 to the right: the width grows by
  // 50 steps and the centre stays, as the drag is level.
  QCoreApplication::processEvents();
  EXPECT_EQ(S.High() - S.Low(), std::lround((High - Low) + 50 * DragStep(S.Facts())));
  Mouse(QEvent::MouseButtonRelease, Start + QPoint(50, 0), Qt::RightButton, Qt::NoButton);
}

TEST_F(PictureTest, AWindowWaitingForTheEventLoopIsDroppedByALoad) {
  Load(DataFile("ct_128_16bit_explicit_le.dcm"));
  // The move queues a window change that is not yet drawn when BitBtn1Click loads the file set in
  // Next.
  Mouse(QEvent::MouseButtonPress, {2, 2}, Qt::RightButton, Qt::RightButton);
  Mouse(QEvent::MouseMove, {60, 60}, Qt::NoButton, Qt::RightButton);
  Next = QString::fromStdString(DataFile("mr_64_16bit_explicit_le.dcm"));
  Form->BitBtn1Click();
  // The queued window would run now; it has to be dropped, so the new file keeps its automatic
  // window and the line says (auto).
  QCoreApplication::processEvents();
  Mouse(QEvent::MouseButtonRelease, {60, 60}, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(Form->Session().Low(), Form->Session().Facts().AutoLow);
  EXPECT_EQ(Form->Session().High(), Form->Session().Facts().AutoHigh);
  EXPECT_TRUE(Status().contains("(auto)")) << Status().toStdString();
}

class DragDirectionTest : public PictureTest, public testing::WithParamInterface<const char*> {};

TEST_P(DragDirectionTest, DraggingDownDarkensAndUpBrightens) {
  Load(DataFile(GetParam()));
  // A down drag must darken; the second drag starts from the darkened window and goes up twice as
  // far, ending brighter than at load, for the inverted MONOCHROME1 file as for the CT.
  const double Before = MeanGrey(Shown());
  WindowDrag({{0, 60}});
  EXPECT_LT(MeanGrey(Shown()), Before);
  WindowDrag({{0, -120}});
  EXPECT_GT(MeanGrey(Shown()), Before);
}

INSTANTIATE_TEST_SUITE_P(Photometrics, DragDirectionTest,
                         testing::Values("ct_128_16bit_explicit_le.dcm",
                                         "cr_440_mono1_dataset_only_implicit_le.dcm"));

TEST_F(PictureTest, AColourPictureTakesNoWindow) {
  Load(DataFile("us_rgb_8bit_explicit_le.dcm"));
  // copy() keeps a detached image to compare against after the drag and the key.
  const QImage Before = Shown().copy();
  const std::int32_t Low = Form->Session().Low(), High = Form->Session().High();
  // Neither a right drag nor W may change a colour picture's window or pixels.
  WindowDrag({{50, 50}});
  QTest::keyClick(Form.get(), Qt::Key_W);
  EXPECT_EQ(Form->Session().Low(), Low);
  EXPECT_EQ(Form->Session().High(), High);
  EXPECT_TRUE(Shown() == Before);
  EXPECT_TRUE(Status().contains("Colour: no window")) << Status().toStdString();
}

TEST_F(PictureTest, WTakesTheFilesWindowThroughItsRescale) {
  // Centre 40, width 400 HU with values = 2 x stored - 1024: stored 432 .. 632.
  Load(SignedCT([](ByteBuilder& B) {
    B.Explicit(0x0008, 0x0060, "CS", "CT");
    B.Explicit(0x0028, 0x1050, "DS", "40").Explicit(0x0028, 0x1051, "DS", "400 ");
    B.Explicit(0x0028, 0x1052, "DS", "-1024 ").Explicit(0x0028, 0x1053, "DS", "2 ");
  }));
  // W takes the file's own window; with rescale it arrives in stored values, while the line shows
  // it in HU and without (auto).
  QTest::keyClick(Form.get(), Qt::Key_W);
  EXPECT_EQ(Form->Session().Low(), 432);
  EXPECT_EQ(Form->Session().High(), 632);
  EXPECT_EQ(Status(), "C 40 W 400 HU  |  Zoom 100%");
}

TEST_F(PictureTest, WSaysSoWhenTheFileHasNoWindow) {
  Load(DataFile("ct_128_16bit_explicit_le.dcm"));
  const std::int32_t Low = Form->Session().Low(), High = Form->Session().High();
  // The file has no window elements, so W keeps the current window and says why on the status
  // line.
  QTest::keyClick(Form.get(), Qt::Key_W);
  EXPECT_EQ(Form->Session().Low(), Low);
  EXPECT_EQ(Form->Session().High(), High);
  EXPECT_TRUE(Status().endsWith("The file gives no window of its own")) << Status().toStdString();
}

TEST_F(PictureTest, AChosenWindowHoldsThroughTheFrames) {
  ByteBuilder B;
  // Number of frames 3, each 2 x 2 of 8 bits, so the data is 3 x 4 = 12 bytes: frame 0 spans 0 to
  // 255, frame 1 10 to 30, frame 2 50 to 100.
  B.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0028, 0x0008, "IS", "3 ");
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 12)
      .Bytes({0, 64, 128, 255, 10, 20, 30, 10, 100, 50, 100, 75});
  Load(B);
  // Frames count from 0; stepping to frame 1 gives that frame's automatic window, 10 to 30.
  Form->StepFrame(1);
  EXPECT_EQ(Form->Session().Low(), 10);  // the frame's own range
  EXPECT_EQ(Form->Session().High(), 30);
  // A window set by hand carries over the step to frame 2 in place of that frame's own range.
  Form->SetWindow(5, 105);
  Form->StepFrame(1);
  EXPECT_EQ(Form->Session().Frame(), 2);
  EXPECT_EQ(Form->Session().Low(), 5);
  EXPECT_EQ(Form->Session().High(), 105);
  // A drops the chosen window and takes frame 2's range, 50 to 100.
  QTest::keyClick(Form.get(), Qt::Key_A);
  EXPECT_EQ(Form->Session().Low(), 50);
  EXPECT_EQ(Form->Session().High(), 100);
}

// --- What the session knows of the shown picture (no window needed) -------------------------

struct TFactsCase {
  const char* Name;
  // Elements added ahead of the signed 2 x 2 CT picture that SignedCT builds.
  std::function<void(ByteBuilder&)> Attributes;
  // Whether stored values are rescaled, and the unit expected for rescaled values.
  bool Rescaled;
  std::string Unit;
  bool HasFileWindow;
  std::int32_t Low, High;  // the file's window in stored values, when it has one
};

// A bare TViewerSession with no form, since these facts need neither window nor widget.
class FactsTest : public testing::TestWithParam<TFactsCase> {};

TEST_P(FactsTest, RescaleUnitAndFileWindow) {
  TViewerSession Session;
  const TFactsCase& C = GetParam();
  ASSERT_EQ(Session.Load(SignedCT(C.Attributes).WriteFile("facts.dcm")).Outcome,
            TLoadOutcome::Loaded);
  const TPictureFacts& F = Session.Facts();
  EXPECT_EQ(F.Kind, TPictureKind::Grey);
  EXPECT_EQ(F.Rescaled, C.Rescaled);
  EXPECT_EQ(F.Unit, C.Unit);
  std::int32_t Low = 0, High = 0;
  // FileWindow returns whether the file has a window and writes it into Low and High in stored
  // values; they are not checked when it has none.
  EXPECT_EQ(Session.FileWindow(Low, High), C.HasFileWindow);
  if (!C.HasFileWindow) return;
  EXPECT_EQ(Low, C.Low);
  EXPECT_EQ(High, C.High);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FactsTest,
    testing::Values(
        TFactsCase{"NoRescaleNoWindow", [](ByteBuilder&) {}, false, "", false, 0, 0},
        TFactsCase{"WindowInStoredValues",
                   [](ByteBuilder& B) {
                     // Without rescale the window maps straight: centre 100, width 50 is 75 to
                     // 125.
                     B.Explicit(0x0028, 0x1050, "DS", "100 ").Explicit(0x0028, 0x1051, "DS", "50");
                   },
                   false, "", true, 75, 125},
        TFactsCase{"CTInterceptOnlyIsHU",
                   [](ByteBuilder& B) {
                     B.Explicit(0x0008, 0x0060, "CS", "CT");
                     B.Explicit(0x0028, 0x1050, "DS", "40").Explicit(0x0028, 0x1051, "DS", "400 ");
                     // Intercept -1024 with no slope: 40 plus or minus 200 HU is -160 to 240,
                     // stored 864 to 1264.
                     B.Explicit(0x0028, 0x1052, "DS", "-1024 ");
                   },
                   true, "HU", true, 864, 1264},
        // A fractional window widens to whole stored values.
        TFactsCase{"SlopeWidensToWholeValues",
                   [](ByteBuilder& B) {
                     // With slope 0.5, centre 10.5 width 3 is 9 to 12 OD, stored 18 to 24; the
                     // unit is the rescale type.
                     B.Explicit(0x0028, 0x1050, "DS", "10.5").Explicit(0x0028, 0x1051, "DS", "3 ");
                     B.Explicit(0x0028, 0x1053, "DS", "0.5 ");
                     B.Explicit(0x0028, 0x1054, "LO", "OD");
                   },
                   true, "OD", true, 18, 24},
        TFactsCase{"UnspecifiedTypeHasNoUnit",
                   [](ByteBuilder& B) {
                     B.Explicit(0x0008, 0x0060, "CS", "CT");
                     // Rescale type US gives no unit, though the values still count as rescaled.
                     B.Explicit(0x0028, 0x1053, "DS", "1 ").Explicit(0x0028, 0x1054, "LO", "US");
                   },
                   true, "", false, 0, 0},
        TFactsCase{"ZeroWidthIsNoWindow",
                   [](ByteBuilder& B) {
                     // A width of 0 makes no window at all.
                     B.Explicit(0x0028, 0x1050, "DS", "40").Explicit(0x0028, 0x1051, "DS", "0 ");
                   },
                   false, "", false, 0, 0},
        TFactsCase{"SeveralWindowsTheFirst",
                   [](ByteBuilder& B) {
                     // Backslash separates several windows; only the first pair, 100 and 50, is
                     // used.
                     B.Explicit(0x0028, 0x1050, "DS", "100\\300 ");
                     B.Explicit(0x0028, 0x1051, "DS", "50\\70");
                   },
                   false, "", true, 75, 125}),
    [](const testing::TestParamInfo<TFactsCase>& Info) { return std::string(Info.param.Name); });

TEST(PictureFacts, MonochromeOneIsInvertedAndColourTakesNoWindow) {
  TViewerSession Session;
  // The MONOCHROME1 sample reads as inverted; the colour file loaded into the same session
  // afterwards is not inverted and has no file window.
  ASSERT_EQ(Session.Load(DataFile("cr_440_mono1_dataset_only_implicit_le.dcm")).Outcome,
            TLoadOutcome::Loaded);
  EXPECT_TRUE(Session.Facts().Inverted);
  EXPECT_EQ(Session.Facts().Kind, TPictureKind::Grey);
  ASSERT_EQ(Session.Load(DataFile("us_rgb_8bit_explicit_le.dcm")).Outcome, TLoadOutcome::Loaded);
  EXPECT_FALSE(Session.Facts().Inverted);
  EXPECT_EQ(Session.Facts().Kind, TPictureKind::Colour);
  std::int32_t Low = 0, High = 0;
  EXPECT_FALSE(Session.FileWindow(Low, High));
}

// --- The value under the cursor and the status line ----------------------------------------

struct TValueCase {
  const char* Name;
  std::function<ByteBuilder()> File;
  QPoint Pixel;  // column, row
  QString Value;
};

class ValueTest : public PictureTest, public testing::WithParamInterface<TValueCase> {};

TEST_P(ValueTest, ShowsRowColumnStoredAndRescaledValue) {
  // File builds the case's picture afresh; Pixel gives column, then row.
  Load(GetParam().File());
  // Enlarged, so that the point is well inside the pixel.
  Form->SetZoom(8, {0, 0});
  // At zoom 8, Pixel * 8 + (4, 4) is the middle of that pixel in the picture's coordinates; only
  // the text before the first separator is the value part.
  Mouse(QEvent::MouseMove, GetParam().Pixel * 8 + QPoint(4, 4), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Status().section(QStringLiteral("  |  "), 0, 0), GetParam().Value);
  // Off the picture, the value goes.
  Mouse(QEvent::MouseMove, QPoint(-4, -4), Qt::NoButton, Qt::NoButton);
  // Off the picture the line starts with the window part, or with the colour notice for RGB.
  EXPECT_TRUE(Status().startsWith("C ") || Status().startsWith("Colour")) << Status().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ValueTest,
    testing::Values(
        TValueCase{"CTWithoutRescaleTypeInHU",
                   [] {
                     // Column 1, row 0 holds the stored -1; intercept -1024 makes it -1025, named
                     // HU because the modality is CT.
                     return SignedCT([](ByteBuilder& B) {
                       B.Explicit(0x0008, 0x0060, "CS", "CT");
                       B.Explicit(0x0028, 0x1052, "DS", "-1024 ");
                     });
                   },
                   {1, 0},
                   "Row 0, column 1: -1 = -1025 HU"},
        TValueCase{"RescaleTypeNamesTheUnit",
                   [] {
                     // Slope 4 and type OD: stored 1200 at column 1, row 1 reads 4800 OD.
                     return SignedCT([](ByteBuilder& B) {
                       B.Explicit(0x0028, 0x1052, "DS", "0 ").Explicit(0x0028, 0x1053, "DS", "4 ");
                       B.Explicit(0x0028, 0x1054, "LO", "OD");
                     });
                   },
                   {1, 1},
                   "Row 1, column 1: 1200 = 4800 OD"},
        TValueCase{"UnspecifiedUnitIsLeftOut",
                   [] {
                     // Type US leaves the unit out even for CT: -1000 - 1024 = -2024.
                     return SignedCT([](ByteBuilder& B) {
                       B.Explicit(0x0008, 0x0060, "CS", "CT");
                       B.Explicit(0x0028, 0x1052, "DS", "-1024 ");
                       B.Explicit(0x0028, 0x1054, "LO", "US");
                     });
                   },
                   {0, 0},
                   "Row 0, column 0: -1000 = -2024"},
        TValueCase{"NoRescaleStoredOnly",
                   [] {
                     // No rescale shows the stored value alone: row 1, column 0 is the third
                     // sample, 128.
                     return Picture(2, 2, 8, {0, 64, 128, 255});
                   },
                   {0, 1},
                   "Row 1, column 0: 128"},
        TValueCase{"Colour",
                   [] {
                     // Two RGB pixels of three samples each; column 1 holds 4, 5 and 6.
                     return Picture(2, 1, 8, {1, 2, 3, 4, 5, 6}, [](ByteBuilder& B) {
                       B.ExplicitUS(0x0028, 0x0002, 3).Explicit(0x0028, 0x0004, "CS", "RGB ");
                     });
                   },
                   {1, 0},
                   "Row 0, column 1: R 4, G 5, B 6"}),
    [](const testing::TestParamInfo<TValueCase>& Info) { return std::string(Info.param.Name); });

TEST_F(PictureTest, ValueIsTheShownFramesEvenAfterAFailedLoad) {
  ByteBuilder B;
  // Two frames of one row and two columns: frame 0 holds 1 and 2, frame 1 holds 33 and 44.
  B.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0028, 0x0008, "IS", "2 ");
  B.ExplicitUS(0x0028, 0x0010, 1).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({1, 2, 33, 44});
  Load(B);
  Form->StepFrame(1);
  Next = QString::fromStdString(DataFile("no_such_file.dcm"));
  Form->BitBtn1Click();  // fails: the decoder holds no file now
  // The failed load raises exactly one message box, while the shown frame stays on screen.
  ASSERT_EQ(Boxes.size(), 1u);
  Form->SetZoom(8, {0, 0});
  // At zoom 8, (12, 4) lies in column 12 / 8 = 1 of row 0, so the value read has to come from the
  // shown frame 1.
  Mouse(QEvent::MouseMove, {12, 4}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(Status().startsWith("Row 0, column 1: 44")) << Status().toStdString();
}

TEST_F(PictureTest, StatusLineLiesUnderThePagesAndTellsWindowAndZoom) {
  EXPECT_EQ(Form->StatusLine->objectName(), "StatusLine");
  // The line is fixed at (8, 498), 505 wide and 20 high.
  EXPECT_EQ(Form->StatusLine->geometry(), QRect(8, 498, 505, 20));
  // Above the load button: inside the client area whatever the window frame takes of 620.
  EXPECT_LT(Form->StatusLine->geometry().bottom(), Form->BitBtn1->geometry().top());
  // No visible direct child of the form may overlap the status line.
  for (QWidget* Child : Form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (Child == Form->StatusLine || !Child->isVisible()) continue;
    EXPECT_FALSE(Child->geometry().intersects(Form->StatusLine->geometry()))
        << Child->objectName().toStdString();
  }
  EXPECT_EQ(Status(), "");

  Load(Picture(2, 2, 8, {0, 64, 128, 254}));
  // Samples 0 to 254 give the automatic window: centre 127, width 254, marked (auto).
  EXPECT_EQ(Status(), "C 127 W 254 (auto)  |  Zoom 100%");
  Form->SetWindow(100, 200);
  // Low 100 and High 200 read as centre 150, width 100, no longer automatic.
  EXPECT_EQ(Status(), "C 150 W 100  |  Zoom 100%");
  Form->SetZoom(2, {0, 0});
  EXPECT_EQ(Status(), "C 150 W 100  |  Zoom 200%");
}

}  // namespace
