// The viewer window driven as a user drives it: the load button is clicked, the file dialog
// and the message boxes are answered through the window's hooks, and what the window then
// shows is read back from its controls. Runs with Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ByteBuilder.h"
#include "viewer/CommandLine.h"
#include "viewer/Unit1.h"
#include "viewer/ViewerText.h"

// Lives in the global namespace, as QString does, so googletest finds it by argument-dependent
// lookup whenever a failed check prints a QString; the text is written as UTF-8 between quotes
// instead of as raw object bytes.
void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

using TMessageKind = TForm1::TMessageKind;

// The test program is viewer_tests, so every box carries this title.
const QString Title = QStringLiteral("viewer_tests");

// Joins the DICOM_TEST_DATA folder, fixed at build time, to Name with a slash; nothing checks that
// the file exists, so a missing sample shows up later as the load's own open error box.
std::string DataFile(const std::string& Name) { return std::string(DICOM_TEST_DATA) + "/" + Name; }

// The labels in the order of the window's column layout, the web address included.
QLabel* TForm1::*const AllLabels[] = {
    &TForm1::url,
    &TForm1::Label1,
    &TForm1::Label2,
    &TForm1::sdate,
    &TForm1::stime,
    &TForm1::iname,
    &TForm1::NumberOfSlicesLab,
    &TForm1::ImageNumberLab,
    &TForm1::SeriesNumberLab,
    &TForm1::SeriesStudyLab,
    &TForm1::NumberOfFramesLab,
    &TForm1::ImageIndexLab,
    &TForm1::ImagePositionLab,
    &TForm1::CardiacNumberOfImagesLab,
    &TForm1::SpacingBetweenSlicesLab,
    &TForm1::SliceLocationLab,
    &TForm1::NumberOfTimeSlicesLab,
    &TForm1::SliceThicknessLab,
    &TForm1::ReferenceImageNumberLab,
};

// A Part 10 file in explicit VR little endian: the meta group, then what Attributes writes,
// then a 2 x 2 picture of 8-bit samples 0, 64 over 128, 255.
ByteBuilder ImageFile(const std::function<void(ByteBuilder&)>& Attributes = {}) {
  // Built fresh on every call, so each test gets its own bytes, and the default empty Attributes
  // adds nothing.
  ByteBuilder B;
  // The preamble comes first, then the meta group naming explicit VR little endian, the transfer
  // syntax every element below is written in.
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  // Whatever Attributes writes lands between the meta group and the picture elements, so the same
  // 2 x 2 picture follows any attributes a test adds.
  if (Attributes) Attributes(B);
  // Rows 2, columns 2 and 8 bits allocated, each as a US value; together they say the pixel data
  // holds 2 x 2 x 1 = 4 bytes.
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
  // The OB length 4 matches the four sample bytes that follow, so the file ends exactly at the
  // last sample.
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({0, 64, 128, 255});
  return B;
}

// The first line of every ImageFile: (0002,0000) UL holding the meta group's length 28.
const QString ImageFileFirstLine = QString::fromUtf8("(2,0)UL4\u00B7\u00B7\u00B7\u00B7");

// Everything the window shows that a load may change.
struct TWindowState {
  // Kept in AllLabels order, so entry i of any two captures belongs to the same label.
  std::vector<QString> LabelTexts;
  std::vector<QRect> LabelGeometries;
  // The picture control's place and size, which a load sets to the picture's size.
  QRect ImageGeometry;
  QImage Picture;
  // One string per grid row, the five empty rows after the elements included, so a change in the
  // row count also shows here.
  std::vector<QString> Lines;
  // Index of the current tab of PageControl1: 0 is the picture page, 1 the element list.
  int Page = 0;
  bool FrameBarVisible = false;
  QString FrameText;
};

// Reads the window's controls and changes none of them, so it can be called from inside a message
// box hook while a load is still on the stack.
TWindowState Capture(const TForm1& Form) {
  TWindowState S;
  // The labels are read through the member pointers of AllLabels, so a label added there is
  // captured and compared everywhere at once.
  for (auto Member : AllLabels) {
    S.LabelTexts.push_back((Form.*Member)->text());
    S.LabelGeometries.push_back((Form.*Member)->geometry());
  }
  S.ImageGeometry = Form.Image1->geometry();
  // A copy of its own: the picture on screen reads the bitmap it was drawn into.
  S.Picture = Form.Image1->pixmap().toImage().copy();
  // Row 0 is read from the model although the table hides it behind the fixed row.
  for (int Row = 0; Row < Form.StringGrid1->rowCount(); ++Row)
    S.Lines.push_back(Form.StringGrid1->CellText(Row, 0));
  S.Page = Form.PageControl1->currentIndex();
  S.FrameBarVisible = Form.FrameBar->isVisible();
  S.FrameText = Form.FrameLab->text();
  return S;
}

// Each field gets its own check, so a failure reports every part of the window that changed rather
// than stopping at the first.
void ExpectSameWindow(const TWindowState& Before, const TWindowState& After) {
  EXPECT_EQ(Before.LabelTexts, After.LabelTexts);
  EXPECT_EQ(Before.LabelGeometries, After.LabelGeometries);
  EXPECT_EQ(Before.ImageGeometry, After.ImageGeometry);
  // QImage equality compares the pictures' contents; it sits inside EXPECT_TRUE so a failure does
  // not try to print the images.
  EXPECT_TRUE(Before.Picture == After.Picture);
  EXPECT_EQ(Before.Lines, After.Lines);
  EXPECT_EQ(Before.Page, After.Page);
  EXPECT_EQ(Before.FrameBarVisible, After.FrameBarVisible);
  EXPECT_EQ(Before.FrameText, After.FrameText);
}

// Pixels dark enough to be text rather than a frame or a background.
int InkPixels(const QImage& Image) {
  // Counts pixels whose qGray value is under 80; qGray weighs red, green and blue 11:16:5 over 32,
  // so black text at 0 counts while white, or mid grey at 128, does not.
  int Count = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (qGray(Image.pixel(X, Y)) < 80) ++Count;
  return Count;
}

// Each test builds its own TForm1 in SetUp and destroys it with the fixture, so no window state
// carries from one test into the next.
class ViewerTest : public testing::Test {
 protected:
  // One box as the window asked for it: its kind, title and text, recorded in the order they came.
  struct TBox {
    TMessageKind Kind;
    QString Title, Text;
  };

  // Both hooks are in place before show(), so no real file dialog or modal box can block a test
  // run.
  void SetUp() override {
    Form = std::make_unique<TForm1>();
    // Counts every dialog and answers with Answer; an empty answer is how a test cancels, and the
    // count tells a cancelled dialog from one never asked for.
    Form->ChooseFile = [this] {
      ++DialogsShown;
      return Answer;
    };
    // Records the box instead of showing it, so the load returns at once and the test reads the
    // box afterwards from Boxes.
    Form->ShowMessageBox = [this](TMessageKind Kind, const QString& T, const QString& Text) {
      Boxes.push_back({Kind, T, Text});
    };
    // Shown and its pending events handled, so geometry and focus have their settled values when a
    // test first reads them.
    Form->show();
    QCoreApplication::processEvents();
  }

  // Clicks the load button with the dialog answering Path (empty: cancel).
  void Load(const std::string& Path) {
    // Answer is set before the click because the click runs the load command, which asks
    // ChooseFile for the path.
    Answer = QString::fromStdString(Path);
    // A real left click on the load button, so the load goes through the same signal path a user's
    // click takes.
    QTest::mouseClick(Form->BitBtn1, Qt::LeftButton);
    // Lets anything the load queued, such as repaints or layout changes, run before the test reads
    // the window.
    QCoreApplication::processEvents();
  }
  // WriteFile stores the built bytes under Name and returns their path, which is then loaded
  // through the dialog answer like any other file.
  void Load(const ByteBuilder& File, const std::string& Name) { Load(File.WriteFile(Name)); }

  // Reads one label's text through a member pointer, so tables of expected texts can list members
  // instead of widgets.
  QString Text(QLabel* TForm1::*Member) const { return (Form.get()->*Member)->text(); }

  // Owned by the fixture; unique_ptr deletes the window, and with it its child controls, when the
  // test ends.
  std::unique_ptr<TForm1> Form;
  // The path the next file dialog returns; empty means the dialog is cancelled.
  QString Answer;
  // Counts ChooseFile calls over the whole test; it is never reset between loads.
  int DialogsShown = 0;
  // Every box the window asked for, in order; tests check its size to prove that no extra box
  // appeared.
  std::vector<TBox> Boxes;
};

// Checks the window as it opens before any load: its outer frame, each label's place, caption,
// size and font, the load button, the two pages and the empty list.
TEST_F(ViewerTest, StartsWithTheDesignedLayout) {
  EXPECT_EQ(Form->objectName(), "Form1");
  EXPECT_EQ(Form->windowTitle(), "Form1");
  EXPECT_EQ(Form->frameGeometry(), QRect(192, 107, 846, 620));  // outer size, frame included

  // One designed label: the member, the object name it must carry, its top-left corner and its
  // caption before any load.
  struct TPlace {
    QLabel* TForm1::*Member;
    const char* Name;
    int Left, Top;
    QString Caption;
  };
  // Left column at x 544 with the web address at 528, right column at x 672; the captions are what
  // the labels show before a file fills them.
  const TPlace Labels[] = {
      {&TForm1::url, "url", 528, 24, TForm1::ProjectAddress},
      {&TForm1::Label1, "Label1", 544, 64, "Name"},
      {&TForm1::Label2, "Label2", 544, 89, "Id"},
      {&TForm1::sdate, "sdate", 544, 113, "StudyDate"},
      {&TForm1::stime, "stime", 544, 138, "StudyTime"},
      {&TForm1::iname, "iname", 544, 163, "InstitutionName"},
      {&TForm1::NumberOfSlicesLab, "NumberOfSlicesLab", 544, 188, "NumberOfSlices:"},
      {&TForm1::ImageNumberLab, "ImageNumberLab", 544, 212, "Image Number:"},
      {&TForm1::SeriesNumberLab, "SeriesNumberLab", 544, 237, "SeriesNumber"},
      {&TForm1::SeriesStudyLab, "SeriesStudyLab", 544, 262, "SeriesStudy"},
      {&TForm1::NumberOfFramesLab, "NumberOfFramesLab", 544, 287, "NumberOfFrames"},
      {&TForm1::ImageIndexLab, "ImageIndexLab", 544, 311, "ImageIndex"},
      {&TForm1::ImagePositionLab, "ImagePositionLab", 544, 336, "ImagePosition"},
      {&TForm1::CardiacNumberOfImagesLab, "CardiacNumberOfImagesLab", 672, 72,
       "CardiacNumberOfImages"},
      {&TForm1::SpacingBetweenSlicesLab, "SpacingBetweenSlicesLab", 672, 106,
       "SpacingBetweenSlices"},
      {&TForm1::SliceLocationLab, "SliceLocationLab", 672, 140, "SliceLocation"},
      {&TForm1::NumberOfTimeSlicesLab, "NumberOfTimeSlicesLab", 672, 174, "NumberOfTimeSlices"},
      {&TForm1::SliceThicknessLab, "SliceThicknessLab", 672, 200, "SliceThickness"},
      {&TForm1::ReferenceImageNumberLab, "ReferenceImageNumberLab", 672, 224,
       "ReferenceImageNumber"},
  };
  for (const TPlace& P : Labels) {
    QLabel* Label = Form.get()->*P.Member;
    // Names the label in every failure message of this pass through the loop.
    SCOPED_TRACE(P.Name);
    EXPECT_EQ(Label->objectName(), P.Name);
    EXPECT_EQ(Label->pos(), QPoint(P.Left, P.Top));
    EXPECT_EQ(Label->text(), P.Caption);
    // Each label is exactly as large as its text needs, so no caption is clipped or padded.
    EXPECT_EQ(Label->size(), Label->sizeHint());
    EXPECT_FALSE(Label->wordWrap());
    // Only the web address label uses 15-pixel type; every other label is 12 pixels.
    EXPECT_EQ(Label->font().pixelSize(), P.Member == &TForm1::url ? 15 : 12);
  }
  EXPECT_TRUE(Form->url->font().bold() && Form->url->font().italic());

  EXPECT_EQ(Form->BitBtn1->geometry(), QRect(96, 520, 297, 57));
  EXPECT_EQ(Form->BitBtn1->text(), "Load a file");
  EXPECT_EQ(Form->focusWidget(), Form->BitBtn1);
  EXPECT_EQ(Form->PageControl1->geometry(), QRect(8, 16, 505, 481));
  ASSERT_EQ(Form->PageControl1->count(), 2);
  EXPECT_EQ(Form->PageControl1->widget(0), Form->TabSheet1);
  EXPECT_EQ(Form->PageControl1->tabText(0), "Picture");
  EXPECT_EQ(Form->PageControl1->widget(1), Form->TabSheet2);
  EXPECT_EQ(Form->PageControl1->tabText(1), "TabSheet2");
  EXPECT_EQ(Form->PageControl1->currentIndex(), 0);
  EXPECT_EQ(Form->PageControl1->tabBar()->tabRect(1).size(), QSize(130, 30));
  EXPECT_EQ(Form->ScrollBox1->parentWidget(), Form->TabSheet1);
  // The scroll area fills the whole picture page.
  EXPECT_EQ(Form->ScrollBox1->geometry(), Form->TabSheet1->rect());
  // Before any load the picture control is a 105 x 105 square at 12, 8 with no pixmap; a load
  // resizes it to the picture.
  EXPECT_EQ(Form->Image1->geometry(), QRect(12, 8, 105, 105));
  EXPECT_TRUE(Form->Image1->pixmap().isNull());
  EXPECT_EQ(Form->StringGrid1->parentWidget(), Form->TabSheet2);
  EXPECT_EQ(Form->StringGrid1->columnCount(), 1);
  EXPECT_EQ(Form->StringGrid1->columnWidth(0), 419);
  // Five rows before any load: the same five empty rows that every loaded list ends with.
  EXPECT_EQ(Form->StringGrid1->rowCount(), 5);
  EXPECT_EQ(Form->StringGrid1->rowHeight(1), 24);
  // The fixed row that draws row 0 is 24 pixels high, the same as every other row.
  EXPECT_EQ(Form->StringGrid1->FixedRow()->height(), 24);
  // The list is read-only: no click or key opens an editor on a line.
  EXPECT_EQ(Form->StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
  // The dialog accepts only a file that already exists.
  EXPECT_EQ(Form->OpenDialog1->fileMode(), QFileDialog::ExistingFile);
}

TEST_F(ViewerTest, LoadsARealSample) {
  // A real 64 x 64 16-bit MR sample from the test data folder, loaded through the dialog like a
  // user's file.
  Load(DataFile("mr_64_16bit_explicit_le.dcm"));

  EXPECT_TRUE(Boxes.empty());
  // Each label's full text after the load: a caption joined to the value with no space between, or
  // the bare values for the name, ID, date, time and institution.
  const std::vector<std::pair<QLabel * TForm1::*, QString>> Expected = {
      {&TForm1::Label1, "CompressedSamples^MR1  F "},  // both values keep their padding blank
      {&TForm1::Label2, "4MR1"},
      {&TForm1::sdate, "20040826"},
      {&TForm1::stime, "185059"},
      {&TForm1::iname, "TOSHIBA "},
      {&TForm1::NumberOfSlicesLab, "NumberOfSlices:0"},
      {&TForm1::ImageNumberLab, "Image Number:1"},
      {&TForm1::SeriesNumberLab, "SeriesNumber1"},
      {&TForm1::SeriesStudyLab, "SeriesStudy0"},
      {&TForm1::NumberOfFramesLab, "NumberOfFrames0"},
      {&TForm1::ImageIndexLab, "ImageIndex0"},
      {&TForm1::ImagePositionLab, "ImagePosition-83.9063034057617"},
      {&TForm1::CardiacNumberOfImagesLab, "CardiacNumberOfImages0"},
      {&TForm1::SpacingBetweenSlicesLab, "SpacingBetweenSlices0"},
      {&TForm1::SliceLocationLab, "SliceLocation0"},
      {&TForm1::NumberOfTimeSlicesLab, "NumberOfTimeSlices0"},
      {&TForm1::SliceThicknessLab, "SliceThickness0.800000011920929"},
      {&TForm1::ReferenceImageNumberLab, "ReferenceImageNumber0"},
  };
  for (const auto& [Member, Want] : Expected) {
    EXPECT_EQ(Text(Member), Want);
    // The label is resized to its new text too, so long values such as the slice thickness are not
    // cut off.
    EXPECT_EQ((Form.get()->*Member)->size(), (Form.get()->*Member)->sizeHint())
        << Want.toStdString();
  }

  // Shown pixel for pixel at 12, 8; the automatic window runs from 127 to 2145, so the first
  // sample, 905, becomes grey 98.
  EXPECT_EQ(Form->Image1->geometry(), QRect(12, 8, 64, 64));
  const QImage Picture = Form->Image1->pixmap().toImage();
  ASSERT_EQ(Picture.size(), QSize(64, 64));
  // (905 - 127) / (2145 - 127) x 255 = 778 / 2018 x 255 = 98.3, which becomes 98.
  EXPECT_EQ(Picture.pixel(0, 0), qRgb(98, 98, 98));
  EXPECT_EQ(Picture.pixel(1, 0), qRgb(112, 112, 112));

  // 81 elements, the first of them in the fixed row, and the five empty rows after them.
  ASSERT_EQ(Form->DICOMDecoder1.ElementCount(), 81);
  // The row count is the element count plus five: 81 + 5 = 86.
  ASSERT_EQ(Form->StringGrid1->rowCount(), 86);
  // A line is the group and element in decimal, the VR, the value length, then each value byte as
  // one character; bytes that are no text show as middle dots.
  EXPECT_EQ(Form->StringGrid1->CellText(0, 0),
            QString::fromUtf8("(2,0)UL4\u00BE\u00B7\u00B7\u00B7"));
  // (7FE0,0010) in decimal is (32736,16), and 8192 = 64 x 64 samples x 2 bytes.
  EXPECT_EQ(Form->StringGrid1->CellText(79, 0), "(32736,16)OW8192");  // pixel data: no value
  // (FFFC,FFFC) shows as (65532,65532); unlike the pixel data, its value is listed byte for byte.
  EXPECT_TRUE(Form->StringGrid1->CellText(80, 0).startsWith("(65532,65532)OB126"));
  // The header part "(65532,65532)OB126" is 18 characters and each of the 126 value bytes adds
  // exactly one: 18 + 126 = 144.
  EXPECT_EQ(Form->StringGrid1->CellText(80, 0).size(), 18 + 126);
  // Rows 81 to 85 are the five empty rows after the last element.
  for (int Row = 81; Row < 86; ++Row) EXPECT_EQ(Form->StringGrid1->CellText(Row, 0), "");
  EXPECT_EQ(Form->PageControl1->currentIndex(), 0);  // loading never switches the page
}

TEST_F(ViewerTest, CancelChangesNothing) {
  // A good file first, so there is a shown window that the cancel could spoil.
  Load(ImageFile(), "cancel_first.dcm");
  const TWindowState Before = Capture(*Form);
  // The decoder's open stream before the cancel; had the cancel reached the decoder, a new stream
  // would have replaced it.
  const TFileStream* OpenFile = Form->DICOMDecoder1.Stream.get();

  // An empty answer cancels the dialog.
  Load("");

  // One dialog for each of the two loads, the cancelled one included.
  EXPECT_EQ(DialogsShown, 2);
  EXPECT_TRUE(Boxes.empty());
  ExpectSameWindow(Before, Capture(*Form));
  EXPECT_EQ(Form->DICOMDecoder1.Stream.get(), OpenFile);  // the decoder was not called
}

TEST_F(ViewerTest, NotDICOMShowsItsMessageAndKeepsTheWindow) {
  Load(ImageFile(), "good_before_not_dicom.dcm");
  const TWindowState Before = Capture(*Form);

  // 200 bytes of 'x' and no Part 10 layout; unlike the five-byte file of the failing cases, this
  // one ends on the plain not-DICOM notice and not on an error box.
  Load(ByteBuilder().Text(std::string(200, 'x')), "not_dicom.txt");

  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Kind, TMessageKind::Plain);
  EXPECT_EQ(Boxes[0].Title, Title);
  EXPECT_EQ(Boxes[0].Text, "it is not DICOM file!");
  ExpectSameWindow(Before, Capture(*Form));
}

TEST_F(ViewerTest, UnsupportedTransferSyntaxEndsAfterItsNotice) {
  Load(ImageFile(), "good_before_jpeg.dcm");
  const TWindowState Before = Capture(*Form);

  ByteBuilder Jpeg;
  // 1.2.840.10008.1.2.4.50 is the JPEG baseline transfer syntax; no pixel data follows the rows
  // and columns.
  Jpeg.Preamble().Meta("1.2.840.10008.1.2.4.50");
  Jpeg.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2);
  Load(Jpeg, "jpeg.dcm");

  ASSERT_EQ(Boxes.size(), 1u);  // the notice only: the command ended after it
  EXPECT_EQ(Boxes[0].Kind, TMessageKind::Plain);
  EXPECT_EQ(Boxes[0].Title, Title);
  // Compared character for character, the double space included.
  EXPECT_EQ(Boxes[0].Text, "I can NOT read  Transfersytanx: 1.2.840.10008.1.2.4.50");
  ExpectSameWindow(Before, Capture(*Form));
}

TEST_F(ViewerTest, NoticeBoxComesAfterDecodeWithTheWindowStillAsItWas) {
  Load(ImageFile(), "good_before_notice.dcm");
  const TWindowState Before = Capture(*Form);
  // The box is shown once the load has ended: the decoder has closed nothing and read no
  // pixel data, and the window is the one before the load.
  std::vector<bool> SameWindowWhenShown;
  // Replaces the fixture's hook for this test only: each box also captures the window at the
  // moment it is shown, while the load command is still running.
  Form->ShowMessageBox = [&](TMessageKind, const QString&, const QString& Text) {
    Boxes.push_back({TMessageKind::Plain, Title, Text});
    const TWindowState Now = Capture(*Form);
    // Only the list and the picture are compared against the window before the load.
    SameWindowWhenShown.push_back(Now.Lines == Before.Lines && Now.Picture == Before.Picture);
  };
  ByteBuilder Jpeg;
  // The same JPEG baseline syntax as above, with only a rows element after the meta group.
  Jpeg.Preamble().Meta("1.2.840.10008.1.2.4.50").ExplicitUS(0x0028, 0x0010, 2);
  Load(Jpeg, "jpeg_order.dcm");

  // Exactly one box, the notice.
  ASSERT_EQ(Boxes.size(), 1u);
  // One entry, true: the single box saw the list and picture as they were before this load.
  EXPECT_EQ(SameWindowWhenShown, std::vector<bool>{true});
  EXPECT_EQ(Form->DICOMDecoder1.TransferSyntax, "1.2.840.10008.1.2.1");  // Decode had returned
}

struct TFailingFile {
  // Also names the written file and the generated test case, so it must stay usable as part of a
  // test name.
  const char* Name;
  ByteBuilder File;
  QString Message;  // as the error box shows it
};

// Runs the same test once per TFailingFile, each with a fresh window from ViewerTest::SetUp.
class FailingLoadTest : public ViewerTest, public testing::WithParamInterface<TFailingFile> {};

TEST_P(FailingLoadTest, KeepsTheWindowAndShowsTheErrorBox) {
  // A good file first, so the failed load has a shown window it must leave alone.
  Load(ImageFile(), "good_before_error.dcm");
  const TWindowState Before = Capture(*Form);

  // Written as Name.dcm, so each case reads its own file.
  Load(GetParam().File, std::string(GetParam().Name) + ".dcm");

  ASSERT_EQ(Boxes.size(), 1u);
  // Failures use the Error kind; notices such as not-DICOM use Plain.
  EXPECT_EQ(Boxes[0].Kind, TMessageKind::Error);
  EXPECT_EQ(Boxes[0].Title, Title);
  EXPECT_EQ(Boxes[0].Text, GetParam().Message);
  ExpectSameWindow(Before, Capture(*Form));

  // The window goes on working.
  Load(ImageFile([](ByteBuilder& B) { B.Explicit(0x0020, 0x0011, "IS", "9 "); }), "after.dcm");
  // Still the one box of the failing load: the good load after it adds none.
  EXPECT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Text(&TForm1::SeriesNumberLab), "SeriesNumber9");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FailingLoadTest,
    testing::Values(
        TFailingFile{"ShorterThanTheHeaderRead", ByteBuilder().Text("short"), "Stream read error."},
        TFailingFile{"ValueRunsPastTheEnd",
                     ByteBuilder()
                         .Preamble()
                         .Meta("1.2.840.10008.1.2.1")
                         .ExplicitHeader(0x0010, 0x0010, "PN", 40)
                         .Text("Doe"),
                     "Stream read error."},
        TFailingFile{"SeriesNumberNotANumber",
                     ImageFile([](ByteBuilder& B) { B.Explicit(0x0020, 0x0011, "IS", "1x"); }),
                     "'1x' is not a valid integer value."},
        TFailingFile{"ZeroByteInTheBadNumber", ImageFile([](ByteBuilder& B) {
                       // Built with an explicit length of 3, since a plain literal would end the
                       // string at the zero byte; the message shows that byte as a middle dot.
                       B.Explicit(0x0020, 0x0011, "IS", std::string("a\0b", 3));
                     }),
                     QString::fromUtf8("'a\u00B7b' is not a valid integer value.")},
        TFailingFile{"NonAsciiInTheBadNumber",
                     ImageFile([](ByteBuilder& B) { B.Explicit(0x0020, 0x0013, "IS", "\xB5"); }),
                     QString::fromUtf8("'\u00B5' is not a valid integer value.")},
        TFailingFile{"PictureOverTheSizeLimit",
                     [] {
                       ByteBuilder B;
                       B.Preamble().Meta("1.2.840.10008.1.2.1");
                       // 65535 x 65535 = 4,294,836,225 one-byte samples declared while only four
                       // are stored; the load fails with the out-of-memory message.
                       B.ExplicitUS(0x0028, 0x0010, 65535).ExplicitUS(0x0028, 0x0011, 65535);
                       B.ExplicitUS(0x0028, 0x0100, 8);
                       B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({0, 64, 128, 255});
                       return B;
                     }(),
                     "Out of memory."}),
    [](const testing::TestParamInfo<TFailingFile>& Info) { return std::string(Info.param.Name); });

TEST_F(ViewerTest, MissingFileShowsTheOpenError) {
  const std::string Path =
      (std::filesystem::temp_directory_path() / "no such dir" / "M\xC3\xBCller.dcm").string();
  Load(Path);

  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Kind, TMessageKind::Error);
  // The file system's name reads as UTF-8, not as Windows-1252.
  EXPECT_TRUE(
      Boxes[0].Text.startsWith("Cannot open file \"" + QString::fromStdString(Path) + "\". "))
      << Boxes[0].Text.toStdString();
}

TEST_F(ViewerTest, LabelsFollowTheirTextRulesNegativeSliceLocationIncluded) {
  // Every attribute the labels read, each written with the padding or sign that its expected text
  // below tests.
  Load(ImageFile([](ByteBuilder& B) {
         B.Explicit(0x0008, 0x0020, "DA", "20240131");
         B.Explicit(0x0008, 0x0030, "TM", "235959");
         B.Explicit(0x0008, 0x0080, "LO", "A&B <i>x</i>");
         B.Explicit(0x0010, 0x0010, "PN", "Doe^Jane");
         // The ID's bytes are P, 0xE9, a zero byte and 7; the literal is split after the zero byte
         // because "\07" would be read as the single octal escape 7.
         B.Explicit(0x0010, 0x0020, "LO",
                    std::string("P\xE9\0"
                                "7",
                                4));
         B.Explicit(0x0010, 0x0040, "CS", "F ");
         B.Explicit(0x0018, 0x0050, "DS", "2.5");
         // "0.7 " is held as a single float and printed with 15 significant digits:
         // 0.699999988079071.
         B.Explicit(0x0018, 0x0088, "DS", "0.7 ");
         B.Explicit(0x0018, 0x1090, "IS", "25");
         B.Explicit(0x0020, 0x0011, "IS", "5 ");
         // A negative image number keeps its sign: "-12 " shows as -12.
         B.Explicit(0x0020, 0x0013, "IS", "-12 ");
         // Three values split by backslashes; the label shows the first, -83.9063, again through a
         // single float, as -83.9063034057617.
         B.Explicit(0x0020, 0x0032, "DS", "-83.9063\\-91.2\\6.6 ");
         B.Explicit(0x0020, 0x1000, "IS", "3 ");
         B.Explicit(0x0020, 0x1041, "DS", "-12.5 ");
         B.Explicit(0x0028, 0x0008, "IS", "10");
         // The number of slices as a two-byte US value of 40.
         B.ExplicitUS(0x0054, 0x0081, 40);
         // 65535 is the largest US value and shows unsigned, not as -1.
         B.ExplicitUS(0x0054, 0x0101, 65535);
         B.ExplicitUS(0x0054, 0x1330, 7);
         // 2147483647 is the largest 32-bit int and is read without overflow.
         B.Explicit(0x300A, 0x00C8, "IS", "2147483647");
       }),
       "all_attributes.dcm");

  EXPECT_TRUE(Boxes.empty());
  const std::vector<std::pair<QLabel * TForm1::*, QString>> Expected = {
      {&TForm1::Label1, "Doe^Jane F "},
      {&TForm1::Label2, QString::fromUtf8("P\u00E9\u00B77")},
      {&TForm1::sdate, "20240131"},
      {&TForm1::stime, "235959"},
      {&TForm1::iname, "A&B <i>x</i>"},  // plain text, never markup
      {&TForm1::NumberOfSlicesLab, "NumberOfSlices:40"},
      {&TForm1::ImageNumberLab, "Image Number:-12"},
      {&TForm1::SeriesNumberLab, "SeriesNumber5"},
      {&TForm1::SeriesStudyLab, "SeriesStudy3"},
      {&TForm1::NumberOfFramesLab, "NumberOfFrames10"},
      {&TForm1::ImageIndexLab, "ImageIndex7"},
      {&TForm1::ImagePositionLab, "ImagePosition-83.9063034057617"},
      {&TForm1::CardiacNumberOfImagesLab, "CardiacNumberOfImages25"},
      {&TForm1::SpacingBetweenSlicesLab, "SpacingBetweenSlices0.699999988079071"},
      {&TForm1::SliceLocationLab, "SliceLocation-12.5"},
      {&TForm1::NumberOfTimeSlicesLab, "NumberOfTimeSlices65535"},
      {&TForm1::SliceThicknessLab, "SliceThickness2.5"},
      {&TForm1::ReferenceImageNumberLab, "ReferenceImageNumber2147483647"},
  };
  for (const auto& [Member, Want] : Expected) {
    QLabel* Label = Form.get()->*Member;
    EXPECT_EQ(Label->text(), Want);
    EXPECT_EQ(Label->size(), Label->sizeHint()) << Want.toStdString();  // sized to its text
  }
  // The 2 x 2 picture: 0, 64 over 128, 255.
  const QImage Picture = Form->Image1->pixmap().toImage();
  // The picture is as large as the file says: two rows of two.
  ASSERT_EQ(Picture.size(), QSize(2, 2));
  // Samples 0 to 255 already span black to white, so each grey equals its sample.
  EXPECT_EQ(Picture.pixel(1, 0), qRgb(64, 64, 64));
  EXPECT_EQ(Picture.pixel(0, 1), qRgb(128, 128, 128));
  // The control takes the picture's size, down from the designed 105 x 105.
  EXPECT_EQ(Form->Image1->geometry(), QRect(12, 8, 2, 2));
}

TEST_F(ViewerTest, FileWithNoneOfTheAttributesShowsCaptionsAndZeros) {
  // A first load that sets some of the values, so the second can show they are cleared and not
  // kept.
  Load(ImageFile([](ByteBuilder& B) {
         B.Explicit(0x0010, 0x0020, "LO", "BEFORE");
         B.Explicit(0x0020, 0x0011, "IS", "4");
         B.Explicit(0x0020, 0x1041, "DS", "1.5");
       }),
       "some_attributes.dcm");
  // ImageFile with no attributes: only the meta group and the picture elements.
  Load(ImageFile(), "no_attributes.dcm");

  EXPECT_TRUE(Boxes.empty());
  // No name and no sex leave only the blank that joins them.
  EXPECT_EQ(Text(&TForm1::Label1), " ");
  for (auto Member : {&TForm1::Label2, &TForm1::sdate, &TForm1::stime, &TForm1::iname})
    EXPECT_EQ(Text(Member), "");
  const std::vector<std::pair<QLabel * TForm1::*, QString>> Zeros = {
      {&TForm1::NumberOfSlicesLab, "NumberOfSlices:0"},
      {&TForm1::ImageNumberLab, "Image Number:0"},
      {&TForm1::SeriesNumberLab, "SeriesNumber0"},
      {&TForm1::SeriesStudyLab, "SeriesStudy0"},
      {&TForm1::NumberOfFramesLab, "NumberOfFrames0"},
      {&TForm1::ImageIndexLab, "ImageIndex0"},
      {&TForm1::ImagePositionLab, "ImagePosition0"},
      {&TForm1::CardiacNumberOfImagesLab, "CardiacNumberOfImages0"},
      {&TForm1::SpacingBetweenSlicesLab, "SpacingBetweenSlices0"},
      {&TForm1::SliceLocationLab, "SliceLocation0"},
      {&TForm1::NumberOfTimeSlicesLab, "NumberOfTimeSlices0"},
      {&TForm1::SliceThicknessLab, "SliceThickness0"},
      {&TForm1::ReferenceImageNumberLab, "ReferenceImageNumber0"},
  };
  // Each caption gets 0 for a missing value, the earlier 4 and 1.5 included.
  for (const auto& [Member, Want] : Zeros) EXPECT_EQ(Text(Member), Want);
  EXPECT_EQ(Form->Image1->geometry(), QRect(12, 8, 2, 2));
}

TEST_F(ViewerTest, SecondLoadReplacesTheFirst) {
  // The first file has two private (0009,xxxx) lines that the second lacks; the expected list
  // below has neither.
  Load(ImageFile([](ByteBuilder& B) {
         B.Explicit(0x0010, 0x0020, "LO", "FIRST1");
         B.Explicit(0x0020, 0x0011, "IS", "5 ");
         B.Explicit(0x0009, 0x0010, "LO", "only in the first");
         B.Explicit(0x0009, 0x0011, "LO", "only in the first");
       }),
       "first.dcm");
  const ByteBuilder Second = ImageFile([](ByteBuilder& B) {
    B.Explicit(0x0010, 0x0020, "LO", "SECOND");
    B.Explicit(0x0020, 0x0011, "IS", "7 ");
  });
  Load(Second, "second.dcm");

  EXPECT_EQ(Text(&TForm1::Label2), "SECOND");
  EXPECT_EQ(Text(&TForm1::SeriesNumberLab), "SeriesNumber7");
  // The eight lines of the second file and the five empty rows, 13 in all; no row of the first
  // file remains.
  const std::vector<QString> Lines = {ImageFileFirstLine,
                                      "(2,16)UI201.2.840.10008.1.2.1\u00B7",
                                      "(16,32)LO6SECOND",
                                      "(32,17)IS27 ",
                                      "(40,16)US2\u00B7\u00B7",
                                      "(40,17)US2\u00B7\u00B7",
                                      "(40,256)US2\u00B7\u00B7",
                                      "(32736,16)OB4",
                                      "",
                                      "",
                                      "",
                                      "",
                                      ""};
  // Captures the list alone; 13 lines means the row count shrank to this file's elements plus
  // five.
  EXPECT_EQ(Capture(*Form).Lines, Lines);
}

// The session draws into a bitmap the screen does not hold while the picture shows another;
// the two take turns. Each load of a run shows its own picture, of the same size as the last
// or not, and a failing load between them leaves the one on screen as it was.
TEST_F(ViewerTest, EachLoadShowsItsOwnPictureAsTheBitmapsTakeTurns) {
  struct TPicture {
    // Rows first, then columns, in the order the file writes them.
    std::uint16_t Rows, Columns;
    std::vector<std::uint8_t> Samples;  // 8-bit
    // The expected grey for each sample, in row-major order.
    std::vector<int> Grey;              // with the automatic window
  };
  // The third picture stretches 10..30 to 0..255: 20 gives (20 - 10) / (30 - 10) x 255 = 127.5,
  // shown as 127; the fourth is one row of three, a new size.
  const std::vector<TPicture> Run = {
      {2, 2, {0, 64, 128, 255}, {0, 64, 128, 255}}, {2, 2, {255, 128, 64, 0}, {255, 128, 64, 0}},
      {2, 2, {10, 20, 30, 10}, {0, 127, 255, 0}},   {1, 3, {30, 10, 20}, {255, 0, 127}},
      {2, 2, {0, 255, 0, 255}, {0, 255, 0, 255}},
  };
  // Writes Rows x Columns one-byte samples with an OB length equal to their count.
  auto PictureFile = [](const TPicture& P) {
    ByteBuilder B;
    B.Preamble().Meta("1.2.840.10008.1.2.1");
    B.ExplicitUS(0x0028, 0x0010, P.Rows).ExplicitUS(0x0028, 0x0011, P.Columns);
    B.ExplicitUS(0x0028, 0x0100, 8);
    B.ExplicitHeader(0x7FE0, 0x0010, "OB", static_cast<std::uint16_t>(P.Samples.size()))
        .Bytes(P.Samples);
    return B;
  };
  // Fails on the series number "x", which gives an error box.
  const ByteBuilder Failing =
      ImageFile([](ByteBuilder& B) { B.Explicit(0x0020, 0x0011, "IS", "x"); });
  for (std::size_t K = 0; K < Run.size(); ++K) {
    const TPicture& P = Run[K];
    // Each picture gets its own file name, so no load reads an earlier file.
    Load(PictureFile(P), "turn" + std::to_string(K) + ".dcm");
    const TWindowState Shown = Capture(*Form);
    ASSERT_EQ(Shown.Picture.size(), QSize(P.Columns, P.Rows)) << K;
    for (int I = 0; I < P.Rows * P.Columns; ++I) {
      const int G = P.Grey[static_cast<std::size_t>(I)];
      EXPECT_EQ(Shown.Picture.pixel(I % P.Columns, I / P.Columns), qRgb(G, G, G)) << K << " " << I;
    }
    // A failing load after each picture, which must leave that picture on screen.
    Load(Failing, "failing" + std::to_string(K) + ".dcm");
    ExpectSameWindow(Shown, Capture(*Form));
  }
  // Five pictures, five failing loads, five boxes; the good loads add none.
  EXPECT_EQ(Boxes.size(), Run.size());  // one error box for each failing load
}

TEST_F(ViewerTest, LongListKeepsItsFirstLineInTheFixedRow) {
  Load(ImageFile([](ByteBuilder& B) {
         // 2 meta elements + 294 of these + 4 picture elements = 300.
         for (int I = 0; I < 294; ++I)
           B.Explicit(0x0009, 0x1000 + I, "LO", "line " + std::to_string(1000 + I));
       }),
       "300_elements.dcm");

  // 2 + 294 + 4 = 300 elements.
  ASSERT_EQ(Form->DICOMDecoder1.ElementCount(), 300);
  TStringGrid* Grid = Form->StringGrid1;
  // 300 elements plus the 5 empty rows make 305.
  ASSERT_EQ(Grid->rowCount(), 305);
  EXPECT_EQ(Grid->CellText(0, 0), ImageFileFirstLine);
  EXPECT_EQ(Grid->CellText(2, 0), "(9,4096)LO9line 1000");
  // Row 299 holds element 300, the pixel data.
  EXPECT_EQ(Grid->CellText(299, 0), "(32736,16)OB4");

  // The list page must be current for its grid to be laid out and drawn.
  Form->PageControl1->setCurrentIndex(1);
  QCoreApplication::processEvents();
  // The fixed row of a window that never loaded a file, drawn as a baseline: with no text in it,
  // it has no ink.
  const QImage EmptyFixedRow = [&] {
    TForm1 Fresh;
    Fresh.show();
    Fresh.PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    return Fresh.StringGrid1->FixedRow()->grab().toImage();
  }();

  // Scrolls until row 0 has long left the view.
  Grid->scrollToBottom();
  QCoreApplication::processEvents();
  // The scroll bar shows, so the list really is taller than the view.
  ASSERT_TRUE(Grid->verticalScrollBar()->isVisible());
  EXPECT_EQ(Grid->verticalScrollBar()->value(), Grid->verticalScrollBar()->maximum());
  // The last row is in view, and row 0 is still drawn on top, by the fixed row.
  EXPECT_TRUE(Grid->viewport()->rect().contains(Grid->visualRect(Grid->model()->index(304, 0))));
  // Row 0 is hidden in the table itself; only the fixed row draws it.
  EXPECT_TRUE(Grid->isRowHidden(0));
  QHeaderView* Fixed = Grid->FixedRow();
  EXPECT_TRUE(Fixed->isVisible());
  // The fixed row starts right inside the grid's frame, above the scrolled rows.
  EXPECT_EQ(Fixed->geometry().top(), Grid->frameWidth());
  EXPECT_EQ(Fixed->height(), 24);
  // More than 50 dark pixels: row 0's text is drawn while the list is at its bottom, and the empty
  // fixed row below has none, which shows that the count measures text.
  EXPECT_GT(InkPixels(Fixed->grab().toImage()), 50);
  EXPECT_EQ(InkPixels(EmptyFixedRow), 0);
}

// --- The element list --------------------------------------------------------------------

// A line longer than the column shows whole in its tooltip.
TEST_F(ViewerTest, ALongLineShowsWholeInItsTooltip) {
  // 120 characters, more than the 419-pixel column can show.
  const std::string Long(120, 'x');
  Load(ImageFile([&](ByteBuilder& B) { B.Explicit(0x0009, 0x1000, "LT", Long); }), "long.dcm");
  const TElementListModel* List = Form->StringGrid1->List();
  // Found by searching rather than by a fixed row number, so the test does not depend on where the
  // element falls in the list.
  int Row = -1;
  for (int R = 0; R < Form->DICOMDecoder1.ElementCount() && Row < 0; ++R)
    if (List->LineText(R).contains(QString::fromStdString(Long))) Row = R;
  ASSERT_GE(Row, 0);
  // The tooltip carries the whole line, header part included.
  EXPECT_EQ(List->data(List->index(Row, 0), Qt::ToolTipRole).toString(), List->LineText(Row));
}

// --- Text in the file's character set ---------------------------------------------------

// The name label, the ID and the list show the file's own characters; a byte that is no text
// (the CR LF of an LT) still draws as its stand-in, and the line keeps the stored length.
TEST_F(ViewerTest, ShowsTextInTheFilesCharacterSet) {
  // 10 + 60 + 2 + 3 + 3 = 78 bytes: the text, the dots, CR LF, a three-byte escape sequence and
  // three bytes the expected line shows as three letters.
  const std::string Long = "Latin ends" + std::string(60, '.') + "\r\n\x1b-L\xbb\xee\xda";
  Load(ImageFile([&](ByteBuilder& B) {
         // The first of the three values is empty, then come the two ISO 2022 sets that the texts
         // below switch into with escape sequences.
         B.Explicit(0x0008, 0x0005, "CS", "\\ISO 2022 IR 87\\ISO 2022 IR 144 ");
         B.Explicit(0x0008, 0x0080, "LO", "\x1b-L\xbb\xee\xda ");
         // 13 + 3 + 4 + 3 + 1 + 3 + 4 + 3 = 34 bytes, the length the list line shows; the escape
         // sequences themselves draw nothing.
         B.Explicit(0x0010, 0x0010, "PN", "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B");
         B.Explicit(0x0010, 0x0020, "LO", "ID\x1b-L\xbb");
         B.Explicit(0x0010, 0x0040, "CS", "M ");
         B.Explicit(0x0010, 0x4000, "LT", Long);
       }),
       "japanese.dcm");
  ASSERT_TRUE(Boxes.empty());
  // The name, the joining blank and the sex "M ", with the escaped parts turned into their
  // characters.
  EXPECT_EQ(Text(&TForm1::Label1), QString::fromUtf8("Yamada^Tarou=山田^太郎 M "));
  EXPECT_EQ(Text(&TForm1::Label2), QString::fromUtf8("IDЛ"));
  EXPECT_EQ(Text(&TForm1::iname), QString::fromUtf8("Люк "));
  const TElementListModel* List = Form->StringGrid1->List();
  // Row 4: rows 0 and 1 are the meta group, 2 the character set, 3 the institution name, 4 the
  // patient name.
  EXPECT_EQ(List->LineText(4), QString::fromUtf8("(16,16)PN34Yamada^Tarou=山田^太郎"));
  const QString LongLine = QString::fromUtf8("(16,16384)LT78Latin ends") +
                           QString(60, QLatin1Char('.')) + QString::fromUtf8("\u00B7\u00B7Люк");
  // The escape sequence draws nothing, CR and LF draw as two middle dots, and the length still
  // reads 78, the stored byte count.
  EXPECT_EQ(List->LineText(7), LongLine);
  EXPECT_EQ(List->data(List->index(7, 0), Qt::ToolTipRole).toString(), LongLine);
  // The header bytes of every line and the character-set element itself stay as they were.
  EXPECT_EQ(List->LineText(0), ImageFileFirstLine);
  // The character-set value is plain ASCII and stays as its own 32 bytes, the padding blank
  // included.
  EXPECT_EQ(List->LineText(2), QString::fromUtf8("(8,5)CS32\\ISO 2022 IR 87\\ISO 2022 IR 144 "));
}

// A failed load keeps the shown list, read in the shown file's character set, not the one
// the decoder now holds.
TEST_F(ViewerTest, AFailedLoadKeepsTheShownTextInItsOwnSet) {
  // A sample file in a Japanese character set; its name line ends in the characters checked below.
  Load(DataFile("charset/chrH31.dcm"));
  const TElementListModel* List = Form->StringGrid1->List();
  // FindElement's result serves as the list row, since row i of the list is element i.
  const int Name = Form->DICOMDecoder1.FindElement(0x0010, 0x0010);
  const QString Line = List->LineText(Name);
  EXPECT_TRUE(Line.endsWith(QString::fromUtf8("=山田^太郎=やまだ^たろう"))) << Line.toStdString();
  Load(ImageFile([](ByteBuilder& B) {
         // The failing file declares ISO_IR 100, so after the failure the decoder holds a Latin
         // set while the list still shows the earlier file.
         B.Explicit(0x0008, 0x0005, "CS", "ISO_IR 100");
         B.Explicit(0x0020, 0x0011, "IS", "1x");
       }),
       "failing_latin1.dcm");
  ASSERT_EQ(Boxes.size(), 1u);
  // The same line as before the failure, still read in the earlier file's set.
  EXPECT_EQ(List->LineText(Name), Line);
  // The name label too keeps its text from the earlier file.
  EXPECT_TRUE(Text(&TForm1::Label1).startsWith(QString::fromUtf8("Yamada^Tarou=山田")));
}

// Text converted from a set draws exactly as the bytes of a file that declares none would,
// where both hold the same characters.
TEST(VisibleText, DrawsCharactersAsDisplayTextDrawsBytes) {
  // All 256 byte values, 0 to 255, in order.
  std::string Every;
  for (int B = 0; B < 256; ++B) Every.push_back(static_cast<char>(B));
  // Converting the bytes from Windows-1252 to UTF-8 and then making them visible gives exactly
  // what DisplayText draws from the raw bytes.
  EXPECT_EQ(VisibleText(Windows1252ToUtf8(Every)), DisplayText(Every));
  // A file with no declared set draws as DisplayText does.
  EXPECT_EQ(FileText(Every, TCharacterSet()), DisplayText(Every));
  // An unknown set term falls back to the same drawing.
  EXPECT_EQ(FileText(Every, TCharacterSet("ISO_IR 999")), DisplayText(Every));
  // The UTF-8 pairs are the C1 control U+0085 and U+00AD; the control shows as a middle dot and
  // the soft hyphen as the visible hyphen U+2010.
  EXPECT_EQ(VisibleText("a\xc2\x85\xc2\xad"), QString::fromUtf8("a\u00B7\u2010"));  // C1, SHY
}

// A list of 100,000 elements: every line is there when asked for, after the elements come the
// five empty rows, and a new list keeps row 0 in the fixed row.
TEST_F(ViewerTest, ListsAHundredThousandElementsWithTheFixedRow) {
  // A first list, so the large one must replace it.
  Load(ImageFile(), "before_100k.dcm");
  Load(ImageFile([](ByteBuilder& B) {
         // 2 meta elements + 99,994 of these + 4 picture elements.
         for (int I = 0; I < 99994; ++I)
           B.Explicit(static_cast<std::uint16_t>(0x0009 + 2 * (I / 50000)),
                      static_cast<std::uint16_t>(0x1000 + I % 50000), "LO",
                      std::to_string(100000 + I));
       }),
       "100k_elements.dcm");

  TStringGrid* Grid = Form->StringGrid1;
  // 2 + 99994 + 4 = 100000 elements.
  ASSERT_EQ(Form->DICOMDecoder1.ElementCount(), 100000);
  // Plus the five empty rows.
  ASSERT_EQ(Grid->rowCount(), 100005);
  EXPECT_EQ(Grid->columnCount(), 1);
  const TElementListModel* List = Grid->List();
  EXPECT_EQ(List->LineText(0), ImageFileFirstLine);
  // I = 0 sits on row 2, value 100000.
  EXPECT_EQ(Grid->CellText(2, 0), "(9,4096)LO6100000");
  // Row 50001 is I = 49999, the last in group 9: element 4096 + 49999 = 54095, value 149999.
  EXPECT_EQ(Grid->CellText(50001, 0), "(9,54095)LO6149999");
  // Element 100000, the pixel data, on row 99999.
  EXPECT_EQ(Grid->CellText(99999, 0), "(32736,16)OB4");
  for (int Row = 100000; Row < 100005; ++Row) EXPECT_EQ(Grid->CellText(Row, 0), "");
  // Lines can be selected but never edited.
  EXPECT_EQ(List->flags(List->index(7, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  // A short line has no tooltip at all, not an empty one.
  EXPECT_FALSE(List->data(List->index(2, 0), Qt::ToolTipRole).isValid());  // short: no tooltip
  EXPECT_TRUE(Grid->isRowHidden(0));  // a new list keeps row 0 in the fixed row
  EXPECT_FALSE(Grid->isRowHidden(1));
  EXPECT_EQ(Grid->columnWidth(0), 419);
  // The last empty row is 24 pixels high like the rest.
  EXPECT_EQ(Grid->rowHeight(100004), 24);

  // The list page is shown so that the scrolled grid is laid out and drawn.
  Form->PageControl1->setCurrentIndex(1);
  Grid->scrollToBottom();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Grid->viewport()->rect().contains(Grid->visualRect(Grid->model()->index(100004, 0))));
  EXPECT_GT(InkPixels(Grid->FixedRow()->grab().toImage()), 50);
  // The viewport holds ink too, so the last rows are drawn, not only counted.
  EXPECT_GT(InkPixels(Grid->viewport()->grab().toImage()), 50);  // the last lines, drawn

  // Reset empties the list back to the five rows of a fresh window, with row 0 still given to the
  // fixed row.
  Grid->Reset();
  EXPECT_EQ(Grid->rowCount(), 5);
  EXPECT_EQ(Grid->CellText(0, 0), "");
  EXPECT_TRUE(Grid->isRowHidden(0));
}

// --- Frames ------------------------------------------------------------------------------

const std::string TenFrames = DataFile("mr_64_10frames_explicit_le.dcm");

// Frame Frame of the file as the decoder draws it with the automatic window.
QImage FramePicture(const std::string& Path, std::int32_t Frame) {
  // A decoder of its own, apart from the window's, so the expected picture comes from a plain
  // decode with no window state.
  TDICOMDecoder Decoder;
  Decoder.Open(Path);
  Decoder.Decode();
  // The frame is chosen after Decode and before drawing.
  Decoder.Frame = Frame;
  TBitmap Bitmap;
  // Draws at 0, 0 into a bitmap of the picture's size.
  Decoder.DrawToGraphic(Bitmap, 0, 0);
  // The QImage only wraps the bitmap's bytes, with BytesPerLine as the stride; convertToFormat
  // makes an RGB32 copy, which outlives Bitmap and compares directly with what Shown returns.
  return QImage(Bitmap.Bits().data(), Bitmap.Width(), Bitmap.Height(),
                static_cast<qsizetype>(Bitmap.BytesPerLine()), QImage::Format_RGB888)
      .convertToFormat(QImage::Format_RGB32);
}

// Three 2 x 2 frames, each with its own range.
ByteBuilder ThreeFrames() {
  ByteBuilder B;
  // The number of frames, "3 " with its padding blank.
  B.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0028, 0x0008, "IS", "3 ");
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
  // 12 bytes = 3 frames x 2 x 2 samples; the frames span 0..255, 10..30 and 50..100, so each is
  // stretched by its own range.
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 12)
      .Bytes({0, 64, 128, 255, 10, 20, 30, 10, 100, 50, 100, 75});
  return B;
}

// ViewerTest with the window made active, for the tests that press keys.
class FrameTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // Window shortcuts reach the active window only.
    Form->activateWindow();
    // Waits until the window is active; if it never is, the fatal failure in SetUp keeps the test
    // body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }

  // Converted to RGB32, the format FramePicture returns, so the two compare pixel for pixel.
  QImage Shown() const {
    return Form->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The frame bar shows frame Frame (0-based) of Count, and the picture is Picture.
  void ExpectFrame(int Frame, int Count, const QImage& Picture) const {
    EXPECT_TRUE(Form->FrameBar->isVisible());
    EXPECT_EQ(Form->FrameLab->text(), QStringLiteral("Frame %1 / %2").arg(Frame + 1).arg(Count));
    EXPECT_EQ(Form->PriorFrameBtn->isEnabled(), Frame > 0);
    EXPECT_EQ(Form->NextFrameBtn->isEnabled(), Frame < Count - 1);
    EXPECT_TRUE(Shown() == Picture) << "frame " << Frame;
    // The picture is shown at its own size at 12, 8, never scaled.
    EXPECT_EQ(Form->Image1->geometry(), QRect(QPoint(12, 8), Picture.size()));  // unscaled
  }
};

TEST_F(FrameTest, FrameBarShowsOnlyForAFileOfSeveralFramesWhereTheLayoutLeavesRoom) {
  // Also checks the Page Up and Page Down actions, which must be off whenever there are no frames
  // to step.
  auto ExpectNoFrames = [&](const char* When) {
    SCOPED_TRACE(When);
    EXPECT_FALSE(Form->FrameBar->isVisible());
    EXPECT_FALSE(Form->PriorFrameKey->isEnabled());  // Page Up and Down reach the controls
    EXPECT_FALSE(Form->NextFrameKey->isEnabled());
  };
  ExpectNoFrames("before the first load");
  Load(ImageFile(), "single.dcm");
  ExpectNoFrames("single frame");
  // A meta group and a patient ID but no picture elements at all.
  Load(ByteBuilder().Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0010, 0x0020, "LO", "P1"),
       "no_pixels.dcm");
  ExpectNoFrames("no pixel data");

  Load(TenFrames);
  ASSERT_TRUE(Boxes.empty());
  ExpectFrame(0, 10, FramePicture(TenFrames, 0));
  EXPECT_TRUE(Form->PriorFrameKey->isEnabled() && Form->NextFrameKey->isEnabled());
  EXPECT_EQ(Form->FrameBar->objectName(), "FrameBar");
  EXPECT_EQ(Form->PriorFrameBtn->objectName(), "PriorFrameBtn");
  EXPECT_EQ(Form->NextFrameBtn->objectName(), "NextFrameBtn");
  EXPECT_EQ(Form->FrameLab->objectName(), "FrameLab");
  // Inside the window, clear of every control that was there before.
  const QRect Bar = Form->FrameBar->geometry();
  EXPECT_TRUE(Form->rect().contains(Bar));
  EXPECT_FALSE(Bar.intersects(Form->BitBtn1->geometry()));
  EXPECT_FALSE(Bar.intersects(Form->PageControl1->geometry()));
  for (auto Member : AllLabels) EXPECT_FALSE(Bar.intersects((Form.get()->*Member)->geometry()));
  // The designed controls keep their places: the bar fits around them.
  EXPECT_EQ(Form->BitBtn1->geometry(), QRect(96, 520, 297, 57));
  EXPECT_EQ(Form->PageControl1->geometry(), QRect(8, 16, 505, 481));

  Load(ImageFile(), "single_again.dcm");
  ExpectNoFrames("single frame after several");
}

TEST_F(FrameTest, ButtonsStepForwardAndBackAndStopAtTheEnds) {
  Load(TenFrames);
  std::vector<QImage> Frames;
  // Every frame as a separate decoder draws it, the reference for each step.
  for (int F = 0; F < 10; ++F) Frames.push_back(FramePicture(TenFrames, F));
  // Frames 0 and 4 differ, so showing the wrong one would fail the picture check.
  EXPECT_FALSE(Frames[0] == Frames[4]);
  const TWindowState Loaded = Capture(*Form);
  ExpectFrame(0, 10, Frames[0]);

  struct TStep {
    QToolButton* TForm1::*Button;
    int Clicks, Shown;
  };
  // From frame 0: 4 forward reach 4, 1 back gives 3, 9 forward stop at 9, 12 back stop at 0, and 1
  // forward gives 1.
  for (const TStep& Step :
       {TStep{&TForm1::NextFrameBtn, 4, 4}, TStep{&TForm1::PriorFrameBtn, 1, 3},
        TStep{&TForm1::NextFrameBtn, 9, 9}, TStep{&TForm1::PriorFrameBtn, 12, 0},
        TStep{&TForm1::NextFrameBtn, 1, 1}}) {
    for (int I = 0; I < Step.Clicks; ++I)
      QTest::mouseClick(Form.get()->*Step.Button, Qt::LeftButton);
    // Checked only after all clicks of a step, against the frame the step must end on.
    ExpectFrame(Step.Shown, 10, Frames[static_cast<std::size_t>(Step.Shown)]);
  }
  EXPECT_TRUE(Boxes.empty());
  // Only the picture and the frame bar change.
  const TWindowState Now = Capture(*Form);
  EXPECT_EQ(Now.LabelTexts, Loaded.LabelTexts);
  EXPECT_EQ(Now.Lines, Loaded.Lines);
}

TEST_F(FrameTest, PageKeysStepFromWhicheverControlHasTheFocusOnThePicturePage) {
  Load(TenFrames);
  int Frame = 0;
  // The load button, the tab bar, the scroll area and both frame buttons: Page Down must step from
  // each of them.
  QWidget* Focus[] = {Form->BitBtn1, Form->PageControl1->tabBar(), Form->ScrollBox1,
                      Form->NextFrameBtn, Form->PriorFrameBtn};
  for (QWidget* W : Focus) {
    W->setFocus();
    QTest::keyClick(W, Qt::Key_PageDown);
    // Frame counts the steps and the label is one-based: after the first key frame 1 shows as
    // "Frame 2 / 10", after the fifth "Frame 6 / 10".
    EXPECT_EQ(Form->FrameLab->text(), QStringLiteral("Frame %1 / 10").arg(++Frame + 1))
        << W->metaObject()->className();
  }
  // One back, to frame 4, shown as "Frame 5 / 10".
  QTest::keyClick(Form->ScrollBox1, Qt::Key_PageUp);
  EXPECT_EQ(Form->FrameLab->text(), QStringLiteral("Frame %1 / 10").arg(Frame));
  // The keys step frames without leaving the picture page.
  EXPECT_EQ(Form->PageControl1->currentIndex(), 0);

  // At the ends the keys stay on the first or last frame.
  Form->BitBtn1->setFocus();
  // Twelve steps from frame 4 stop at frame 9.
  for (int I = 0; I < 12; ++I) QTest::keyClick(Form->BitBtn1, Qt::Key_PageDown);
  ExpectFrame(9, 10, FramePicture(TenFrames, 9));
  // Twelve back stop at frame 0.
  for (int I = 0; I < 12; ++I) QTest::keyClick(Form->BitBtn1, Qt::Key_PageUp);
  ExpectFrame(0, 10, FramePicture(TenFrames, 0));

  // On the element list the keys page the list, as they always have.
  Form->PageControl1->setCurrentIndex(1);
  Form->StringGrid1->setFocus();
  // Row 1 is made current so Page Down has a row to move from.
  Form->StringGrid1->setCurrentIndex(Form->StringGrid1->model()->index(1, 0));
  QTest::keyClick(Form->StringGrid1, Qt::Key_PageDown);
  // The grid moved its current row down a page.
  EXPECT_GT(Form->StringGrid1->currentIndex().row(), 1);
  // The frame stays at the first, where the Page Up keys left it.
  EXPECT_EQ(Form->FrameLab->text(), "Frame 1 / 10");
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(FrameTest, EveryLoadStartsAtTheFirstFrame) {
  Load(TenFrames);
  // Three steps reach frame 3, "Frame 4 / 10".
  for (int I = 0; I < 3; ++I) QTest::mouseClick(Form->NextFrameBtn, Qt::LeftButton);
  ASSERT_EQ(Form->FrameLab->text(), "Frame 4 / 10");

  // A second multi-frame file, of three frames.
  const std::string Three = ThreeFrames().WriteFile("three.dcm");
  Load(Three);
  // It starts at frame 0, not at frame 3 of the earlier file.
  ExpectFrame(0, 3, FramePicture(Three, 0));
  QTest::mouseClick(Form->NextFrameBtn, Qt::LeftButton);
  ExpectFrame(1, 3, FramePicture(Three, 1));

  // Back to the ten-frame file, again at frame 0 rather than where it was left.
  Load(TenFrames);
  ExpectFrame(0, 10, FramePicture(TenFrames, 0));
  EXPECT_TRUE(Boxes.empty());
}

// After a failed load the shown file is read again for a step; gone by then, the step fails.
TEST_F(FrameTest, FailingStepShowsTheErrorBoxAndKeepsTheWindow) {
  // A copy in the test's own folder, so the test can delete it without touching the shared sample.
  const std::string Path = (TFixtureFolders::Current() / "ten.dcm").string();
  std::filesystem::copy_file(TenFrames, Path);
  Load(Path);
  // To frame 1, "Frame 2 / 10".
  QTest::keyClick(Form->BitBtn1, Qt::Key_PageDown);
  // A failing load; the window keeps showing the copied file at frame 1.
  Load(ImageFile([](ByteBuilder& B) { B.Explicit(0x0020, 0x0011, "IS", "x"); }), "failing.dcm");
  ASSERT_EQ(Boxes.size(), 1u);
  const TWindowState Before = Capture(*Form);
  ASSERT_EQ(Before.FrameText, "Frame 2 / 10");
  // The shown file is gone before the next step.
  std::filesystem::remove(Path);

  // The step must read the file again and fails to open it.
  QTest::keyClick(Form->BitBtn1, Qt::Key_PageDown);

  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[1].Kind, TMessageKind::Error);
  EXPECT_EQ(Boxes[1].Title, Title);
  // The path in the message is the deleted copy's.
  EXPECT_TRUE(Boxes[1].Text.startsWith("Cannot open file \"" + QString::fromStdString(Path)))
      << Boxes[1].Text.toStdString();
  // Frame 2 still shows with its picture, as before the failed step.
  ExpectSameWindow(Before, Capture(*Form));

  // The window goes on working.
  Load(ImageFile(), "after.dcm");
  EXPECT_EQ(Boxes.size(), 2u);
  // A single-frame file hides the frame bar again.
  EXPECT_FALSE(Form->FrameBar->isVisible());
}

// --- Opening and series ------------------------------------------------------------------

// A 2 x 2 8-bit picture of samples 0, First, 128, 255 after a header naming its series and
// instance number (empty: left out).
ByteBuilder Slice(const std::string& Series, const std::string& Instance, int First) {
  ByteBuilder B;
  // The patient name carries the instance number too.
  B.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0010, 0x0010, "PN", "Slice^" + Instance);
  // An empty Series or Instance leaves that element out of the file.
  if (!Series.empty()) B.Explicit(0x0020, 0x0011, "IS", Series);
  if (!Instance.empty()) B.Explicit(0x0020, 0x0013, "IS", Instance);
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
  // The window stretches any range to black..white: a pixel of its own value sets each apart.
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({0, First, 128, 255});
  return B;
}

// FrameTest with a folder of slices; Paths holds them in reading order.
class SeriesTest : public FrameTest {
 protected:
  // Four slices written in a name order unlike their reading order; Paths in reading order.
  void WriteSeries() {
    // Names d, c, a, b carry instances 1, 2, 3, 4, so name order a, b, c, d would give 3, 4, 2, 1,
    // and only ordering by instance number gives Paths' order.
    const struct {
      const char* Name;
      const char* Instance;
      int First;
    } Files[] = {{"d.dcm", "1", 10}, {"c.dcm", "2", 30}, {"a.dcm", "3", 50}, {"b.dcm", "4", 70}};
    // All four are in series 7; First is 10, 30, 50 or 70, so each slice's top-right pixel tells
    // it apart.
    for (const auto& F : Files) Paths.push_back(Slice("7", F.Instance, F.First).WriteFile(F.Name));
    // Not DICOM: left out of the folder's series.
    std::ofstream((Folder() / "notes.txt").string()) << "notes\n";
  }
  // The folder TFixtureFolders::Current returns, opened below as the series folder.
  static std::filesystem::path Folder() { return TFixtureFolders::Current(); }
  void WaitForOrder() {
    // Waits up to 10,000 ms while the window reports Scanning, then requires the series order to
    // be known.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->Scanning(); }, 10000));
    EXPECT_TRUE(Form->SeriesOrdered());
    // Lets the window show what the ordering changed, such as the series label.
    QCoreApplication::processEvents();
  }
  // Shows slice Index (0-based, of Paths) as a load of it alone would, at its place.
  void ExpectSlice(int Index, int Count, bool Failed = false) {
    SCOPED_TRACE("slice " + std::to_string(Index + 1));
    EXPECT_TRUE(Form->SeriesBar->isVisible());
    EXPECT_EQ(Form->SeriesLab->text(), QStringLiteral("%1 / %2").arg(Index + 1).arg(Count) +
                                           (Failed ? QStringLiteral(" failed") : QString()));
    EXPECT_EQ(Form->SeriesIndex(), Index);
    // A failed slice leaves the old picture and labels, so nothing more is checked.
    if (Failed) return;
    // The picture equals the file's frame 0 as a separate decoder draws it.
    EXPECT_TRUE(Shown() == FramePicture(Paths[static_cast<std::size_t>(Index)], 0));
    // Instance numbers run 1 to N in reading order, so slice Index shows image number Index + 1.
    EXPECT_EQ(Form->ImageNumberLab->text(), QStringLiteral("Image Number:%1").arg(Index + 1));
  }
  QStringList Files() const {
    QStringList L;
    for (const std::string& P : Paths) L.push_back(QString::fromStdString(P));
    return L;
  }
  // A synthetic wheel event at 20, 20 in the scroll area's viewport; Delta is the vertical angle
  // delta, 120 for one notch.
  void Wheel(int Delta, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* Port = Form->ScrollBox1->viewport();
    const QPointF At(20, 20);
    // The pixel delta is empty and the event is not inverted, so only the angle delta carries the
    // turn.
    QWheelEvent Event(At, Port->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Modifiers, Qt::NoScrollPhase, false);
    // Sent straight to the viewport, without going through the event queue.
    QApplication::sendEvent(Port, &Event);
  }
  std::vector<std::string> Paths;
};

TEST_F(SeriesTest, CommandLineOpensFilesAndFoldersThroughTheLoadCommand) {
  WriteSeries();
  auto Open = [&](const QStringList& Arguments) {
    QCommandLineParser Parser;
    // The same options the program's own command line uses.
    DescribeCommandLine(Parser);
    // The first argument is the program name, as in argv.
    ASSERT_TRUE(Parser.parse(QStringList{"DICOMViewer"} + Arguments));
    // FilesToOpen turns the parsed arguments into the list OpenFiles takes.
    Form->OpenFiles(FilesToOpen(Parser));
    QCoreApplication::processEvents();
  };
  // Several files: the first given is shown at once, the series is those files.
  const QString A = QString::fromStdString(Paths[2]), D = QString::fromStdString(Paths[0]),
                B = QString::fromStdString(Paths[3]);
  // A is instance 3, D instance 1, B instance 4.
  Open({A, D, B});
  // The first file given shows at once, before the order is known.
  EXPECT_EQ(Form->ImageNumberLab->text(), "Image Number:3");
  WaitForOrder();
  // The series is only the given files, sorted by instance: D, A, B.
  EXPECT_EQ(Form->SeriesFiles(), (QStringList{D, A, B}));
  // A is second of three.
  EXPECT_EQ(Form->SeriesLab->text(), "2 / 3");
  // A folder: its first picture in reading order, the folder's pictures only.
  Open({QString::fromStdString(Folder().string())});
  WaitForOrder();
  // The four slices in reading order; the text file is left out.
  EXPECT_EQ(Form->SeriesFiles(), Files());
  ExpectSlice(0, 4);
  // One file: its folder's series.
  Open({B});
  EXPECT_EQ(Form->ImageNumberLab->text(), "Image Number:4");
  WaitForOrder();
  ExpectSlice(3, 4);
  // The command line never asks the file dialog.
  EXPECT_EQ(DialogsShown, 0);
  EXPECT_TRUE(Boxes.empty());

  // A file that cannot be opened: the load command's box, the window as it was.
  const TWindowState Before = Capture(*Form);
  // A file missing from the same folder.
  const QString Missing = QString::fromStdString((Folder() / "missing.dcm").string());
  Open({Missing});
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Kind, TMessageKind::Error);
  EXPECT_TRUE(Boxes[0].Text.startsWith("Cannot open file \"" + Missing))
      << Boxes[0].Text.toStdString();
  ExpectSameWindow(Before, Capture(*Form));
  // The series stays where it was, on the fourth slice.
  EXPECT_EQ(Form->SeriesLab->text(), "4 / 4");
}

TEST_F(SeriesTest, DroppedFolderOrFilesOpenAsFromTheCommandLine) {
  WriteSeries();
  // A drag enter and then a drop of local file URLs, both sent straight to the window.
  auto Drop = [&](const std::vector<std::string>& Dropped) {
    QMimeData Data;
    QList<QUrl> Urls;
    for (const std::string& P : Dropped)
      Urls.push_back(QUrl::fromLocalFile(QString::fromStdString(P)));
    Data.setUrls(Urls);
    // A point on the picture, in the window's coordinates.
    const QPoint At = Form->Image1->mapTo(Form.get(), QPoint(1, 1));
    QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &Enter);
    // The window must accept the drag before it can get the drop.
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent DropEvent(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &DropEvent);
    EXPECT_TRUE(DropEvent.isAccepted());
    QCoreApplication::processEvents();
  };
  Drop({Folder().string()});
  WaitForOrder();
  ExpectSlice(0, 4);
  // Dropped as instance 4, then instance 2.
  Drop({Paths[3], Paths[1]});
  // The first dropped file shows at once.
  EXPECT_EQ(Form->ImageNumberLab->text(), "Image Number:4");
  WaitForOrder();
  // Sorted by instance: Paths[1], then Paths[3], so the shown file is second of two.
  EXPECT_EQ(Form->SeriesFiles(),
            (QStringList{QString::fromStdString(Paths[1]), QString::fromStdString(Paths[3])}));
  EXPECT_EQ(Form->SeriesLab->text(), "2 / 2");
  EXPECT_EQ(DialogsShown, 0);
  EXPECT_TRUE(Boxes.empty());

  // A folder without pictures: a box, and the window as it was.
  const std::filesystem::path Empty = Folder() / "empty";
  // A folder with no files at all.
  std::filesystem::create_directory(Empty);
  const TWindowState Before = Capture(*Form);
  Drop({Empty.string()});
  // The box comes once the folder has been searched, so the test waits for it instead of checking
  // at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Boxes.empty(); }));
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Kind, TMessageKind::Plain);
  EXPECT_EQ(Boxes[0].Text,
            "No DICOM picture was found in \"" + QString::fromStdString(Empty.string()) + "\".");
  ExpectSameWindow(Before, Capture(*Form));
  Boxes.clear();

  // Something that is not a local file is not taken.
  QMimeData Text;
  // Plain text, no URLs.
  Text.setText("x");
  QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
  // Cleared first, so an accepted event could only come from the window.
  Enter.setAccepted(false);
  QApplication::sendEvent(Form.get(), &Enter);
  EXPECT_FALSE(Enter.isAccepted());
}

TEST_F(SeriesTest, CtrlORunsTheLoadCommandFromAnyControl) {
  WriteSeries();
  // Paths[1] is instance 2.
  Answer = QString::fromStdString(Paths[1]);
  // Ctrl+O from the button and from the picture's scroll area.
  for (QWidget* W :
       {static_cast<QWidget*>(Form->BitBtn1), static_cast<QWidget*>(Form->ScrollBox1)}) {
    W->setFocus();
    QTest::keyClick(W, Qt::Key_O, Qt::ControlModifier);
  }
  // One dialog for each Ctrl+O.
  EXPECT_EQ(DialogsShown, 2);
  EXPECT_EQ(Form->ImageNumberLab->text(), "Image Number:2");
  Answer.clear();  // cancelled: nothing changes
  const TWindowState Before = Capture(*Form);
  // A third Ctrl+O, answered with cancel.
  QTest::keyClick(Form->BitBtn1, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(DialogsShown, 3);
  ExpectSameWindow(Before, Capture(*Form));
  EXPECT_TRUE(Boxes.empty());
}

// F1 shows the program's name and version (the project's one number) and changes nothing else.
TEST_F(SeriesTest, F1ShowsTheAboutBoxWithTheVersion) {
  WriteSeries();
  Answer = QString::fromStdString(Paths[1]);
  // Calls the load button's handler directly, with Paths[1] as the dialog answer.
  Form->BitBtn1Click();
  const TWindowState Before = Capture(*Form);
  // F1 with the focus on the load button.
  QTest::keyClick(Form->BitBtn1, Qt::Key_F1);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Kind, TMessageKind::Plain);
  // Titled "About", not with the program's title.
  EXPECT_EQ(Boxes[0].Title, "About");
  // DICOMVIEWER_VERSION is a string literal joined to the text at compile time; the version ends
  // the box's first line.
  EXPECT_TRUE(Boxes[0].Text.startsWith("DICOM Viewer " DICOMVIEWER_VERSION "\n"))
      << Boxes[0].Text.toStdString();
  ExpectSameWindow(Before, Capture(*Form));
}

// A file loaded ahead brings what the status line says of its picture (its rescale and unit)
// along with it when stepped to, and back again.
TEST_F(SeriesTest, AFileLoadedAheadShowsItsOwnRescaleInTheStatusLine) {
  // A CT slice with a rescale intercept of -1024 and a slope of 1.
  ByteBuilder CT = Slice("7", "1", 10);
  CT.Explicit(0x0008, 0x0060, "CS", "CT").Explicit(0x0028, 0x1052, "DS", "-1024 ");
  CT.Explicit(0x0028, 0x1053, "DS", "1 ");
  Paths.push_back(CT.WriteFile("a.dcm"));
  // A second slice, instance 2, with no rescale.
  Paths.push_back(Slice("7", "2", 30).WriteFile("b.dcm"));
  Load(Paths[0]);
  WaitForOrder();
  // The CT slice's status line names HU and the automatic window.
  EXPECT_TRUE(Form->StatusLine->text().contains(QStringLiteral(" HU (auto)")))
      << Form->StatusLine->text().toStdString();
  // Steps only once slice 2 has been loaded ahead, so the step uses the file loaded ahead.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->SeriesFileReady(1); }));
  // StepFile(1) moves one file forward.
  Form->StepFile(1);
  ExpectSlice(1, 2);
  // The second file has no rescale, so no HU.
  EXPECT_FALSE(Form->StatusLine->text().contains(QStringLiteral("HU")))
      << Form->StatusLine->text().toStdString();
  // Steps back only once slice 1 is loaded ahead in turn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->SeriesFileReady(0); }));
  Form->StepFile(-1);
  ExpectSlice(0, 2);
  EXPECT_TRUE(Form->StatusLine->text().contains(QStringLiteral(" HU (auto)")));
}

TEST_F(SeriesTest, KeysAndButtonsStepAroundTheEndsAndTheWheelStopsThere) {
  WriteSeries();
  // Paths[1], the second slice.
  Load(Paths[1]);
  WaitForOrder();
  ExpectSlice(1, 4);
  // The next and the previous file are loaded ahead.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Form->SeriesFileReady(2) && Form->SeriesFileReady(0); }));
  // Only the neighbours are loaded ahead: slice 4 is two away.
  EXPECT_FALSE(Form->SeriesFileReady(3));
  EXPECT_EQ(Form->SeriesBar->geometry(), QRect(544, 494, 256, 33));
  const QRect Bar = Form->SeriesBar->geometry();
  EXPECT_FALSE(Bar.intersects(Form->FrameBar->geometry()));
  EXPECT_FALSE(Bar.intersects(Form->BitBtn1->geometry()));
  EXPECT_FALSE(Bar.intersects(Form->PageControl1->geometry()));
  for (auto Member : AllLabels) EXPECT_FALSE(Bar.intersects((Form.get()->*Member)->geometry()));

  struct TStep {
    std::function<void()> Do;
    const char* What;
    int Shown;
  };
  // Keys go to the scroll area on the picture page.
  const auto Key = [&](Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier) {
    return [this, K, M] { QTest::keyClick(Form->ScrollBox1, K, M); };
  };
  const auto Click = [&](QToolButton* TForm1::*Button) {
    return [this, Button] { QTest::mouseClick(Form.get()->*Button, Qt::LeftButton); };
  };
  // From index 1: keys and buttons wrap at the ends, from 3 to 0 and from 0 to 3, while the wheel
  // stops there.
  const TStep Steps[] = {
      {Key(Qt::Key_Right, Qt::ControlModifier), "Ctrl+Right", 2},
      {Key(Qt::Key_Right, Qt::ControlModifier), "Ctrl+Right", 3},
      {Key(Qt::Key_Right, Qt::ControlModifier), "Ctrl+Right past the last", 0},
      {Key(Qt::Key_Left, Qt::ControlModifier), "Ctrl+Left past the first", 3},
      {Key(Qt::Key_Home), "Home", 0},
      {Click(&TForm1::PriorFileBtn), "prior button past the first", 3},
      {Click(&TForm1::NextFileBtn), "next button past the last", 0},
      {Key(Qt::Key_End), "End", 3},
      {[this] { Wheel(-120); }, "wheel towards the user at the last", 3},
      {[this] { Wheel(120); }, "wheel away", 2},
      {[this] { Wheel(60); }, "half a notch", 2},
      {[this] { Wheel(60); }, "the other half", 1},
      {[this] { Wheel(360); }, "three notches past the first", 0},
      {[this] { Wheel(-240); }, "two notches towards the user", 2},
      {[this] { Wheel(-120, Qt::ControlModifier); }, "Ctrl+wheel is not a step", 2},
  };
  // Wheel turns add up: two half notches of 60 make one step, from 2 to 1; three notches from 1
  // stop at 0; -240 from 0 moves two forward to 2; a negative delta, towards the user, steps
  // forward.
  Form->ScrollBox1->setFocus();
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.What);
    // Each step runs and its queued events are handled before the check.
    S.Do();
    QCoreApplication::processEvents();
    ExpectSlice(S.Shown, 4);
  }
  EXPECT_TRUE(Boxes.empty());

  // On the element list the keys are the list's.
  Form->PageControl1->setCurrentIndex(1);
  Form->StringGrid1->setFocus();
  QTest::keyClick(Form->StringGrid1, Qt::Key_Home);
  // Ctrl+Right with the list focused leaves the series at index 2, where the steps ended.
  QTest::keyClick(Form->StringGrid1, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(Form->SeriesIndex(), 2);

  // A file alone in its folder has no series bar.
  Form->PageControl1->setCurrentIndex(0);
  // A folder holding one copy of the first slice.
  const std::filesystem::path Alone = Folder() / "alone";
  std::filesystem::create_directory(Alone);
  std::filesystem::copy_file(Paths[0], Alone / "only.dcm");
  Load((Alone / "only.dcm").string());
  WaitForOrder();
  EXPECT_FALSE(Form->SeriesBar->isVisible());
  // The next-file key is off as well as the bar hidden.
  EXPECT_FALSE(Form->NextFileKey->isEnabled());
}

// A file alone in its folder: the wheel steps through its frames, stopping at the ends.
TEST_F(SeriesTest, WheelStepsTheFramesOfAFileAlone) {
  // A copy of the ten-frame sample alone in the test's folder.
  const std::string Path = (Folder() / "ten.dcm").string();
  std::filesystem::copy_file(TenFrames, Path);
  Load(Path);
  WaitForOrder();
  EXPECT_FALSE(Form->SeriesBar->isVisible());
  // From frame 0: -120 goes to 1, -240 two more to 3, 120 back to 2, 600 (five notches) stops at
  // 0, and -120 goes to 1.
  for (const auto& [Delta, Frame] :
       {std::pair{-120, 1}, {-240, 3}, {120, 2}, {600, 0}, {-120, 1}}) {
    Wheel(Delta);
    ExpectFrame(Frame, 10, FramePicture(TenFrames, Frame));
  }
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(SeriesTest, AFailingFileIsMarkedWithoutABoxAndSteppingGoesOn) {
  // A first slice, series 1 instance 1.
  Paths.push_back(Slice("1", "1", 10).WriteFile("1.dcm"));
  // Declares a picture the decoder would build but the window refuses: fails when drawn.
  ByteBuilder Huge;
  Huge.Preamble().Meta("1.2.840.10008.1.2.1").Explicit(0x0020, 0x0011, "IS", "1");
  Huge.Explicit(0x0020, 0x0013, "IS", "2");
  // 16384 x 12000 = 196,608,000 one-byte samples declared over four stored bytes.
  Huge.ExplicitUS(0x0028, 0x0010, 16384).ExplicitUS(0x0028, 0x0011, 12000);
  Huge.ExplicitUS(0x0028, 0x0100, 8).ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({1, 2, 3, 4});
  Paths.push_back(Huge.WriteFile("2.dcm"));
  Paths.push_back(Slice("1", "3", 30).WriteFile("3.dcm"));
  // The first slice loads fine.
  Load(Paths[0]);
  WaitForOrder();
  ExpectSlice(0, 3);
  const TWindowState Before = Capture(*Form);

  // Ctrl+Right to the huge file.
  QTest::keyClick(Form->BitBtn1, Qt::Key_Right, Qt::ControlModifier);
  // Its place is taken and marked failed, with no box.
  ExpectSlice(1, 3, true);
  const auto TextColour = [this] {
    return Form->SeriesLab->palette().color(Form->SeriesLab->foregroundRole());
  };
  // The failed label is drawn red.
  EXPECT_EQ(TextColour(), QColor(Qt::red));
  EXPECT_TRUE(Boxes.empty());
  // The picture and labels of slice 1 stay.
  ExpectSameWindow(Before, Capture(*Form));
  // The failure's message goes to the label's tooltip.
  EXPECT_TRUE(Form->SeriesLab->toolTip().contains("Out of memory"))
      << Form->SeriesLab->toolTip().toStdString();

  QTest::keyClick(Form->BitBtn1, Qt::Key_Right, Qt::ControlModifier);
  ExpectSlice(2, 3);
  // A good file clears the red.
  EXPECT_NE(TextColour(), QColor(Qt::red));
  // Its tooltip is the file's path.
  EXPECT_EQ(Form->SeriesLab->toolTip(), QString::fromStdString(Paths[2]));
  QTest::keyClick(Form->BitBtn1, Qt::Key_Left, Qt::ControlModifier);
  // Stepping back marks the same file failed again.
  ExpectSlice(1, 3, true);
  QTest::keyClick(Form->BitBtn1, Qt::Key_Left, Qt::ControlModifier);
  ExpectSlice(0, 3);
  // The window still has the file it shows: its frames, its list.
  EXPECT_EQ(Form->Session().FileName(), Paths[0]);
  EXPECT_TRUE(Boxes.empty());
}

// --- Text rules ----------------------------------------------------------------------------

struct TDisplayCase {
  std::string Bytes;
  QString Shown;
};

class DisplayTextTest : public testing::TestWithParam<TDisplayCase> {};

// DisplayText maps each byte to exactly one character.
TEST_P(DisplayTextTest, ShowsEachByteAsOneVisibleCharacter) {
  EXPECT_EQ(DisplayText(GetParam().Bytes), GetParam().Shown);
}

// Bytes above 0x7F follow Windows-1252; 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character there
// and show as U+FFFD; control bytes show as middle dots; 0xAD, the soft hyphen, shows as the
// hyphen U+2010.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DisplayTextTest,
    testing::Values(TDisplayCase{"Doe^Jane", "Doe^Jane"},
                    TDisplayCase{std::string("a\0b", 3), QString::fromUtf8("a\u00B7b")},
                    TDisplayCase{"\t\n\r\x1F", QString::fromUtf8("\u00B7\u00B7\u00B7\u00B7")},
                    TDisplayCase{"\x7F", QString::fromUtf8("\u00B7")},
                    TDisplayCase{"\x80\x82\x85\x8A\x8C\x8E",
                                 QString::fromUtf8("\u20AC\u201A\u2026\u0160\u0152\u017D")},
                    TDisplayCase{"\x91\x93\x96\x97\x99\x9F",
                                 QString::fromUtf8("\u2018\u201C\u2013\u2014\u2122\u0178")},
                    TDisplayCase{"\x81\x8D\x8F\x90\x9D",
                                 QString::fromUtf8("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD")},
                    TDisplayCase{"\xA0\xAD\xB5\xBE\xE9\xFF",
                                 QString::fromUtf8("\u00A0\u2010\u00B5\u00BE\u00E9\u00FF")}));

TEST(DisplayText, NeverDrawsAByteAsNothing) {
  std::string Every;
  for (int B = 0; B < 256; ++B) Every.push_back(static_cast<char>(B));
  const QString Shown = DisplayText(Every);
  // One character per byte, 256.
  ASSERT_EQ(Shown.size(), 256);
  // No character is a control or a format character such as the soft hyphen, which would draw as
  // nothing.
  for (QChar C : Shown) {
    EXPECT_NE(C.category(), QChar::Other_Control) << int(C.unicode());
    EXPECT_NE(C.category(), QChar::Other_Format) << int(C.unicode());
  }
}

struct TMessageCase {
  std::string Message;
  QString Shown;
};

class ErrorBoxTextTest : public testing::TestWithParam<TMessageCase> {};

// A period is added only when the last byte compares above ".", 0x2E: "/" 0x2F and "0" 0x30 get
// one, "-" 0x2D and "!" 0x21 do not, nor does "." itself.
TEST_P(ErrorBoxTextTest, AppendsAPointAfterCharactersThatComeAfterIt) {
  EXPECT_EQ(MessageText(ErrorBoxMessage(GetParam().Message)), GetParam().Shown);
}

// The quote 0x27 is below 0x2E, so "'\xE9'" gets no period, while "'1\xE9" ends in 0xE9 and does;
// an empty message stays empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    testing::Values(TMessageCase{"Stream read error", "Stream read error."},
                    TMessageCase{"Already ends.", "Already ends."},
                    TMessageCase{"Ends in a hyphen -", "Ends in a hyphen -"},
                    TMessageCase{"Ends in a bang!", "Ends in a bang!"},
                    TMessageCase{"path/", "path/."}, TMessageCase{"digit 0", "digit 0."},
                    TMessageCase{"", ""},
                    // A byte above 0x7F is after "." when bytes compare unsigned.
                    TMessageCase{"'\xE9'", QString::fromUtf8("'\u00E9'")},
                    TMessageCase{"'1\xE9", QString::fromUtf8("'1\u00E9.")},
                    // File names come in UTF-8; control bytes still show.
                    TMessageCase{"M\xC3\xBCller\x01z", QString::fromUtf8("M\u00FCller\u00B7z.")}));

struct TTitleCase {
  QString ProgramPath, Title;
};

class ApplicationTitleTest : public testing::TestWithParam<TTitleCase> {};

// The name is the file name up to its first dot: "Dicom.Viewer.bin" gives "Dicom", dots in folder
// names do not count, and ".hidden" gives an empty title; the first character stays as it is, so
// "viewer_TESTS" gives "viewer_tests".
TEST_P(ApplicationTitleTest, KeepsTheFirstCharacterAndLowersTheRest) {
  EXPECT_EQ(ApplicationTitleFrom(GetParam().ProgramPath), GetParam().Title);
}

INSTANTIATE_TEST_SUITE_P(Paths, ApplicationTitleTest,
                         testing::Values(TTitleCase{"/usr/local/bin/DICOMViewer", "Dicomviewer"},
                                         TTitleCase{"DICOMViewer.exe", "Dicomviewer"},
                                         TTitleCase{"/opt/v1.2/Dicom.Viewer.bin", "Dicom"},
                                         TTitleCase{"/tmp/viewer_TESTS", "viewer_tests"},
                                         TTitleCase{QString::fromUtf8("/x/\u00C4RZTE-VIEW"),
                                                    QString::fromUtf8("\u00C4rzte-view")},
                                         TTitleCase{"/x/1ABC", "1abc"},
                                         TTitleCase{"/x/.hidden", ""}));

// The running program is viewer_tests, whose title is Title.
TEST(ApplicationTitle, ComesFromTheRunningProgram) { EXPECT_EQ(ApplicationTitle(), Title); }

struct TSeparatorCase {
  QLocale Locale;
  char Separator;
};

class DecimalSeparatorTest : public testing::TestWithParam<TSeparatorCase> {};

// German gives its own one-byte ","; the Egyptian Arabic case expects "." in place of that
// locale's own mark.
TEST_P(DecimalSeparatorTest, TakesTheLocalesPointWhenItIsOneByte) {
  EXPECT_EQ(DecimalSeparatorFor(GetParam().Locale), GetParam().Separator);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DecimalSeparatorTest,
    testing::Values(TSeparatorCase{QLocale(QLocale::English, QLocale::UnitedStates), '.'},
                    TSeparatorCase{QLocale(QLocale::German, QLocale::Germany), ','},
                    TSeparatorCase{QLocale(QLocale::Arabic, QLocale::Egypt), '.'},
                    TSeparatorCase{QLocale::c(), '.'}));

}  // namespace

int main(int argc, char* argv[]) {
  // Tests run without a display, also when listed at build time.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication comes first: the tests build widgets, and Qt takes its own options out of argc
  // and argv before googletest reads the rest.
  QApplication Application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  // Returns 0 only when every test passes.
  return RUN_ALL_TESTS();
}
