// Reading a study in the window: the window kept across a series in modality units, the CT
// presets and the file's own windows in turn, no window for a file without a picture, the
// reading view with the text on the picture, turning, flipping and inverting, and cine. Driven
// through keys, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/ByteBuilder.h"
#include "tests/FormFixture.h"
#include "tests/PortableMap.h"
#include "viewer/Unit1.h"

namespace {

std::string DataFile(const std::string& Name) { return std::string(DICOM_TEST_DATA) + "/" + Name; }

// A CT slice of one series: Size x Size unsigned 16-bit values from 0 to 3000, its own rescale
// intercept and instance number, and the patient's orientation.
ByteBuilder CTSlice(const std::string& SeriesUID, int Instance, int Intercept, int Size = 2) {
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  B.Explicit(0x0008, 0x0060, "CS", "CT");
  B.Explicit(0x0010, 0x0010, "PN", "Doe^Jane");
  B.Explicit(0x0020, 0x000E, "UI", SeriesUID + (SeriesUID.size() % 2 ? std::string(1, '\0') : ""));
  B.Explicit(0x0020, 0x0011, "IS", "3 ");
  std::string Number = std::to_string(Instance);
  if (Number.size() % 2) Number += " ";
  B.Explicit(0x0020, 0x0013, "IS", Number);
  B.Explicit(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0 ");
  std::string Slope = "1 ", Offset = std::to_string(Intercept);
  if (Offset.size() % 2) Offset += " ";
  B.Explicit(0x0028, 0x1052, "DS", Offset).Explicit(0x0028, 0x1053, "DS", Slope);
  const auto Side = static_cast<std::uint16_t>(Size);
  B.ExplicitUS(0x0028, 0x0010, Side).ExplicitUS(0x0028, 0x0011, Side);
  B.ExplicitUS(0x0028, 0x0100, 16).ExplicitUS(0x0028, 0x0101, 16).ExplicitUS(0x0028, 0x0102, 15);
  B.ExplicitUS(0x0028, 0x0103, 0);
  B.ExplicitHeader(0x7FE0, 0x0010, "OW", static_cast<std::uint32_t>(2 * Size * Size));
  for (int K = 0; K < Size * Size; ++K)
    B.U16(static_cast<std::uint32_t>(K * 3000 / (Size * Size - 1)));
  return B;
}

class ReadingTest : public TFormFixture {
 protected:
  void TearDown() override { EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString(); }

  void Load(const std::string& Path) { RunLoad(Path); }
  void WaitForOrder() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Scanning() && Form->SeriesOrdered(); }, 10000));
    QCoreApplication::processEvents();
  }
  // A key to the window that is active (Form1 or the reading view).
  void Key(int K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* Target = Form->ReadingViewOpen() ? static_cast<QWidget*>(Form->ReadingView())
                                              : static_cast<QWidget*>(Form.get());
    QTest::keyClick(Target, static_cast<Qt::Key>(K), Modifiers);
    QCoreApplication::processEvents();
  }
  QString Status() const { return Form->PictureArea()->StatusLine()->text(); }
  // The shown picture's grey bytes, one a pixel.
  std::vector<std::uint8_t> ShownGrey() const {
    const QImage Image = Form->Image1->pixmap().toImage();
    std::vector<std::uint8_t> Grey;
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        Grey.push_back(static_cast<std::uint8_t>(qRed(Image.pixel(X, Y))));
    return Grey;
  }
  static std::filesystem::path Folder() { return TFixtureFolders::Current(); }
};

}  // namespace

// Twenty slices of one series, each rescaled its own way: a preset chosen on slice 1, the zoom
// and the pan are in force on slice 20, in HU; a file the user opens starts afresh.
TEST_F(ReadingTest, AWindowChosenOnSlice1IsStillInForceOnSlice20) {
  std::vector<std::string> Paths;
  for (int K = 1; K <= 20; ++K) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "s%02d.dcm", K);
    Paths.push_back(CTSlice("1.2.3.4", K, -1024 + 8 * (K % 5), 256).WriteFile(Name));
  }
  Load(Paths[0]);
  WaitForOrder();
  ASSERT_EQ(Form->SeriesFiles().size(), 20u);
  EXPECT_TRUE(Status().startsWith("C ") && Status().contains("(auto)")) << Status().toStdString();
  Key(Qt::Key_2);  // brain: C 40 W 80 HU
  EXPECT_EQ(Status(), "C 40 W 80 HU  |  brain  |  Zoom 100%");
  Form->SetZoom(4, {0, 0});
  Form->ScrollBox1->horizontalScrollBar()->setValue(3);
  for (int K = 1; K < 20; ++K) {
    Form->StepFile(1);
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(Form->SeriesIndex(), 19);
  EXPECT_EQ(Status(), "C 40 W 80 HU  |  brain  |  Zoom 400%");
  // Slice 20's intercept is -1024: 0 .. 80 HU are stored 1024 .. 1104.
  EXPECT_EQ(Form->Session().Low(), 1024);
  EXPECT_EQ(Form->Session().High(), 1104);
  EXPECT_EQ(Form->ScrollBox1->horizontalScrollBar()->value(), 3);
  // Slice 19's is -992: the same HU lie 32 lower in stored values.
  Form->StepFile(-1);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->Session().Low(), 992);
  EXPECT_EQ(Form->Session().High(), 1072);
  // A window dragged or keyed by hand is kept alike; A goes back to each file's own range.
  Form->SetWindow(1000, 1100);  // slice 19: C 58 W 100 HU
  Form->StepFile(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form->Session().Low(), 1032);
  EXPECT_EQ(Form->Session().High(), 1132);
  Key(Qt::Key_A);
  Form->StepFile(-1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Status().contains("(auto)")) << Status().toStdString();
  // Opened by the user: automatic window, 1:1.
  Key(Qt::Key_5);
  Load(Paths[4]);
  EXPECT_TRUE(Status().contains("(auto)")) << Status().toStdString();
  EXPECT_EQ(Form->Zoom(), 1);
}

TEST_F(ReadingTest, AnotherSeriesStartsAfresh) {
  const std::string A = CTSlice("1.2.3.4", 1, -1024).WriteFile("a.dcm");
  const std::string B = CTSlice("1.2.3.5", 2, -1024).WriteFile("b.dcm");
  Form->OpenFiles({QString::fromStdString(A), QString::fromStdString(B)});
  WaitForOrder();
  Key(Qt::Key_9);  // bone
  Form->SetZoom(2, {0, 0});
  EXPECT_TRUE(Status().startsWith("C 400 W 1800 HU  |  bone")) << Status().toStdString();
  Form->StepFile(1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Status().contains("(auto)")) << Status().toStdString();
  EXPECT_EQ(Form->Zoom(), 1);
}

// CT: the presets of the keys. Other pictures: the file's own windows by place.
TEST_F(ReadingTest, NumberKeysChoosePresetsOrTheFilesOwnWindows) {
  Load(CTSlice("1.2.3.4", 1, -1024).WriteFile("ct.dcm"));
  const struct {
    int Key;
    const char* Status;
  } Presets[] = {
      {Qt::Key_2, "C 40 W 80 HU  |  brain"},        {Qt::Key_3, "C 75 W 200 HU  |  subdural"},
      {Qt::Key_4, "C 40 W 40 HU  |  stroke"},       {Qt::Key_5, "C -600 W 1500 HU  |  lung"},
      {Qt::Key_6, "C 50 W 350 HU  |  mediastinum"}, {Qt::Key_7, "C 50 W 400 HU  |  abdomen"},
      {Qt::Key_8, "C 30 W 150 HU  |  liver"},       {Qt::Key_9, "C 400 W 1800 HU  |  bone"},
  };
  for (const auto& P : Presets) {
    Key(P.Key);
    EXPECT_TRUE(Status().startsWith(P.Status)) << Status().toStdString();
  }
  // An MR with two windows of its own.
  ByteBuilder MR;
  MR.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0008, 0x0060, "CS", "MR");
  MR.Explicit(0x0028, 0x1050, "DS", "100\\20 ").Explicit(0x0028, 0x1051, "DS", "50\\10 ");
  MR.Explicit(0x0028, 0x1055, "LO", "A\\B ");
  MR.ExplicitUS(0x0028, 0x0010, 1).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
  MR.ExplicitHeader(0x7FE0, 0x0010, "OB", 2).Bytes({0, 200});
  Load(MR.WriteFile("mr.dcm"));
  Key(Qt::Key_3);
  EXPECT_EQ(Status(), "C 20 W 10  |  File window 2 of 2: B  |  Zoom 100%");
  Key(Qt::Key_2);
  EXPECT_EQ(Status(), "C 100 W 50  |  File window 1 of 2: A  |  Zoom 100%");
  Key(Qt::Key_9);
  EXPECT_TRUE(Status().endsWith("The file gives 2 windows of its own")) << Status().toStdString();
}

// W takes the file's own windows in turn: each pair with its function and explanation, then its
// VOI LUTs, each drawn as DCMTK draws it (tests/data/voi).
TEST_F(ReadingTest, WTakesTheFilesOwnWindowsAndTablesInTurn) {
  auto Peer = [](const std::string& Name) { return ReadMap(DataFile("voi/" + Name)).Bytes; };
  Load(DataFile("voi/ct_window_sigmoid.dcm"));
  Key(Qt::Key_W);
  EXPECT_EQ(Status(), "C 40 W 400 HU SIGMOID  |  File window 1 of 2: SIGMOID BRAIN  |  Zoom 100%");
  EXPECT_EQ(ShownGrey(), Peer("ct_window_sigmoid.1.pgm"));
  Key(Qt::Key_W);
  EXPECT_EQ(Status(),
            "C -600 W 1500 HU SIGMOID  |  File window 2 of 2: SIGMOID LUNG  |  Zoom 100%");
  EXPECT_EQ(ShownGrey(), Peer("ct_window_sigmoid.2.pgm"));
  Key(Qt::Key_W);  // around to the first
  EXPECT_EQ(ShownGrey(), Peer("ct_window_sigmoid.1.pgm"));

  Load(DataFile("voi/ct_voi_lut.dcm"));
  Key(Qt::Key_W);
  EXPECT_EQ(Status(), "VOI LUT  |  File window 1 of 2: VOI LUT GAMMA  |  Zoom 100%");
  EXPECT_EQ(ShownGrey(), Peer("ct_voi_lut.1.pgm"));
  Key(Qt::Key_W);
  EXPECT_EQ(ShownGrey(), Peer("ct_voi_lut.2.pgm"));
  // A drag from there is a window of stored values again.
  Form->SetWindow(100, 200);
  EXPECT_EQ(Form->Session().Rendering(), nullptr);
  EXPECT_TRUE(Status().startsWith("C -874 W 100 HU  |  Zoom")) << Status().toStdString();

  Load(DataFile("voi/ct_monochrome2_inverse.dcm"));  // Presentation LUT Shape INVERSE
  Key(Qt::Key_W);
  EXPECT_EQ(ShownGrey(), Peer("ct_monochrome2_inverse.1.pgm"));
  Load(DataFile("voi/ot_modality_lut.dcm"));
  Key(Qt::Key_W);
  EXPECT_EQ(ShownGrey(), Peer("ot_modality_lut.1.pgm"));
  // The frames of a file keep the rendering chosen.
  EXPECT_NE(Form->Session().Rendering(), nullptr);
}

TEST_F(ReadingTest, AFileWithoutAPictureShowsNoWindow) {
  Load(DataFile("sr_empty_numeric_values_explicit_le.dcm"));
  EXPECT_EQ(Status(), "Zoom 100%");
  Key(Qt::Key_W);
  EXPECT_EQ(Status(), "Zoom 100%  |  The file gives no window of its own");
}

// The reading view holds the very picture area, fitted and centred, with the text on the
// picture; Esc gives it back to the page as it was.
TEST_F(ReadingTest, TheReadingViewShowsThePictureWithItsTextAndGivesItBack) {
  Load(DataFile("ct_128_16bit_explicit_le.dcm"));
  const QRect Page = Form->ScrollBox1->geometry();
  const QString FormStatus = Form->StatusLine->text();
  Key(Qt::Key_F11);
  ASSERT_TRUE(Form->ReadingViewOpen());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->ReadingView()));
  QCoreApplication::processEvents();
  TPictureArea* Area = Form->PictureArea();
  EXPECT_EQ(Area->window(), Form->ReadingView());
  EXPECT_TRUE(Area->Fitted());
  EXPECT_GT(Form->Zoom(), 2);  // 128 x 128 in a window of hundreds of pixels
  EXPECT_TRUE(Area->TextShown());
  const TPictureOverlay* Text = Area->Overlay();
  ASSERT_TRUE(Text->isVisible());
  EXPECT_EQ(Text->Corners()[0].value(0), "CompressedSamples CT1");  // the name, carets as blanks
  EXPECT_EQ(Text->Corners()[1].value(1), "2004-01-19");
  EXPECT_TRUE(Text->Corners()[2].join("|").contains("Loc -77.2 mm  Thk 5 mm"))
      << Text->Corners()[2].join("|").toStdString();
  EXPECT_TRUE(Text->Corners()[3].value(0).startsWith("C 135.5 W 2063 HU (auto)"));
  EXPECT_EQ(Text->Letters(), (std::array<QString, 4>{"R", "L", "A", "P"}));
  // The picture keys work there: turned, the letters follow.
  Key(Qt::Key_R);
  EXPECT_EQ(Text->Letters(), (std::array<QString, 4>{"P", "A", "R", "L"}));
  Key(Qt::Key_T);
  EXPECT_FALSE(Text->isVisible());
  Key(Qt::Key_T);
  Key(Qt::Key_F11);
  EXPECT_TRUE(Form->ReadingView()->windowState() & Qt::WindowFullScreen);
  Key(Qt::Key_F11);
  EXPECT_FALSE(Form->ReadingView()->windowState() & Qt::WindowFullScreen);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Form->ReadingViewOpen());
  EXPECT_EQ(Area->parentWidget(), Form->TabSheet1);
  EXPECT_EQ(Form->ScrollBox1->geometry(), Page);
  EXPECT_FALSE(Area->TextShown());
  EXPECT_EQ(Form->Zoom(), 1);
  Key(Qt::Key_R);
  Key(Qt::Key_R);
  Key(Qt::Key_R);  // four quarter turns in all: as stored again
  EXPECT_EQ(Form->StatusLine->text(), FormStatus);
  // Enter on the focused picture and a double click open it too.
  Form->ScrollBox1->setFocus();
  QTest::keyClick(Form->ScrollBox1, Qt::Key_Return);
  EXPECT_TRUE(Form->ReadingViewOpen());
  Key(Qt::Key_Escape);
  QTest::mouseDClick(Form->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(Form->ReadingViewOpen());
  Form->CloseReadingView();
}

// Turned, flipped and inverted as seen; the pixel under the cursor follows through the one
// mapping.
TEST_F(ReadingTest, TurnFlipAndInvert) {
  ByteBuilder B;  // 3 x 2: 0 10 20 / 30 40 50
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 3).ExplicitUS(0x0028, 0x0100, 8);
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 6).Bytes({0, 10, 20, 30, 40, 50});
  Load(B.WriteFile("six.dcm"));
  Form->SetWindow(0, 255);
  Form->SetZoom(10, {0, 0});
  auto PixelAtShown = [&](int X, int Y) {  // the picture pixel shown at (X, Y) of the view
    const QPoint At =
        Form->PictureAt(Form->Image1->mapTo(Form->ScrollBox1->viewport(), QPoint(X, Y)));
    return std::make_pair(At.x(), At.y());
  };
  EXPECT_EQ(Form->Image1->size(), QSize(30, 20));
  EXPECT_EQ(PixelAtShown(1, 1), std::make_pair(0, 0));
  Key(Qt::Key_R);  // clockwise: the first column is now the top row, right to left
  EXPECT_EQ(Form->Image1->size(), QSize(20, 30));
  EXPECT_EQ(PixelAtShown(18, 1), std::make_pair(0, 0));
  EXPECT_EQ(PixelAtShown(1, 28), std::make_pair(2, 1));
  QImage Shown = Form->Image1->grab().toImage();
  EXPECT_EQ(qGray(Shown.pixel(18, 1)), 0);
  EXPECT_EQ(qGray(Shown.pixel(1, 28)), 50);
  Key(Qt::Key_R, Qt::ShiftModifier);
  Key(Qt::Key_H);
  EXPECT_EQ(PixelAtShown(28, 1), std::make_pair(0, 0));
  Key(Qt::Key_H);
  Key(Qt::Key_V);
  EXPECT_EQ(PixelAtShown(1, 18), std::make_pair(0, 0));
  Key(Qt::Key_V);
  Key(Qt::Key_I);
  Shown = Form->Image1->grab().toImage();
  EXPECT_EQ(qGray(Shown.pixel(1, 1)), 255);
  EXPECT_EQ(qGray(Shown.pixel(28, 18)), 205);
  EXPECT_TRUE(Status().contains("Inverted"));
}

// Space plays the frames at the file's rate, looping; [ and ] step the rate; Space again pauses
// on the frame shown, which the frame bar and the session then show.
TEST_F(ReadingTest, SpacePlaysTheFramesAndPausesOnTheOneShown) {
  Load(DataFile("mr_64_10frames_explicit_le.dcm"));
  // The picture clicked has the focus (on the load button, Space would click it).
  QTest::mouseClick(Form->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(QApplication::focusWidget(), Form->ScrollBox1);
  Key(Qt::Key_Space);
  ASSERT_TRUE(Form->Cine().Playing());
  EXPECT_TRUE(Status().endsWith("Cine 15/s")) << Status().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Cine().FramesShown() >= 12; }, 10000));
  Key(Qt::Key_BracketRight);
  EXPECT_TRUE(Status().endsWith("Cine 20/s")) << Status().toStdString();
  Key(Qt::Key_BracketLeft);
  Key(Qt::Key_BracketLeft);
  EXPECT_TRUE(Status().endsWith("Cine 12/s")) << Status().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Cine().FramesShown() >= 3; }, 10000));
  Key(Qt::Key_Space);
  EXPECT_FALSE(Form->Cine().Playing());
  EXPECT_EQ(Form->Session().Frame(), Form->Cine().Shown());
  EXPECT_EQ(Form->FrameLab->text(), QStringLiteral("Frame %1 / 10").arg(Form->Cine().Shown() + 1));
  EXPECT_TRUE(Status().endsWith("Cine 12/s (paused)")) << Status().toStdString();
  // A user's step ends playing.
  Key(Qt::Key_Space);
  Key(Qt::Key_PageDown);
  EXPECT_FALSE(Form->Cine().Playing());
}

// The files of a series play when the file has one frame.
TEST_F(ReadingTest, SpacePlaysTheFilesOfASeries) {
  for (const char* Name : {"s1.dcm", "s2.dcm", "s3.dcm", "s4.dcm"})
    CTSlice("1.2.3.4", Name[1] - '0', -1024).WriteFile(Name);
  Load((Folder() / "s1.dcm").string());
  WaitForOrder();
  Form->ScrollBox1->setFocus();
  Key(Qt::Key_Space);
  ASSERT_TRUE(Form->Cine().Playing());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Cine().FramesShown() >= 6; }, 10000));
  Key(Qt::Key_Space);
  EXPECT_FALSE(Form->Cine().Playing());
  EXPECT_EQ(Form->SeriesIndex(), Form->Cine().Shown());
}

// Space and Enter on the focused load button still click it.
TEST_F(ReadingTest, SpaceAndEnterOnTheLoadButtonClickIt) {
  Load(DataFile("mr_64_10frames_explicit_le.dcm"));
  int Asked = 0;
  Form->ChooseFile = [&Asked] {
    ++Asked;
    return QString();
  };
  Form->BitBtn1->setFocus();
  QTest::keyClick(Form->BitBtn1, Qt::Key_Space);
  EXPECT_EQ(Asked, 1);
  EXPECT_FALSE(Form->Cine().Playing());
  QTest::keyClick(Form->BitBtn1, Qt::Key_Return);
  EXPECT_EQ(Asked, 2);
  EXPECT_FALSE(Form->ReadingViewOpen());
}
