/*
 * Shows a top-level window listing patients, studies and series as a tree, filled from a
 * TStudyScanner that works on its own thread. Open increments FGeneration and hands the path to
 * the scanner. The scanner's callbacks run on its thread and post each result to the window's
 * event loop, where Show and ShowThumbnail drop any result whose generation is no longer current.
 * Show rebuilds the tree and numbers the series rows in the same nested walk that AllSeries uses,
 * so a thumbnail's index and a row's SeriesRole both name a series by its place there. A
 * double-click, or Enter via eventFilter, goes through Activate and OpenSeriesAt to the OpenSeries
 * callback.
 */
#include "viewer/StudyBrowser.h"

#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "charset/DICOMCharset.h"
#include "viewer/ViewerText.h"

namespace {

QString PathOf(const std::string& FileName) {
  // decodeName turns the local 8-bit file name back into a QString; it is the inverse of the
  // encodeName in Open.
  return QFile::decodeName(QByteArray::fromStdString(FileName));
}

// A DA value as 2024-01-02; anything else as it stands.
QString DateText(const std::string& Date) {
  // Exactly eight ASCII digits are split 4-2-2 without checking that they make a real day; a value
  // of any other length, or with any other character, goes through DisplayText unchanged.
  if (Date.size() == 8 &&
      std::all_of(Date.begin(), Date.end(), [](char C) { return C >= '0' && C <= '9'; }))
    return QStringLiteral("%1-%2-%3")
        .arg(QString::fromLatin1(Date.substr(0, 4)), QString::fromLatin1(Date.substr(4, 2)),
             QString::fromLatin1(Date.substr(6, 2)));
  return DisplayText(Date);
}

// Where a series' thumbnail will be, until it comes: the same size, so rows do not jump.
QIcon Placeholder(int Side) {
  QPixmap P(Side, Side);
  // A plain dark grey square of the thumbnail's side.
  P.fill(QColor(48, 48, 48));
  return QIcon(P);
}

QString Plural(std::size_t N, const char* One, const char* Many) {
  // N of 1 takes One, every other count Many: 1 gives "1 study", 3 gives "3 studies".
  return QStringLiteral("%1 %2").arg(N).arg(QLatin1String(N == 1 ? One : Many));
}

// Where the row's series lies among AllSeries(), on its item.
constexpr int SeriesRole = Qt::UserRole + 1;

}  // namespace

QString TStudyBrowser::RecordText(const std::string& Bytes, const std::string& CharacterSet,
                                  std::array<char, 2> VR) {
  return FileText(Bytes, TCharacterSet(CharacterSet), VR);
}

// The Qt::Window flag keeps the browser a window of its own even when it has a parent.
TStudyBrowser::TStudyBrowser(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("StudyBrowser"));
  setWindowTitle(QStringLiteral("Studies"));
  resize(760, 520);
  auto* Layout = new QVBoxLayout(this);
  SourceLab = new QLabel(this);
  SourceLab->setObjectName(QStringLiteral("SourceLab"));
  SourceLab->setWordWrap(true);
  SourceLab->setTextFormat(Qt::RichText);  // paths are escaped, problems set in red
  SourceLab->setTextInteractionFlags(Qt::TextSelectableByMouse);
  StudyTree = new QTreeWidget(this);
  StudyTree->setObjectName(QStringLiteral("StudyTree"));
  StudyTree->setColumnCount(ccColumns);
  StudyTree->setHeaderLabels({QStringLiteral("Patient, study, series"), QStringLiteral("Date"),
                              QStringLiteral("Modality"), QStringLiteral("Number"),
                              QStringLiteral("Images")});
  StudyTree->setIconSize(QSize(ThumbnailSide, ThumbnailSide));
  // Rows differ in height: series rows carry a 64-pixel icon, while patient and study rows have
  // none.
  StudyTree->setUniformRowHeights(false);
  StudyTree->setAlternatingRowColors(true);
  StudyTree->setSelectionMode(QAbstractItemView::SingleSelection);
  StudyTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StudyTree->header()->setStretchLastSection(false);
  // The name column takes the spare width; every other column is sized to its contents.
  StudyTree->header()->setSectionResizeMode(ccName, QHeaderView::Stretch);
  for (int C = ccDate; C < ccColumns; ++C)
    StudyTree->header()->setSectionResizeMode(C, QHeaderView::ResizeToContents);
  // The filter lets Enter on the tree open the current row (see eventFilter).
  StudyTree->installEventFilter(this);
  StatusLab = new QLabel(this);
  StatusLab->setObjectName(QStringLiteral("StatusLab"));
  Layout->addWidget(SourceLab);
  Layout->addWidget(StudyTree, 1);
  Layout->addWidget(StatusLab);

  // A double-click opens a series; on a patient or study it folds the row as usual.
  connect(StudyTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item) {
    // Only series rows carry SeriesRole data, so a double-click elsewhere keeps the tree's usual
    // fold behaviour.
    if (Item && Item->data(ccName, SeriesRole).isValid()) Activate(Item);
  });
  // Escape hides the window, so it can be shown again with its listing.
  auto* Close = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { hide(); });
  Close->setContext(Qt::WindowShortcut);

  // Results reach the window through its event loop, in order.
  FScanner = std::make_unique<TStudyScanner>(
      [this](unsigned Generation, TStudyList List) {
        // The callback runs on the scanner's thread; the list is moved into shared storage that
        // the queued lambda holds until it runs on the window's thread.
        auto Shared = std::make_shared<TStudyList>(std::move(List));
        // The queued call runs Show later on the window's thread, in the order in which the
        // results were posted.
        QMetaObject::invokeMethod(
            this, [this, Generation, Shared] { Show(Generation, Shared); }, Qt::QueuedConnection);
      },
      [this](unsigned Generation, std::size_t Series, TThumbnail Picture) {
        auto Shared = std::make_shared<TThumbnail>(std::move(Picture));
        QMetaObject::invokeMethod(
            this,
            [this, Generation, Series, Shared] { ShowThumbnail(Generation, Series, *Shared); },
            Qt::QueuedConnection);
      },
      ThumbnailSide);
}

// Reset in the destructor body, so the scanner goes before any member or child widget that its
// posted callbacks use.
TStudyBrowser::~TStudyBrowser() { FScanner.reset(); }

void TStudyBrowser::Open(const QString& Path) {
  FListing = true;
  FSince.start();
  SourceLab->setText(QStringLiteral("Reading %1 ...").arg(Path.toHtmlEscaped()));
  StatusLab->clear();
  // The incremented generation makes every result of an earlier Open stale; the path goes to the
  // scanner in the local 8-bit encoding.
  FScanner->Start(++FGeneration, QFile::encodeName(Path).toStdString());
}

void TStudyBrowser::Show(unsigned Generation, std::shared_ptr<TStudyList> List) {
  // Results of an Open that a newer one replaced are dropped here.
  if (Generation != FGeneration) return;  // a newer Open asked again
  FListing = false;
  // The list is moved out of the shared copy, which stays behind moved-from.
  FList = std::move(*List);
  FThumbnailsShown = 0;
  FSeriesItems.clear();
  StudyTree->clear();

  const QString Source = PathOf(FList.Source);
  setWindowTitle(QStringLiteral("Studies - %1").arg(Source));
  QString SourceText =
      (FList.FromDICOMDir ? QStringLiteral("DICOMDIR of %1") : QStringLiteral("Files of %1"))
          .arg(Source.toHtmlEscaped());
  // The problem text is HTML-escaped and its line breaks become <br>, so a multi-line problem
  // shows on several red lines.
  if (!FList.Problem.empty())
    SourceText += QStringLiteral("<br><span style=\"color:#b00000\">%1</span>")
                      .arg(QString::fromStdString(FList.Problem)
                               .toHtmlEscaped()
                               .replace(QLatin1Char('\n'), QStringLiteral("<br>")));
  SourceLab->setText(SourceText);

  // One placeholder icon serves every series row until its thumbnail comes.
  const QIcon Waiting = Placeholder(ThumbnailSide);
  // Index counts series across every patient and study in the same nested order as AllSeries, so
  // the row with SeriesRole K receives the scanner's thumbnail K.
  std::size_t Studies = 0, Index = 0;
  for (const TDirPatient& P : FList.Tree.Patients) {
    auto* PatientItem = new QTreeWidgetItem(StudyTree);
    // The patient name is read as a PN value; the other texts use the LO default.
    QString Name = RecordText(P.PatientName, P.CharacterSet, {'P', 'N'});
    if (Name.isEmpty()) Name = QStringLiteral("(no name)");
    if (!P.PatientID.empty())
      Name += QStringLiteral("   ID %1").arg(RecordText(P.PatientID, P.CharacterSet));
    PatientItem->setText(ccName, Name);
    QFont Bold = PatientItem->font(ccName);
    Bold.setBold(true);
    PatientItem->setFont(ccName, Bold);
    for (const TDirStudy& S : P.Studies) {
      ++Studies;
      auto* StudyItem = new QTreeWidgetItem(PatientItem);
      QString Description = RecordText(S.StudyDescription, S.CharacterSet);
      StudyItem->setText(ccName,
                         Description.isEmpty() ? QStringLiteral("(no description)") : Description);
      StudyItem->setText(ccDate, DateText(S.StudyDate));
      std::size_t Images = 0;
      for (const TDirSeries& Se : S.Series) {
        Images += Se.Images.size();
        auto* SeriesItem = new QTreeWidgetItem(StudyItem);
        QString Text = RecordText(Se.SeriesDescription, Se.CharacterSet);
        // A series with no description is named by its number, for example "Series 3".
        if (Text.isEmpty()) Text = QStringLiteral("Series %1").arg(Se.SeriesNumber);
        SeriesItem->setText(ccName, Text);
        SeriesItem->setText(ccModality, DisplayText(Se.Modality));
        SeriesItem->setText(ccNumber, QString::number(Se.SeriesNumber));
        SeriesItem->setText(ccImages, QString::number(Se.Images.size()));
        SeriesItem->setTextAlignment(ccNumber, Qt::AlignRight | Qt::AlignVCenter);
        SeriesItem->setTextAlignment(ccImages, Qt::AlignRight | Qt::AlignVCenter);
        SeriesItem->setIcon(ccName, Waiting);
        SeriesItem->setData(ccName, SeriesRole, static_cast<qulonglong>(Index++));
        // The tooltip shows the path of the series' first image.
        SeriesItem->setToolTip(ccName, PathOf(Se.Images.front().Path));
        FSeriesItems.push_back(SeriesItem);
      }
      // A study's image count is the sum of its series' counts.
      StudyItem->setText(ccImages, QString::number(Images));
      StudyItem->setTextAlignment(ccImages, Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  StudyTree->expandAll();
  // The first series row becomes current, so Enter opens it without a click.
  if (!FSeriesItems.empty()) StudyTree->setCurrentItem(FSeriesItems.front());
  // Elapsed milliseconds become seconds with two decimals: 1534 ms shows as "1.53 s".
  StatusLab->setText(QStringLiteral("%1, %2, %3, %4 - listed in %5 s")
                         .arg(Plural(FList.Tree.Patients.size(), "patient", "patients"),
                              Plural(Studies, "study", "studies"),
                              Plural(FSeriesItems.size(), "series", "series"),
                              Plural(FList.Tree.ImageCount(), "image", "images"))
                         .arg(static_cast<double>(FSince.elapsed()) / 1000.0, 0, 'f', 2));
  if (Listed) Listed(FList);
}

void TStudyBrowser::ShowThumbnail(unsigned Generation, std::size_t Series,
                                  const TThumbnail& Picture) {
  // A thumbnail of an older listing, or one whose index has no row, is dropped.
  if (Generation != FGeneration || Series >= FSeriesItems.size()) return;
  // Every arrival of the current listing is counted, including one with no picture (Width 0),
  // which leaves the placeholder in place.
  ++FThumbnailsShown;
  if (Picture.Width > 0) {
    // The QImage uses Picture.RGB's bytes in place, 3 * Width bytes to a row, and is only used
    // while Picture exists, within this call.
    QImage Image(Picture.RGB.data(), Picture.Width, Picture.Height, 3 * Picture.Width,
                 QImage::Format_RGB888);
    // A small picture (a 16 x 16 scout) is enlarged to the square, smoothly.
    if (Image.width() < ThumbnailSide && Image.height() < ThumbnailSide)
      Image =
          Image.scaled(ThumbnailSide, ThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Centred on a square, so every row keeps the same height and the texts line up.
    QPixmap Square(ThumbnailSide, ThumbnailSide);
    Square.fill(Qt::black);
    QPainter Paint(&Square);
    // Integer halving centres the picture: a 51-pixel-wide image gets a left margin of (64 - 51) /
    // 2 = 6 pixels.
    Paint.drawImage((ThumbnailSide - Image.width()) / 2, (ThumbnailSide - Image.height()) / 2,
                    Image);
    Paint.end();
    // The picture as it is when its row is selected too, not tinted with the selection.
    QIcon Icon(Square);
    // The same pixmap is given for the Selected mode, so the selection does not tint the
    // thumbnail.
    Icon.addPixmap(Square, QIcon::Selected);
    FSeriesItems[Series]->setIcon(ccName, Icon);
  }
  if (ThumbnailShown) ThumbnailShown();
}

QTreeWidgetItem* TStudyBrowser::SeriesItem(std::size_t Index) const {
  // Returns nullptr for an index past the last series row.
  return Index < FSeriesItems.size() ? FSeriesItems[Index] : nullptr;
}

void TStudyBrowser::OpenSeriesAt(std::size_t Index) {
  // AllSeries is rebuilt on each call; an index out of range, or no OpenSeries callback, does
  // nothing.
  const std::vector<const TDirSeries*> All = FList.AllSeries();
  if (Index >= All.size() || !OpenSeries) return;
  QStringList Files;
  // Each file name is decoded to a QString in the order that SeriesFiles returns.
  for (const std::string& F : SeriesFiles(*All[Index])) Files.push_back(PathOf(F));
  OpenSeries(Files);
}

void TStudyBrowser::Activate(QTreeWidgetItem* Item) {
  // A patient or study opens its first series.
  while (Item && !Item->data(ccName, SeriesRole).isValid()) Item = Item->child(0);
  if (Item) OpenSeriesAt(static_cast<std::size_t>(Item->data(ccName, SeriesRole).toULongLong()));
}

bool TStudyBrowser::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == StudyTree && Event->type() == QEvent::KeyPress) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    // Only Return or Enter with no modifier opens the row and is consumed; every other key event
    // reaches the tree as usual.
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
        Key->modifiers() == Qt::NoModifier) {
      Activate(StudyTree->currentItem());
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}
