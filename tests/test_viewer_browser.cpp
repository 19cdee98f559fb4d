// The study browser as a user meets it, offscreen: a CD's DICOMDIR or a folder listed on the
// worker without the window waiting, its rows, the thumbnails following, Enter and a
// double-click opening a series, and the newest listing winning.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/ByteBuilder.h"
#include "viewer/StudyBrowser.h"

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

}  // namespace
