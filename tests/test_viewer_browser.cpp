// The study browser as a user meets it, offscreen: a CD's DICOMDIR or a folder listed on the
// worker without the window waiting, its rows, the thumbnails following, Enter and a
// double-click opening a series, and the newest listing winning.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/ByteBuilder.h"
#include "viewer/StudyBrowser.h"
#include "viewer/Unit1.h"

namespace {

namespace fs = std::filesystem;

QString FileSet() { return QStringLiteral(DICOM_TEST_DATA "/dicomdir"); }

class BrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    Browser = std::make_unique<TStudyBrowser>();
    Browser->OpenSeries = [this](const QStringList& Files) { Opened.push_back(Files); };
    Browser->show();
    QCoreApplication::processEvents();
  }
  void WaitForListing() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Browser->Listing(); }, 10000));
  }
  QStringList Names(const QStringList& Files) {
    QStringList N;
    for (const QString& F : Files)
      N.push_back(QString::fromStdString(fs::path(F.toStdString()).filename()));
    return N;
  }
  std::unique_ptr<TStudyBrowser> Browser;
  std::vector<QStringList> Opened;
};

TEST_F(BrowserTest, ListsTheFileSetsPatientsStudiesAndSeriesWithTheirThumbnails) {
  Browser->Open(FileSet());
  EXPECT_TRUE(Browser->Listing());
  WaitForListing();
  QTreeWidget* Tree = Browser->StudyTree;
  ASSERT_EQ(Tree->topLevelItemCount(), 2);
  QTreeWidgetItem* Archibald = Tree->topLevelItem(0);
  EXPECT_EQ(Archibald->text(TStudyBrowser::ccName), "Doe^Archibald   ID 77654033");
  ASSERT_EQ(Archibald->childCount(), 2);
  QTreeWidgetItem* Spine = Archibald->child(0);
  EXPECT_EQ(Spine->text(TStudyBrowser::ccName), "XR C Spine Comp Min 4 Views");
  EXPECT_EQ(Spine->text(TStudyBrowser::ccDate), "2001-01-01");
  EXPECT_EQ(Spine->text(TStudyBrowser::ccImages), "3");
  QTreeWidgetItem* Head = Archibald->child(1)->child(0);
  EXPECT_EQ(Head->text(TStudyBrowser::ccName), "Series 2");  // the record has no description
  EXPECT_EQ(Head->text(TStudyBrowser::ccModality), "CT");
  EXPECT_EQ(Head->text(TStudyBrowser::ccNumber), "2");
  EXPECT_EQ(Head->text(TStudyBrowser::ccImages), "4");
  EXPECT_EQ(Tree->topLevelItem(1)->childCount(), 4);
  EXPECT_TRUE(Browser->SourceLab->text().startsWith("DICOMDIR of "));
  EXPECT_TRUE(Browser->StatusLab->text().startsWith("2 patients, 6 studies, 13 series, 31 images"))
      << Browser->StatusLab->text().toStdString();
  // The first series is the current row; the thumbnails follow, one per series.
  EXPECT_EQ(Tree->currentItem(), Browser->SeriesItem(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Browser->ThumbnailsShown() == 13; }, 10000));
  const QImage Thumbnail = Browser->SeriesItem(3)
                               ->icon(TStudyBrowser::ccName)
                               .pixmap(TStudyBrowser::ThumbnailSide)
                               .toImage();
  EXPECT_EQ(Thumbnail.width(), TStudyBrowser::ThumbnailSide);
  // The CT's 16 x 16 picture in the middle of the square: not the placeholder's grey.
  EXPECT_NE(Thumbnail.pixel(32, 32), QColor(48, 48, 48).rgb());
}

TEST_F(BrowserTest, EnterAndADoubleClickOpenASeriesInReadingOrder) {
  Browser->Open(FileSet());
  WaitForListing();
  QTreeWidget* Tree = Browser->StudyTree;
  // Enter on a series: its files by instance number.
  Tree->setCurrentItem(Browser->SeriesItem(3));
  QTest::keyClick(Tree, Qt::Key_Return);
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Names(Opened[0]), (QStringList{"17106", "17136", "17166", "17196"}));
  EXPECT_EQ(Opened[0][0], FileSet() + "/77654033/CT2/17106");
  // Enter on a study: its first series.
  Tree->setCurrentItem(Tree->topLevelItem(1)->child(0));
  QTest::keyClick(Tree, Qt::Key_Enter);
  ASSERT_EQ(Opened.size(), 2u);
  EXPECT_EQ(Names(Opened[1]), (QStringList{"6293", "6924"}));
  // A double-click on a series (its first press makes the row the one pressed, as a mouse's
  // does).
  QTreeWidgetItem* MR700 = Browser->SeriesItem(12);
  Tree->scrollToItem(MR700);
  const QPoint Row = Tree->visualItemRect(MR700).center();
  QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, Row);
  QTest::mouseDClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, Row);
  ASSERT_EQ(Opened.size(), 3u);
  EXPECT_EQ(Opened[2].size(), 7);
  // A double-click on a study folds it and opens nothing.
  QTreeWidgetItem* Study = Tree->topLevelItem(0)->child(0);
  Tree->scrollToItem(Study);
  const QPoint StudyRow = Tree->visualItemRect(Study).center();
  QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, StudyRow);
  QTest::mouseDClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, StudyRow);
  EXPECT_FALSE(Study->isExpanded());
  EXPECT_EQ(Opened.size(), 3u);
}

TEST_F(BrowserTest, TheNewestListingWins) {
  const fs::path Empty = TFixtureFolders::Current() / "empty";
  fs::create_directories(Empty);
  Browser->Open(FileSet());
  Browser->Open(QString::fromStdString(Empty.string()));
  WaitForListing();
  EXPECT_EQ(Browser->StudyTree->topLevelItemCount(), 0);
  // Whatever the older request still sends is dropped.
  QTest::qWait(200);
  EXPECT_EQ(Browser->StudyTree->topLevelItemCount(), 0);
  EXPECT_EQ(Browser->ThumbnailsShown(), 0u);
  EXPECT_TRUE(Browser->StatusLab->text().startsWith("0 patients, 0 studies, 0 series, 0 images"));
}

// --- The main window opening CDs, DICOMDIRs and folders through the browser ---------------

// A 2 x 2 picture of one study and series (instance Instance), for folders of several series.
std::string WriteSlice(const fs::path& Path, const std::string& SeriesUID, int Instance) {
  ByteBuilder B;
  B.Preamble().Meta("1.2.840.10008.1.2.1");
  B.Explicit(0x0010, 0x0010, "PN", "Ann^A ").Explicit(0x0020, 0x000D, "UI", "1.2.3.4 ");
  B.Explicit(0x0020, 0x000E, "UI", SeriesUID + " ");
  B.Explicit(0x0020, 0x0013, "IS", std::to_string(Instance) + " ");
  B.ExplicitUS(0x0028, 0x0010, 2).ExplicitUS(0x0028, 0x0011, 2).ExplicitUS(0x0028, 0x0100, 8);
  B.ExplicitHeader(0x7FE0, 0x0010, "OB", 4).Bytes({0, 64, 128, 255});
  fs::create_directories(Path.parent_path());
  fs::rename(B.WriteFile("slice.tmp"), Path);
  return Path.string();
}

class FormStudyTest : public testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TForm1>();
    Form->ChooseFile = [this] { return Answer; };
    Form->ShowMessageBox = [this](TForm1::TMessageKind, const QString&, const QString& Text) {
      Boxes.push_back(Text);
    };
    Form->show();
    QCoreApplication::processEvents();
  }
  // Waits until what was opened is shown: the browser's listing read and the first file loaded.
  void WaitForOpening() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->StudyBrowser->Listing() && !Form->Scanning(); },
                                10000));
    QCoreApplication::processEvents();
  }
  QString Shown() const { return QString::fromStdString(Form->Session().FileName()); }
  // The main window active again (the browser takes the focus when it shows), so its keys work.
  void Activate() {
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == Form.get(); }));
  }
  QStringList Names(const QStringList& Files) const {
    QStringList N;
    for (const QString& F : Files)
      N.push_back(QString::fromStdString(fs::path(F.toStdString()).filename()));
    return N;
  }
  std::unique_ptr<TForm1> Form;
  QString Answer;
  QStringList Boxes;
};

TEST_F(FormStudyTest, ACDsRootOrItsDICOMDIRShowsTheFirstSeriesWithTheBrowser) {
  const QString Root = FileSet();
  const QString First = Root + "/77654033/CR1/6154";
  // Given on the command line (or dropped) as the folder, as its DICOMDIR; chosen with Ctrl+O.
  const std::vector<std::function<void()>> Ways = {
      [&] { Form->OpenFiles({Root}); }, [&] { Form->OpenFiles({Root + "/DICOMDIR"}); },
      [&] {
        Answer = Root + "/DICOMDIR";
        Activate();
        QTest::keyClick(Form->BitBtn1, Qt::Key_O, Qt::ControlModifier);
      }};
  for (std::size_t Way = 0; Way < Ways.size(); ++Way) {
    SCOPED_TRACE("way " + std::to_string(Way));
    Form->StudyBrowser->hide();
    Ways[Way]();
    WaitForOpening();
    EXPECT_TRUE(Form->StudyBrowser->isVisible());
    EXPECT_EQ(Form->StudyBrowser->List().SeriesCount(), 13u);
    EXPECT_EQ(Shown(), First);
    EXPECT_EQ(Form->SeriesFiles(), QStringList{First});
    EXPECT_EQ(Form->Label1->text(), "Doe^Archibald  ");  // the name's padding, a blank, no sex
  }
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join("; ").toStdString();
}

TEST_F(FormStudyTest, ASeriesOpenedInTheBrowserIsTheSeriesTheWindowStepsThrough) {
  Form->OpenFiles({FileSet()});
  WaitForOpening();
  QTreeWidget* Tree = Form->StudyBrowser->StudyTree;
  Tree->setCurrentItem(Form->StudyBrowser->SeriesItem(12));  // MR 700: seven images
  QTest::keyClick(Tree, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(Names(Form->SeriesFiles()),
            (QStringList{"4558", "4528", "4588", "4467", "4618", "4678", "4648"}));
  EXPECT_TRUE(Form->SeriesOrdered());
  EXPECT_FALSE(Form->Scanning());
  EXPECT_EQ(Form->SeriesLab->text(), "1 / 7");
  EXPECT_EQ(Form->ImageNumberLab->text(), "Image Number:1");
  Form->StepFile(1);
  EXPECT_EQ(Form->SeriesLab->text(), "2 / 7");
  EXPECT_TRUE(Shown().endsWith("/MR700/4528"));
  // Stepping stays within the series even once the idle moment has passed.
  QTest::qWait(400);
  EXPECT_EQ(Form->SeriesFiles().size(), 7);
}

TEST_F(FormStudyTest, CtrlBBringsTheBrowserBackOnceSomethingWasListed) {
  QTest::keyClick(Form->BitBtn1, Qt::Key_B, Qt::ControlModifier);
  EXPECT_FALSE(Form->StudyBrowser->isVisible());  // nothing listed yet
  Form->OpenFiles({FileSet()});
  WaitForOpening();
  Form->StudyBrowser->close();
  EXPECT_FALSE(Form->StudyBrowser->isVisible());
  Activate();
  QTest::keyClick(Form->BitBtn1, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(Form->StudyBrowser->isVisible());
  EXPECT_EQ(Form->StudyBrowser->List().SeriesCount(), 13u);
}

TEST_F(FormStudyTest, AMissingDICOMDIRIsAMissingFileAsBefore) {
  const QString Missing =
      QString::fromStdString((TFixtureFolders::Current() / "cd" / "DICOMDIR").string());
  Form->OpenFiles({Missing});
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_TRUE(Boxes[0].startsWith("Cannot open file \"" + Missing)) << Boxes[0].toStdString();
  EXPECT_FALSE(Form->StudyBrowser->Listing());
}

TEST_F(FormStudyTest, AFileOpenedWhileACDIsListedWins) {
  const std::string Other = WriteSlice(TFixtureFolders::Current() / "other" / "IM1", "1.2.9", 5);
  Form->OpenFiles({FileSet()});
  Answer = QString::fromStdString(Other);
  Form->BitBtn1Click();  // before the listing has come back
  WaitForOpening();
  QTest::qWait(100);
  EXPECT_EQ(Shown().toStdString(), Other);
  EXPECT_EQ(Form->ImageNumberLab->text(), "Image Number:5");
  // The listing itself still fills the browser, for Ctrl+B.
  EXPECT_EQ(Form->StudyBrowser->List().SeriesCount(), 13u);
}

TEST_F(FormStudyTest, FoldersOfSeveralSeriesBrowseAndOneSeriesLoadsDirectly) {
  const fs::path Root = TFixtureFolders::Current();
  // Two series in folders of their own: the browser, and the first series shown.
  const std::string A1 = WriteSlice(Root / "two" / "SE1" / "IM2", "1.2.3.4.1", 1);
  WriteSlice(Root / "two" / "SE1" / "IM1", "1.2.3.4.1", 2);
  WriteSlice(Root / "two" / "SE2" / "IM1", "1.2.3.4.2", 1);
  Form->OpenFiles({QString::fromStdString((Root / "two").string())});
  WaitForOpening();
  EXPECT_TRUE(Form->StudyBrowser->isVisible());
  EXPECT_EQ(Shown().toStdString(), A1);
  EXPECT_EQ(Form->SeriesFiles().size(), 2);
  // One series below the folder opened, as on a CD without a DICOMDIR: loaded, no browser.
  Form->StudyBrowser->hide();
  const std::string B1 = WriteSlice(Root / "cd" / "DICOM" / "S1" / "IM9", "1.2.3.4.9", 1);
  WriteSlice(Root / "cd" / "DICOM" / "S1" / "IM8", "1.2.3.4.9", 2);
  Form->OpenFiles({QString::fromStdString((Root / "cd").string())});
  WaitForOpening();
  EXPECT_FALSE(Form->StudyBrowser->isVisible());
  EXPECT_EQ(Shown().toStdString(), B1);
  EXPECT_EQ(Names(Form->SeriesFiles()), (QStringList{"IM9", "IM8"}));
  // A CD whose DICOMDIR names one series that is there: loaded, no browser.
  const fs::path CD = Root / "one";
  fs::create_directories(CD / "77654033" / "CR1");
  fs::copy_file(FileSet().toStdString() + "/DICOMDIR", CD / "DICOMDIR");
  fs::copy_file(FileSet().toStdString() + "/77654033/CR1/6154", CD / "77654033" / "CR1" / "6154");
  Form->OpenFiles({QString::fromStdString(CD.string())});
  WaitForOpening();
  EXPECT_FALSE(Form->StudyBrowser->isVisible());
  EXPECT_EQ(Shown().toStdString(), (CD / "77654033" / "CR1" / "6154").string());
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join("; ").toStdString();
}

}  // namespace

TEST(StudyBrowserText, RecordTextsReadTheirRecordsCharacterSet) {
  // Latin-1, UTF-8, Japanese by escape sequences (a person name's groups), and none declared.
  EXPECT_EQ(TStudyBrowser::RecordText("Buc^J\xE9r\xF4me", "ISO_IR 100", {'P', 'N'}),
            QString::fromUtf8("Buc^Jérôme"));
  EXPECT_EQ(
      TStudyBrowser::RecordText("\xE7\x8E\x8B^\xE5\xB0\x8F\xE4\xB8\x9C", "ISO_IR 192", {'P', 'N'}),
      QString::fromUtf8("王^小东"));
  EXPECT_EQ(TStudyBrowser::RecordText("Yamada^Tarou=\x1B$B;3ED\x1B(B^\x1B$BB@O:\x1B(B",
                                      "\\ISO 2022 IR 87", {'P', 'N'}),
            QString::fromUtf8("Yamada^Tarou=山田^太郎"));
  EXPECT_EQ(TStudyBrowser::RecordText("\xE9", ""), QString::fromUtf8("é"));
}
