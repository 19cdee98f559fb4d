// Measuring in the window as a user does it, offscreen: the tool keys, drawing with the mouse,
// the labels in the status line, Delete and Ctrl+Delete, measurements kept with their frame,
// following turns and flips, the overlays and O, Ctrl+C and Ctrl+S, and Esc in the reading view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/ByteBuilder.h"
#include "tests/FormFixture.h"
#include "viewer/Unit1.h"

namespace {

// An 8 x 8 CT picture (Frames frames) of signed 16-bit samples 10 R + C - 20 (+ 100 per frame),
// RescaleIntercept -1024, Pixel Spacing 0.5\0.25; with Overlay an overlay whose only pixel is
// column 2 of row 3.
std::string WriteCT(const std::string& Name, int Frames = 1, bool Overlay = false) {
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  B.Explicit(0x0008, 0x0060, "CS", "CT");
  B.ExplicitUS(0x0028, 0x0002, 1).Explicit(0x0028, 0x0004, "CS", "MONOCHROME2 ");
  B.Explicit(0x0028, 0x0008, "IS", std::to_string(Frames) + " ");
  B.ExplicitUS(0x0028, 0x0010, 8).ExplicitUS(0x0028, 0x0011, 8);
  B.Explicit(0x0028, 0x0030, "DS", "0.5\\0.25");
  B.ExplicitUS(0x0028, 0x0100, 16).ExplicitUS(0x0028, 0x0101, 16);
  B.ExplicitUS(0x0028, 0x0102, 15).ExplicitUS(0x0028, 0x0103, 1);
  B.Explicit(0x0028, 0x1052, "DS", "-1024 ").Explicit(0x0028, 0x1053, "DS", "1 ");
  if (Overlay) {
    B.ExplicitUS(0x6000, 0x0010, 8).ExplicitUS(0x6000, 0x0011, 8);
    B.Explicit(0x6000, 0x0040, "CS", "G ");
    B.ExplicitHeader(0x6000, 0x0050, "SS", 4).U16(1).U16(1);
    B.ExplicitUS(0x6000, 0x0100, 1).ExplicitUS(0x6000, 0x0102, 0);
    std::vector<std::uint8_t> Bits(8, 0);
    Bits[3] = 1 << 2;  // row 3, column 2: bit 26
    B.ExplicitHeader(0x6000, 0x3000, "OW", 8).Bytes(Bits);
  }
  B.ExplicitHeader(0x7FE0, 0x0010, "OW", static_cast<std::uint32_t>(128 * Frames));
  for (int F = 0; F < Frames; ++F)
    for (int K = 0; K < 64; ++K)
      B.U16(static_cast<std::uint16_t>(10 * (K / 8) + K % 8 - 20 + 100 * F));
  return B.WriteFile(Name);
}

class MeasuringTest : public TFormFixture {
 protected:
  void Load(const std::string& Path) {
    RunLoad(Path);
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
    Key(Qt::Key_F);  // large pixels
  }
  TPictureArea* Area() const { return Form->PictureArea(); }
  void Key(int K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* Target = Form->ReadingViewOpen() ? static_cast<QWidget*>(Form->ReadingView())
                                              : static_cast<QWidget*>(Form.get());
    QTest::keyClick(Target, static_cast<Qt::Key>(K), Modifiers);
    QCoreApplication::processEvents();
  }
  // A picture point as a point of the viewport, through the area's one mapping.
  QPoint OnScreen(TPicturePoint P) const {
    const TPicturePoint S = Area()->Transform().ToScreen(P);
    return {static_cast<int>(std::lround(S.X)), static_cast<int>(std::lround(S.Y))};
  }
  void Mouse(QEvent::Type Type, TPicturePoint At, Qt::MouseButton Button,
             Qt::MouseButtons Buttons) {
    QWidget* Target = Form->Image1;
    const QPoint Local = OnScreen(At) - Target->mapTo(Area()->viewport(), QPoint(0, 0));
    QMouseEvent Event(Type, QPointF(Local), QPointF(Target->mapToGlobal(Local)), Button, Buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(Target, &Event);
    QCoreApplication::processEvents();
  }
  // A left-button drag from A to B, picture points.
  void Drag(TPicturePoint A, TPicturePoint B) {
    Mouse(QEvent::MouseButtonPress, A, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, {(A.X + B.X) / 2, (A.Y + B.Y) / 2}, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, B, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, B, Qt::LeftButton, Qt::NoButton);
  }
  const std::vector<TMeasurement>& Shown() const { return Area()->MeasureEditor().Measurements(); }
  QString Status() const { return Area()->StatusLine()->text(); }
  // The colour of the picture as shown at picture point P.
  QRgb ShownAt(TPicturePoint P) {
    const QImage Image = Area()->ShownImage();
    QRect Part = Area()->viewport()->rect();
    if (!Area()->TextShown()) {
      const QPoint A = OnScreen({0, 0}), B = OnScreen({8, 8});
      Part = Part.intersected(QRect(A, B).normalized());
    }
    return Image.pixel(OnScreen(P) - Part.topLeft());
  }
  // A measurement's colour (green, or orange selected) rather than the picture's grey.
  static bool Marked(QRgb C) {
    return std::abs(qRed(C) - qBlue(C)) > 60 || std::abs(qGreen(C) - qBlue(C)) > 60;
  }
};

}  // namespace

TEST_F(MeasuringTest, ToolKeysDrawWithTheMouseAndDeleteRemoves) {
  Load(WriteCT("ct.dcm"));
  Key(Qt::Key_L);
  EXPECT_EQ(Area()->Tool(), TMeasureTool::Length);
  EXPECT_TRUE(Status().contains(QStringLiteral("Length tool: mm"))) << Status().toStdString();
  // Four columns of 0.25 mm and three rows of 0.5 mm: 1.8 mm.
  Drag({1, 1}, {5, 4});
  ASSERT_EQ(Shown().size(), 1u);
  TCalibration Spacing;
  Spacing.Source = TSpacingSource::PixelSpacing;
  Spacing.RowSpacing = 0.5;
  Spacing.ColumnSpacing = 0.25;
  EXPECT_NEAR(Distance(Shown()[0].Points[0], Shown()[0].Points[1], Spacing), std::sqrt(1.0 + 2.25),
              0.05);
  EXPECT_TRUE(Status().contains(QStringLiteral("1.8 mm"))) << Status().toStdString();

  // The ellipse in the whole picture: every centre within 4 pixels of the middle.
  Key(Qt::Key_E);
  Drag({0, 0}, {8, 8});
  ASSERT_EQ(Shown().size(), 2u);
  std::int64_t Count = 0;
  double Sum = 0;
  for (int R = 0; R < 8; ++R)
    for (int C = 0; C < 8; ++C)
      if ((C + 0.5 - 4) * (C + 0.5 - 4) + (R + 0.5 - 4) * (R + 0.5 - 4) <= 16.0001) {
        ++Count;
        Sum += 10 * R + C - 20 - 1024;
      }
  const TMeasurement& E = Shown()[1];
  ASSERT_TRUE(E.StatsValid);
  EXPECT_EQ(E.Stats.Count, Count);
  EXPECT_NEAR(E.Stats.Mean, Sum / Count, 0.05);
  EXPECT_TRUE(Status().contains(QStringLiteral(" HU"))) << Status().toStdString();
  EXPECT_TRUE(Status().contains(QStringLiteral("mm\u00B2"))) << Status().toStdString();

  Key(Qt::Key_Delete);  // the selected one: the ellipse
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].Kind, TMeasureKind::Length);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(Shown().empty());

  // Esc puts the tool away: a drag pans again and draws nothing.
  Key(Qt::Key_Escape);
  EXPECT_EQ(Area()->Tool(), TMeasureTool::None);
  Drag({1, 1}, {5, 4});
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(MeasuringTest, MeasurementsStayWithTheirFrame) {
  Load(WriteCT("frames.dcm", 3));
  Key(Qt::Key_X);
  Drag({1, 1}, {4, 3});
  ASSERT_EQ(Shown().size(), 1u);
  const double Frame0Mean = Shown()[0].Stats.Mean;
  Key(Qt::Key_PageDown);
  EXPECT_TRUE(Shown().empty());
  Drag({1, 1}, {4, 3});
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_DOUBLE_EQ(Shown()[0].Stats.Mean, Frame0Mean + 100);  // the frame's own values
  Key(Qt::Key_PageUp);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_DOUBLE_EQ(Shown()[0].Stats.Mean, Frame0Mean);
  EXPECT_EQ(Area()->MeasurementStore().ImageCount(), 2u);
}

TEST_F(MeasuringTest, MeasurementsFollowTurnsAndFlips) {
  Load(WriteCT("turn.dcm"));
  Key(Qt::Key_L);
  Drag({1.5, 2.5}, {6.5, 2.5});  // across the picture
  Key(Qt::Key_Escape);
  ASSERT_EQ(Shown().size(), 1u);
  const TPicturePoint Middle{4, 2.5};
  EXPECT_TRUE(Marked(ShownAt(Middle)));
  Key(Qt::Key_R);  // a quarter clockwise: the line runs down the screen
  EXPECT_EQ(OnScreen({1.5, 2.5}).x(), OnScreen({6.5, 2.5}).x());
  EXPECT_TRUE(Marked(ShownAt(Middle)));
  Key(Qt::Key_H);
  EXPECT_TRUE(Marked(ShownAt(Middle)));
  // The measurement itself is where it was drawn on the picture.
  EXPECT_NEAR(Shown()[0].Points[0].X, 1.5, 0.05);
  EXPECT_NEAR(Shown()[0].Points[1].X, 6.5, 0.05);
  EXPECT_NEAR(Shown()[0].Points[1].Y, 2.5, 0.05);
  // Away from the line the picture is grey.
  EXPECT_FALSE(Marked(ShownAt({4, 5.5})));
}

TEST_F(MeasuringTest, OverlaysAreDrawnOverThePictureAndOToggles) {
  Load(WriteCT("overlay.dcm", 1, true));
  EXPECT_EQ(Area()->OverlayCount(), 1);
  EXPECT_EQ(ShownAt({2.5, 3.5}), qRgb(255, 255, 0));
  EXPECT_NE(ShownAt({3.5, 3.5}), qRgb(255, 255, 0));
  Key(Qt::Key_R);
  EXPECT_EQ(ShownAt({2.5, 3.5}), qRgb(255, 255, 0));
  Key(Qt::Key_O);
  EXPECT_FALSE(Area()->OverlaysShown());
  EXPECT_NE(ShownAt({2.5, 3.5}), qRgb(255, 255, 0));
  EXPECT_TRUE(Status().contains(QStringLiteral("1 overlay hidden"))) << Status().toStdString();
  Key(Qt::Key_O);
  EXPECT_EQ(ShownAt({2.5, 3.5}), qRgb(255, 255, 0));
}

TEST_F(MeasuringTest, CopyAndSaveThePictureAsShown) {
  Load(WriteCT("copy.dcm", 1, true));
  Key(Qt::Key_X);
  Drag({1, 1}, {4, 3});
  const QImage Shown = Area()->ShownImage();
  ASSERT_FALSE(Shown.isNull());
  QApplication::clipboard()->clear();
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->image().size(), Shown.size());

  const QString Saved = QString::fromStdString((TFixtureFolders::Current() / "shown").string());
  Form->ChooseSaveFile = [&Saved] { return Saved; };
  Key(Qt::Key_S, Qt::ControlModifier);
  const QImage Read(Saved + QStringLiteral(".png"));  // the extension added
  ASSERT_FALSE(Read.isNull());
  EXPECT_EQ(Read.convertToFormat(QImage::Format_RGB32),
            Shown.convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(Boxes.empty());
  Form->ChooseSaveFile = [] { return QStringLiteral("/nonexistent-folder/shown.png"); };
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Cannot write"))) << Boxes[0].toStdString();
}

TEST_F(MeasuringTest, EscInTheReadingViewEndsTheToolFirst) {
  Load(WriteCT("reading.dcm"));
  Form->OpenReadingView();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form->ReadingView()));
  ASSERT_TRUE(Form->ReadingViewOpen());
  Key(Qt::Key_E);
  Drag({1, 1}, {6, 6});
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_TRUE(Status().contains(QStringLiteral("Ellipse tool: mm"))) << Status().toStdString();
  Key(Qt::Key_Escape);
  EXPECT_TRUE(Form->ReadingViewOpen());
  EXPECT_EQ(Area()->Tool(), TMeasureTool::None);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Form->ReadingViewOpen());
  // Back in Form1's page, the measurement is still on its image.
  EXPECT_EQ(Shown().size(), 1u);
}
