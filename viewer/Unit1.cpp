#include "viewer/Unit1.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "viewer/ViewerText.h"

#ifndef DICOMVIEWER_VERSION
#define DICOMVIEWER_VERSION "unknown"
#endif

const char* const TForm1::ProjectAddress = "https://example.org/dicom-viewer";

namespace {

constexpr int FormLeft = 192, FormTop = 107, FormWidth = 846, FormHeight = 620;
constexpr int TabWidth = 130, TabHeight = 30;
constexpr int ImageLeft = 12, ImageTop = 8, ImageStartSize = 105;
// The frame bar: in line with the load button's middle, under the label column.
constexpr int FrameBarLeft = 544, FrameBarTop = 532, FrameBarWidth = 256, FrameBarHeight = 33;
constexpr int FrameButtonWidth = 40;
// The status line: in the free band between the pages and the load button, as wide as the
// pages. The window's designed 846 x 620 is its outer size, so under a window manager the client
// area ends a caption bar's height below the load button: a line below the button would be cut.
constexpr int StatusLeft = 8, StatusTop = 498, StatusWidth = 505, StatusHeight = 20;
// A right-button drag across about this many pixels sweeps the window over the frame's range.
constexpr double WindowDragPixels = 512;
// The series bar: the same, just above the frame bar, under the label column's free space.
constexpr int SeriesBarTop = 494;
// How long the window waits after a load before reading its series and loading ahead (ms).
constexpr int IdleBeforeSeriesWork = 150;

// The designed faces first, then close substitutes at the same pixel heights.
QFont DesignFont(const QStringList& Families, int PixelSize, bool Bold = false,
                 bool Italic = false) {
  QFont Font;
  Font.setFamilies(Families);
  Font.setPixelSize(PixelSize);
  Font.setBold(Bold);
  Font.setItalic(Italic);
  return Font;
}
const QStringList SansSerifFaces = {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans",
                                    "Arimo", "DejaVu Sans"};
const QStringList ArialFaces = {"Arial", "Liberation Sans", "Arimo", "DejaVu Sans"};

// Every label: where it stands and the caption it starts from (and numbers are appended to).
struct TLabelLayout {
  QLabel* TForm1::*Member;
  const char* Name;
  int Left, Top;
  const char* Caption;
};
const TLabelLayout LabelLayouts[] = {
    {&TForm1::Label1, "Label1", 544, 64, "Name"},
    {&TForm1::Label2, "Label2", 544, 89, "Id"},
    {&TForm1::sdate, "sdate", 544, 113, "StudyDate"},
    {&TForm1::iname, "iname", 544, 163, "InstitutionName"},
    {&TForm1::url, "url", 528, 24, TForm1::ProjectAddress},
    {&TForm1::NumberOfSlicesLab, "NumberOfSlicesLab", 544, 188, "NumberOfSlices:"},
    {&TForm1::stime, "stime", 544, 138, "StudyTime"},
    {&TForm1::ImageNumberLab, "ImageNumberLab", 544, 212, "Image Number:"},
    {&TForm1::SeriesNumberLab, "SeriesNumberLab", 544, 237, "SeriesNumber"},
    {&TForm1::SeriesStudyLab, "SeriesStudyLab", 544, 262, "SeriesStudy"},
    {&TForm1::NumberOfFramesLab, "NumberOfFramesLab", 544, 287, "NumberOfFrames"},
    {&TForm1::ImageIndexLab, "ImageIndexLab", 544, 311, "ImageIndex"},
    {&TForm1::ImagePositionLab, "ImagePositionLab", 544, 336, "ImagePosition"},
    {&TForm1::CardiacNumberOfImagesLab, "CardiacNumberOfImagesLab", 672, 72,
     "CardiacNumberOfImages"},
    {&TForm1::SpacingBetweenSlicesLab, "SpacingBetweenSlicesLab", 672, 106, "SpacingBetweenSlices"},
    {&TForm1::SliceLocationLab, "SliceLocationLab", 672, 140, "SliceLocation"},
    {&TForm1::NumberOfTimeSlicesLab, "NumberOfTimeSlicesLab", 672, 174, "NumberOfTimeSlices"},
    {&TForm1::ReferenceImageNumberLab, "ReferenceImageNumberLab", 672, 224, "ReferenceImageNumber"},
    {&TForm1::SliceThicknessLab, "SliceThicknessLab", 672, 200, "SliceThickness"},
};

QString CaptionOf(QLabel* TForm1::*Member) {
  for (const TLabelLayout& L : LabelLayouts)
    if (L.Member == Member) return QString::fromLatin1(L.Caption);
  return {};
}

// Tabs of one fixed size whatever their captions.
class TTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int) const override { return {TabWidth, TabHeight}; }
  QSize minimumTabSizeHint(int) const override { return {TabWidth, TabHeight}; }
};

class TPageControl : public QTabWidget {
 public:
  explicit TPageControl(QWidget* Parent) : QTabWidget(Parent) { setTabBar(new TTabBar(this)); }
};

// A page whose one control fills it.
QWidget* AddPage(QTabWidget* Pages, const char* Name, const char* Caption) {
  auto* Page = new QWidget;
  Page->setObjectName(QString::fromLatin1(Name));
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(0, 0, 0, 0);
  Pages->addTab(Page, QString::fromLatin1(Caption));
  return Page;
}

// The 24-bit bitmap as a pixmap that reads the bitmap's own bytes (three a pixel, rows without
// padding), kept in that format: nothing is copied or converted, and only what is painted is
// turned into the screen's format. The image holds the bitmap until its last copy goes, and the
// session never draws over a bitmap someone else holds.
QPixmap ShownAsIs(const std::shared_ptr<const TBitmap>& Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return {};
  using THold = std::shared_ptr<const TBitmap>;
  auto Hold = std::make_unique<THold>(Bitmap);
  const QImage Image(
      Bitmap->Bits().data(), Bitmap->Width(), Bitmap->Height(),
      static_cast<qsizetype>(Bitmap->BytesPerLine()), QImage::Format_RGB888,
      [](void* Held) { delete static_cast<THold*>(Held); }, Hold.get());
  if (Image.isNull()) throw EOutOfMemory();  // the image was not made and does not hold it
  Hold.release();                            // the image's now
  QPixmap Picture = QPixmap::fromImage(Image, Qt::NoFormatConversion);
  // A picture that cannot be had is an allocation failure like any other.
  if (Picture.isNull()) throw EOutOfMemory();
  return Picture;
}

QString IntegerText(std::int32_t Value) { return QString::number(Value); }
QString NumberText(double Value) { return DisplayText(FormatReal(Value)); }

std::string FileNameOf(const QString& Path) { return QFile::encodeName(Path).toStdString(); }
QString PathOf(const std::string& FileName) {
  return QFile::decodeName(QByteArray::fromStdString(FileName));
}
std::vector<std::string> FileNames(const QStringList& Paths) {
  std::vector<std::string> Names;
  for (const QString& P : Paths) Names.push_back(FileNameOf(P));
  return Names;
}
QStringList Paths(const std::vector<std::string>& FileNames) {
  QStringList P;
  for (const std::string& N : FileNames) P.push_back(PathOf(N));
  return P;
}
// A path as the series lists it: absolute and clean.
QString SeriesPath(const QString& Path) {
  return QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
}
QString RealText(float Value) { return DisplayText(FormatReal(static_cast<double>(Value))); }

// Why a picture that is not grey takes no window.
QString NoWindowNote(const TPictureFacts& Facts) {
  return Facts.Kind == TPictureKind::Unsupported ? QStringLiteral("This picture takes no window")
                                                 : QStringLiteral("A colour picture has no window");
}

}  // namespace

TForm1::TForm1(QWidget* Parent) : QWidget(Parent), DICOMDecoder1(FSession.Decoder()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setFont(DesignFont(SansSerifFaces, 15));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  move(FormLeft, FormTop);
  resize(FormWidth, FormHeight);

  const QFont LabelFont = DesignFont(ArialFaces, 12);
  for (const TLabelLayout& L : LabelLayouts) {
    auto* Label = new QLabel(this);
    Label->setObjectName(QString::fromLatin1(L.Name));
    Label->setTextFormat(Qt::PlainText);
    Label->setWordWrap(false);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label->setFont(L.Member == &TForm1::url ? DesignFont(ArialFaces, 15, true, true) : LabelFont);
    Label->move(L.Left, L.Top);
    this->*L.Member = Label;
    SetLabel(Label, QString::fromLatin1(L.Caption));
  }

  BitBtn1 = new QPushButton(QStringLiteral("Load a file"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(96, 520, 297, 57);
  BitBtn1->setAutoDefault(true);  // Enter clicks it while it has the focus, like Space
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  PageControl1 = new TPageControl(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(8, 16, 505, 481);

  TabSheet1 = AddPage(PageControl1, "TabSheet1", "Picture");
  ScrollBox1 = new QScrollArea(TabSheet1);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  TabSheet1->layout()->addWidget(ScrollBox1);
  // The scrolled content reaches to the image's right and bottom edges, and fills the
  // visible area when smaller.
  auto* Content = new QWidget;
  Content->setObjectName(QStringLiteral("ScrollBox1Content"));
  Image1 = new TPictureView(Content);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setScaledContents(false);
  Image1->setGeometry(ImageLeft, ImageTop, ImageStartSize, ImageStartSize);
  Content->setMinimumSize(ImageLeft + ImageStartSize, ImageTop + ImageStartSize);
  ScrollBox1->setWidget(Content);
  // The picture's mouse: hovering shows the value under the cursor, dragging pans or windows.
  for (QWidget* Watched : {static_cast<QWidget*>(Image1), Content}) {
    Watched->setMouseTracking(true);
    Watched->installEventFilter(this);
  }

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);

  TabSheet2 = AddPage(PageControl1, "TabSheet2", "TabSheet2");
  StringGrid1 = new TStringGrid(new TElementListModel(FSession, this), TabSheet2);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  TabSheet2->layout()->addWidget(StringGrid1);

  FrameBar = new QWidget(this);
  FrameBar->setObjectName(QStringLiteral("FrameBar"));
  FrameBar->setGeometry(FrameBarLeft, FrameBarTop, FrameBarWidth, FrameBarHeight);
  auto FrameButton = [this](const char* Name, Qt::ArrowType Arrow, const char* Tip, int Left,
                            int Step, QWidget* Bar = nullptr) {
    auto* Button = new QToolButton(Bar ? Bar : FrameBar);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setArrowType(Arrow);
    Button->setToolTip(QString::fromLatin1(Tip));
    Button->setGeometry(Left, 0, FrameButtonWidth, FrameBarHeight);
    if (Bar)
      connect(Button, &QToolButton::clicked, this, [this, Step] { StepFile(Step); });
    else
      connect(Button, &QToolButton::clicked, this, [this, Step] { StepFrame(Step); });
    return Button;
  };
  PriorFrameBtn = FrameButton("PriorFrameBtn", Qt::LeftArrow, "Previous frame (Page Up)", 0, -1);
  NextFrameBtn = FrameButton("NextFrameBtn", Qt::RightArrow, "Next frame (Page Down)",
                             FrameBarWidth - FrameButtonWidth, 1);
  FrameLab = new QLabel(FrameBar);
  FrameLab->setObjectName(QStringLiteral("FrameLab"));
  FrameLab->setTextFormat(Qt::PlainText);
  FrameLab->setAlignment(Qt::AlignCenter);
  FrameLab->setGeometry(FrameButtonWidth, 0, FrameBarWidth - 2 * FrameButtonWidth, FrameBarHeight);
  FrameBar->hide();

  SeriesBar = new QWidget(this);
  SeriesBar->setObjectName(QStringLiteral("SeriesBar"));
  SeriesBar->setGeometry(FrameBarLeft, SeriesBarTop, FrameBarWidth, FrameBarHeight);
  PriorFileBtn =
      FrameButton("PriorFileBtn", Qt::LeftArrow, "Previous file (Ctrl+Left)", 0, -1, SeriesBar);
  NextFileBtn = FrameButton("NextFileBtn", Qt::RightArrow, "Next file (Ctrl+Right)",
                            FrameBarWidth - FrameButtonWidth, 1, SeriesBar);
  SeriesLab = new QLabel(SeriesBar);
  SeriesLab->setObjectName(QStringLiteral("SeriesLab"));
  SeriesLab->setTextFormat(Qt::PlainText);
  SeriesLab->setAlignment(Qt::AlignCenter);
  SeriesLab->setGeometry(FrameButtonWidth, 0, FrameBarWidth - 2 * FrameButtonWidth, FrameBarHeight);
  SeriesBar->hide();

  // Page Up and Page Down mean the previous and next page everywhere, so a series can later
  // keep them for its previous and next image; the arrow keys stay with the controls that
  // use them (the picture's scrolling, the tabs).
  auto FrameKey = [this](const char* Name, Qt::Key Key, int Step) {
    auto* Shortcut = new QShortcut(QKeySequence(Key), this);
    Shortcut->setObjectName(QString::fromLatin1(Name));
    Shortcut->setContext(Qt::WindowShortcut);
    Shortcut->setAutoRepeat(true);
    connect(Shortcut, &QShortcut::activated, this, [this, Step] { StepFrame(Step); });
    return Shortcut;
  };
  PriorFrameKey = FrameKey("PriorFrameKey", Qt::Key_PageUp, -1);
  NextFrameKey = FrameKey("NextFrameKey", Qt::Key_PageDown, 1);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    UpdateFrameBar();
    UpdatePictureKeys();
  });

  StatusLine = new QLabel(this);
  StatusLine->setObjectName(QStringLiteral("StatusLine"));
  StatusLine->setTextFormat(Qt::PlainText);
  StatusLine->setFont(DesignFont(ArialFaces, 12));
  StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  StatusLine->setGeometry(StatusLeft, StatusTop, StatusWidth, StatusHeight);

  auto PictureKey = [this](const char* Name, const QList<QKeySequence>& Keys, auto Action) {
    auto* Shortcut = new QShortcut(this);
    Shortcut->setObjectName(QString::fromLatin1(Name));
    Shortcut->setKeys(Keys);
    Shortcut->setContext(Qt::WindowShortcut);
    connect(Shortcut, &QShortcut::activated, this, Action);
    return Shortcut;
  };
  ZoomInKey = PictureKey(
      "ZoomInKey",
      {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(QKeySequence::ZoomIn)},
      [this] { ZoomBy(1, KeyAnchor()); });
  ZoomOutKey =
      PictureKey("ZoomOutKey", {QKeySequence(Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)},
                 [this] { ZoomBy(-1, KeyAnchor()); });
  ActualSizeKey =
      PictureKey("ActualSizeKey", {QKeySequence(Qt::Key_1), QKeySequence(Qt::CTRL | Qt::Key_0)},
                 [this] { ActualSize(); });
  FitKey = PictureKey("FitKey", {QKeySequence(Qt::Key_F)}, [this] { FitPicture(); });
  AutoWindowKey = PictureKey("AutoWindowKey", {QKeySequence(Qt::Key_A)}, [this] {
    if (FSession.HasFile()) SetWindow(0, 0);
  });
  FileWindowKey =
      PictureKey("FileWindowKey", {QKeySequence(Qt::Key_W)}, [this] { ApplyFileWindow(); });
  UpdatePictureKeys();
  ShowStatus();
  // The files of a series: the modified arrows (the plain ones scroll the picture), and Home
  // and End for the first and the last file.
  auto FileKey = [this](const char* Name, const QKeySequence& Key, auto Action) {
    auto* Shortcut = new QShortcut(Key, this);
    Shortcut->setObjectName(QString::fromLatin1(Name));
    Shortcut->setContext(Qt::WindowShortcut);
    Shortcut->setAutoRepeat(true);
    connect(Shortcut, &QShortcut::activated, this, Action);
    return Shortcut;
  };
  PriorFileKey =
      FileKey("PriorFileKey", QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { StepFile(-1); });
  NextFileKey =
      FileKey("NextFileKey", QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { StepFile(1); });
  FirstFileKey = FileKey("FirstFileKey", QKeySequence(Qt::Key_Home), [this] {
    if (FSeries.size() > 1 && FSeriesIndex != 0) ShowSeriesFile(0);
  });
  LastFileKey = FileKey("LastFileKey", QKeySequence(Qt::Key_End), [this] {
    if (FSeries.size() > 1 && FSeriesIndex != FSeries.size() - 1)
      ShowSeriesFile(static_cast<int>(FSeries.size()) - 1);
  });
  OpenKey = FileKey("OpenKey", QKeySequence::Open, [this] { BitBtn1Click(); });
  OpenKey->setAutoRepeat(false);
  AboutKey = FileKey("AboutKey", QKeySequence::HelpContents, [this] { ShowAbout(); });
  AboutKey->setAutoRepeat(false);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { UpdateSeriesBar(); });
  FPrefetch = std::make_unique<TSeriesPrefetch>();
  FIdleTimer = new QTimer(this);
  FIdleTimer->setSingleShot(true);
  FIdleTimer->setInterval(IdleBeforeSeriesWork);
  connect(FIdleTimer, &QTimer::timeout, this, [this] {
    if (!FScanToStart.isEmpty()) StartScan(std::exchange(FScanToStart, {}), false);
    PrefetchNeighbours();
  });
  // The scanner's results reach the window through its event loop, in order.
  FScanner = std::make_unique<TSeriesScanner>([this](unsigned Generation,
                                                     std::vector<std::string> Files, bool Ordered) {
    QMetaObject::invokeMethod(
        this,
        [this, Generation, Ordered, List = Paths(Files)] { Scanned(Generation, List, Ordered); },
        Qt::QueuedConnection);
  });
  setAcceptDrops(true);
  // The wheel over the picture steps through the series (Ctrl+wheel is left to the picture).
  ScrollBox1->viewport()->installEventFilter(this);

  PageControl1->setCurrentIndex(0);
  setTabOrder(BitBtn1, PageControl1);
  BitBtn1->setFocus();
  UpdateFrameBar();
  UpdateSeriesBar();

  ChooseFile = [this]() -> QString {
    if (OpenDialog1->exec() != QDialog::Accepted) return {};
    const QStringList Files = OpenDialog1->selectedFiles();
    return Files.isEmpty() ? QString() : Files.first();
  };
  ShowMessageBox = [](TMessageKind Kind, const QString& Title, const QString& Text) {
    QMessageBox Box(Kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    Title, Text, QMessageBox::Ok);
    Box.exec();
  };
}

// The picture holds its bitmap, so the controls may go in any order.
TForm1::~TForm1() { FScanner.reset(); }

void TForm1::SetLabel(QLabel* Label, const QString& Text) {
  Label->setText(Text);
  Label->adjustSize();
}

void TForm1::BitBtn1Click() {
  // Qt cannot carry an exception through its event loop, so the command ends here.
  try {
    LoadFile();
  } catch (...) {
    ShowMessageBox(TMessageKind::Error, ApplicationTitle(),
                   MessageText(ErrorBoxMessage(FailureMessage(std::current_exception()))));
  }
}

void TForm1::LoadFile() {
  const QString Path = ChooseFile();
  if (Path.isEmpty()) return;

  const TLoadResult Result = FSession.Load(QFile::encodeName(Path).toStdString());
  for (const std::string& Notice : Result.Notices)
    ShowMessageBox(TMessageKind::Plain, ApplicationTitle(), MessageText(Notice));
  if (Result.Outcome != TLoadOutcome::Loaded) {
    ShowFailure(Result);
    return;
  }
  ShowLoaded(Result);

  // The shown file's series: what was opened with it, or its folder's files.
  const QString Shown = SeriesPath(Path);
  std::optional<TOpenedSeries> Opened = std::exchange(FOpened, std::nullopt);
  FPrefetch->Clear();  // the files may have changed since they were read ahead
  FSeriesPath = Shown;
  FSeriesProblem.clear();
  FSeriesNote.clear();
  if (Opened && Opened->Ordered) {
    FScanner->Cancel();  // nothing is asked of the worker now: a result still coming is stale
    FScanToStart.clear();
    ++FScanGeneration;
    FScanning = false;
    FSeries = Opened->Files;
    FSeriesOrdered = true;
  } else {
    FSeries = QStringList{Shown};
    FSeriesOrdered = false;
    FScanning = true;
    FScanToStart = Opened ? Opened->Files : QStringList{Shown, QFileInfo(Shown).absolutePath()};
  }
  FSeriesIndex = static_cast<int>(std::max<qsizetype>(FSeries.indexOf(Shown), 0));
  if (FSeries.indexOf(Shown) < 0) FSeries = QStringList{Shown};
  UpdateSeriesBar();
  // The series is read, and its files loaded ahead, once the window has been idle a moment:
  // loads in quick succession do not share the processor with work for files passed by.
  FIdleTimer->start();
}

void TForm1::LoadPath(const QString& Path) {
  auto Choose = std::exchange(ChooseFile, [Path] { return Path; });
  BitBtn1Click();
  ChooseFile = std::move(Choose);
  FOpened.reset();  // taken by a load that succeeded, dropped otherwise
}

void TForm1::OpenFiles(const QStringList& Given) {
  QStringList Opened;
  bool AnyFolder = false;
  for (const QString& P : Given) {
    if (P.isEmpty()) continue;
    Opened.push_back(SeriesPath(P));
    AnyFolder = AnyFolder || QFileInfo(Opened.back()).isDir();
  }
  if (Opened.isEmpty()) return;
  if (AnyFolder) {
    FScanOpened = Opened;
    StartScan(Opened, true);  // the first in reading order is loaded once it is known
    return;
  }
  if (Opened.size() > 1) FOpened = TOpenedSeries{Opened, false};
  LoadPath(Opened.first());
}

void TForm1::StartScan(const QStringList& Opened, bool LoadFirst) {
  FScanToStart.clear();
  FScanning = true;
  FScanLoadsFirst = LoadFirst;
  FScanner->Start(++FScanGeneration, FileNames(Opened), !LoadFirst);
}

void TForm1::Scanned(unsigned Generation, const QStringList& Files, bool Ordered) {
  const bool LoadFirst = FScanLoadsFirst;
  if (Generation != FScanGeneration) return;  // a newer load or open asked again
  if (Ordered) FScanning = false;
  if (LoadFirst) {
    if (Files.isEmpty()) {
      ShowMessageBox(TMessageKind::Plain, ApplicationTitle(),
                     QStringLiteral("No DICOM picture was found in \"%1\".")
                         .arg(FScanOpened.join(QStringLiteral("\", \""))));
      return;
    }
    FOpened = TOpenedSeries{Files, true};
    LoadPath(Files.first());
    return;
  }
  int Index = static_cast<int>(Files.indexOf(FSeriesPath));
  if (Index < 0) {
    // Stepped to a file the headers leave out (not DICOM): the place goes back to the shown one.
    Index = static_cast<int>(Files.indexOf(SeriesPath(PathOf(FSession.FileName()))));
    if (Index < 0) return;  // the shown file is no longer among them: keep the list as it is
    FSeriesPath = Files[Index];
    FSeriesProblem.clear();
    FSeriesNote.clear();
  }
  FSeries = Files;
  FSeriesIndex = Index;
  FSeriesOrdered = Ordered;
  UpdateSeriesBar();
  PrefetchNeighbours();
}

void TForm1::StepFile(int Step, bool Wrap) {
  if (FSeries.size() < 2) return;
  const int Index = SeriesStep(FSeriesIndex, Step, static_cast<int>(FSeries.size()), Wrap);
  if (Index != FSeriesIndex) ShowSeriesFile(Index);
}

void TForm1::ShowSeriesFile(int Index) {
  if (Index < 0 || Index >= FSeries.size()) return;
  const QString Path = FSeries[Index];
  const std::string FileName = FileNameOf(Path);
  std::optional<TLoadResult> Result = FPrefetch->Take(FileName, FSession);
  if (!Result) Result = FSession.Load(FileName);
  FSeriesIndex = Index;
  FSeriesPath = Path;
  FSeriesProblem.clear();
  // A file that fails is marked in the bar, not boxed: stepping goes on, and the window keeps
  // what it showed.
  auto Problem = [](const TLoadResult& R) -> QString {
    switch (R.Outcome) {
      case TLoadOutcome::Loaded:
        break;
      case TLoadOutcome::NotDICOM:
        return QStringLiteral("it is not DICOM file!");
      case TLoadOutcome::Notice:
        return MessageText(R.Message);
      case TLoadOutcome::Failed:
        return MessageText(ErrorBoxMessage(R.Message));
    }
    return {};
  };
  // The decoder's notices of a file shown (a picture it cannot draw) go with its place.
  FSeriesNote.clear();
  if (Result->Outcome == TLoadOutcome::Loaded)
    for (const std::string& Notice : Result->Notices)
      FSeriesNote += QLatin1Char('\n') + MessageText(Notice);
  if (Result->Outcome == TLoadOutcome::Loaded) {
    try {
      ShowLoaded(*Result);
    } catch (...) {
      FSeriesProblem = MessageText(ErrorBoxMessage(FailureMessage(std::current_exception())));
    }
  } else {
    FSeriesProblem = Problem(*Result);
  }
  UpdateSeriesBar();
  PrefetchNeighbours();
}

bool TForm1::SeriesFileReady(int Index) const {
  return Index >= 0 && Index < FSeries.size() && FPrefetch->Holds(FileNameOf(FSeries[Index]));
}

void TForm1::PrefetchNeighbours() {
  const int Count = static_cast<int>(FSeries.size());
  if (Count < 2) {
    FPrefetch->Clear();
    return;
  }
  // The next file first: the usual direction.
  std::vector<std::string> Wanted = {FileNameOf(FSeries[SeriesStep(FSeriesIndex, 1, Count, true)])};
  if (Count > 2) Wanted.push_back(FileNameOf(FSeries[SeriesStep(FSeriesIndex, -1, Count, true)]));
  FPrefetch->Want(Wanted);
}

void TForm1::UpdateSeriesBar() {
  const int Count = static_cast<int>(FSeries.size());
  const bool Several = Count > 1;
  QString Text;
  if (Several) Text = QStringLiteral("%1 / %2").arg(FSeriesIndex + 1).arg(Count);
  QPalette Palette = SeriesLab->palette();
  // The bar stands on the window's button-coloured face, whose text is the button text.
  for (const QPalette::ColorRole Role : {QPalette::WindowText, QPalette::ButtonText})
    Palette.setColor(Role, FSeriesProblem.isEmpty() ? palette().color(Role) : QColor(Qt::red));
  SeriesLab->setPalette(Palette);
  if (Several && !FSeriesProblem.isEmpty()) Text += QStringLiteral(" failed");
  SeriesLab->setText(Text);
  SeriesLab->setToolTip(FSeriesProblem.isEmpty()
                            ? FSeriesPath + FSeriesNote
                            : FSeriesPath + QLatin1Char('\n') + FSeriesProblem);
  SeriesBar->setVisible(Several);
  const bool Keys = Several && PageControl1->currentIndex() == 0;
  for (QShortcut* Key : {PriorFileKey, NextFileKey, FirstFileKey, LastFileKey})
    Key->setEnabled(Keys);
  if (SeriesChanged) SeriesChanged();
}

void TForm1::dragEnterEvent(QDragEnterEvent* Event) {
  const QMimeData* Data = Event->mimeData();
  if (!Data || !Data->hasUrls()) return;
  for (const QUrl& Url : Data->urls())
    if (Url.isLocalFile()) {
      Event->acceptProposedAction();
      return;
    }
}

void TForm1::dropEvent(QDropEvent* Event) {
  const QMimeData* Data = Event->mimeData();
  if (!Data || !Data->hasUrls()) return;
  QStringList Dropped;
  for (const QUrl& Url : Data->urls())
    if (Url.isLocalFile()) Dropped.push_back(Url.toLocalFile());
  if (Dropped.isEmpty()) return;
  Event->acceptProposedAction();
  // Opened once the drop has ended, so no box waits inside the drag of another program.
  QTimer::singleShot(0, this, [this, Dropped] { OpenFiles(Dropped); });
}

// The plain wheel over the picture steps through the series, or the frames of a file alone.
bool TForm1::SeriesWheel(QEvent* Event) {
  auto* Wheel = static_cast<QWheelEvent*>(Event);
  const bool Files = FSeries.size() > 1, Frames = FSession.FrameCount() > 1;
  if (Wheel->modifiers() != Qt::NoModifier || (!Files && !Frames)) return false;
  // One step a notch (120 eighths of a degree); a fine wheel adds up to notches. Turned
  // towards the user: the next file or frame.
  FWheelDelta += Wheel->angleDelta().y();
  while (FWheelDelta <= -120 || FWheelDelta >= 120) {
    const int Step = FWheelDelta < 0 ? 1 : -1;
    FWheelDelta += Step * 120;
    if (Files)
      StepFile(Step, false);
    else
      StepFrame(Step);
  }
  return true;
}

void TForm1::ShowAbout() {
  QString Version = QCoreApplication::applicationVersion();
  if (Version.isEmpty()) Version = QStringLiteral(DICOMVIEWER_VERSION);
  ShowMessageBox(
      TMessageKind::Plain, QStringLiteral("About"),
      QStringLiteral("DICOM Viewer %1\n%2\n\n"
                     "Open: Ctrl+O, the command line, or drop files and folders on the window.\n"
                     "Series: Ctrl+Left / Ctrl+Right, Home / End, the wheel. Frames: Page Up / "
                     "Page Down.\n"
                     "Zoom: Ctrl+wheel, + / -, 1 (1:1), F (fit). Pan: drag with the left button.\n"
                     "Window: drag with the right button; A automatic, W the file's own.")
          .arg(Version, QString::fromLatin1(ProjectAddress)));
}

void TForm1::StepFrame(int Step) {
  const std::int32_t Count = FSession.FrameCount();
  if (Count < 2) return;
  const std::int64_t Wanted =
      std::clamp<std::int64_t>(std::int64_t{FSession.Frame()} + Step, 0, Count - 1);
  if (Wanted == FSession.Frame()) return;
  try {
    // A window the user chose holds for every frame; otherwise each frame has its own.
    const TLoadResult Result =
        FExplicitWindow
            ? FSession.ShowFrame(static_cast<std::int32_t>(Wanted), FSession.Low(), FSession.High())
            : FSession.ShowFrame(static_cast<std::int32_t>(Wanted));
    if (Result.Outcome == TLoadOutcome::Loaded) {
      // The frames share the file's format, so a notice about it was given at the load; what
      // is told here is the frame's own (its data end early).
      for (const std::string& Notice : Result.Notices)
        ShowMessageBox(TMessageKind::Plain, ApplicationTitle(), MessageText(Notice));
      ShowPicture(ShownAsIs(Result.Picture), Result.Picture);
      UpdateFrameBar();
    } else {
      for (const std::string& Notice : Result.Notices)
        ShowMessageBox(TMessageKind::Plain, ApplicationTitle(), MessageText(Notice));
      ShowFailure(Result);
    }
  } catch (...) {
    ShowMessageBox(TMessageKind::Error, ApplicationTitle(),
                   MessageText(ErrorBoxMessage(FailureMessage(std::current_exception()))));
  }
}

void TForm1::ShowFailure(const TLoadResult& Result) {
  switch (Result.Outcome) {
    case TLoadOutcome::Loaded:
      break;
    case TLoadOutcome::NotDICOM:
      ShowMessageBox(TMessageKind::Plain, ApplicationTitle(),
                     QStringLiteral("it is not DICOM file!"));
      break;
    case TLoadOutcome::Notice:  // shown above; the file's attributes were never read
      break;
    case TLoadOutcome::Failed:
      ShowMessageBox(TMessageKind::Error, ApplicationTitle(),
                     MessageText(ErrorBoxMessage(Result.Message)));
      break;
  }
}

void TForm1::ShowLoaded(const TLoadResult& Result) {
  // The one step that can fail comes first, so a failure leaves the window as it was.
  const QPixmap Picture = ShownAsIs(Result.Picture);

  const TDICOMDecoder& D = FSession.Decoder();
  SetLabel(Label1, DisplayText(D.PatientName + " " + D.PatientSex));
  SetLabel(Label2, DisplayText(D.PatientID));
  SetLabel(sdate, DisplayText(D.StudyDate));
  SetLabel(stime, DisplayText(D.StudyTime));
  SetLabel(iname, DisplayText(D.InstitutionName));
  auto WithInteger = [this](QLabel* TForm1::*Member, std::int32_t Value) {
    SetLabel(this->*Member, CaptionOf(Member) + IntegerText(Value));
  };
  auto WithReal = [this](QLabel* TForm1::*Member, float Value) {
    SetLabel(this->*Member, CaptionOf(Member) + RealText(Value));
  };
  WithInteger(&TForm1::NumberOfSlicesLab, D.NumberOfSlices);
  WithInteger(&TForm1::ImageNumberLab, D.ImageNumber);
  WithInteger(&TForm1::SeriesNumberLab, D.SeriesNumber);
  WithInteger(&TForm1::SeriesStudyLab, D.SeriesInStudy);
  WithInteger(&TForm1::NumberOfFramesLab, D.NumberOfFrames);
  WithInteger(&TForm1::ImageIndexLab, D.ImageIndex);
  WithReal(&TForm1::ImagePositionLab, D.ImagePosition);
  WithInteger(&TForm1::CardiacNumberOfImagesLab, D.CardiacNumberOfImages);
  WithReal(&TForm1::SpacingBetweenSlicesLab, D.SpacingBetweenSlices);
  WithReal(&TForm1::SliceLocationLab, D.SliceLocation);
  WithInteger(&TForm1::NumberOfTimeSlicesLab, D.NumberOfTimeSlices);
  WithReal(&TForm1::SliceThicknessLab, D.SliceThickness);
  WithInteger(&TForm1::ReferenceImageNumberLab, D.ReferenceImageNumber);

  // Every file starts unscaled, with the automatic window; a drag or a window waiting for the
  // event loop belongs to the file before.
  Image1->SetZoom(1);
  FDrag = TDrag::None;
  ++FLoadCount;
  FFitted = false;
  FExplicitWindow = false;
  FNote.clear();
  ShowPicture(Picture, Result.Picture);
  StringGrid1->ShowElements();
  UpdateFrameBar();
}

void TForm1::ShowPicture(const QPixmap& Picture, const std::shared_ptr<const TBitmap>& Bitmap) {
  // A grey picture's bitmap repeats each grey three times.
  Image1->SetPicture(Picture, Bitmap, FSession.Facts().Kind == TPictureKind::Grey);
  const QSize Size = TPictureView::ScaledSize({Bitmap->Width(), Bitmap->Height()}, Image1->Zoom());
  Image1->resize(Size.width(), Image1->height());
  Image1->resize(Image1->width(), Size.height());
  ScrollBox1->widget()->setMinimumSize(ImageLeft + Size.width(), ImageTop + Size.height());
  RefreshValue();
  ShowStatus();
}

// The pixel under a resting cursor may be another one, or have another value, now.
void TForm1::RefreshValue() {
  if (FValueText.isEmpty()) return;
  ShowValueAt(ScrollBox1->viewport()->mapFromGlobal(QCursor::pos()));
}

double TForm1::Zoom() const { return Image1->Zoom(); }

QPoint TForm1::PictureOrigin() const {
  return ScrollBox1->widget()->mapTo(ScrollBox1->viewport(), Image1->pos());
}

QPoint TForm1::PictureAt(QPoint ViewportPoint) const {
  const QPointF At = QPointF(ViewportPoint - PictureOrigin()) / Zoom();
  return {static_cast<int>(std::floor(At.x())), static_cast<int>(std::floor(At.y()))};
}

void TForm1::SetZoom(double NewZoom, QPoint Anchor) {
  if (Image1->PictureSize().isEmpty()) return;
  const QPointF At = QPointF(Anchor - PictureOrigin()) / Zoom();  // in picture pixels
  Image1->SetZoom(NewZoom);
  const QSize Size = Image1->size();
  ScrollBox1->widget()->setMinimumSize(ImageLeft + Size.width(), ImageTop + Size.height());
  ScrollBox1->setWidgetResizable(true);  // the scroll bars take the new size now, not later
  const double Zoomed = Zoom();
  ScrollBox1->horizontalScrollBar()->setValue(
      static_cast<int>(std::lround(ImageLeft + At.x() * Zoomed - Anchor.x())));
  ScrollBox1->verticalScrollBar()->setValue(
      static_cast<int>(std::lround(ImageTop + At.y() * Zoomed - Anchor.y())));
  FFitted = false;
  RefreshValue();
  ShowStatus();
}

void TForm1::ZoomBy(int Steps, QPoint Anchor) {
  double Z = Zoom();
  for (int I = 0; I < std::abs(Steps); ++I) {
    const double Next = Steps > 0 ? Z * ZoomStep : Z / ZoomStep;
    Z = (Z < 1 && Next > 1) || (Z > 1 && Next < 1) ? 1.0 : Next;
  }
  SetZoom(Z, Anchor);
}

void TForm1::FitPicture() {
  const QSize Picture = Image1->PictureSize();
  if (Picture.isEmpty()) return;
  // The area without scroll bars, the picture's margin kept on every side.
  const QSize Area = ScrollBox1->maximumViewportSize();
  const double Z = std::min(static_cast<double>(Area.width() - 2 * ImageLeft) / Picture.width(),
                            static_cast<double>(Area.height() - 2 * ImageTop) / Picture.height());
  SetZoom(std::max(Z, TPictureView::MinZoom), {0, 0});
  ScrollBox1->horizontalScrollBar()->setValue(0);
  ScrollBox1->verticalScrollBar()->setValue(0);
  FFitted = true;
  ShowStatus();
}

void TForm1::ActualSize() {
  if (Zoom() != 1) SetZoom(1, KeyAnchor());
}

// Keys zoom around the cursor when it is over the picture area, else around its middle.
QPoint TForm1::KeyAnchor() const {
  const QWidget* Viewport = ScrollBox1->viewport();
  const QPoint Cursor = Viewport->mapFromGlobal(QCursor::pos());
  return Viewport->rect().contains(Cursor) ? Cursor : Viewport->rect().center();
}

void TForm1::SetWindow(std::int32_t Low, std::int32_t High) {
  if (!FSession.HasFile()) return;
  if (FSession.Facts().Kind != TPictureKind::Grey) {
    FNote = NoWindowNote(FSession.Facts());
    ShowStatus();
    return;
  }
  // Called from the event loop (a drag, a key): a failure shows in the status line, never in a
  // box that would stop the drag, and leaves the picture as it was.
  try {
    const TLoadResult Result = FSession.Redraw(Low, High);
    if (Result.Outcome == TLoadOutcome::Loaded) {
      FExplicitWindow = !(Low == 0 && High == 0);
      FNote.clear();
      ShowPicture(ShownAsIs(Result.Picture), Result.Picture);
      return;
    }
    FNote = QStringLiteral("The window cannot be applied: ") +
            MessageText(Result.Message.empty() ? std::string("the file cannot be read again")
                                               : Result.Message);
  } catch (...) {
    FNote = QStringLiteral("The window cannot be applied: ") +
            MessageText(FailureMessage(std::current_exception()));
  }
  ShowStatus();
}

// Mouse moves come faster than a large picture redraws: the newest window waits for the event
// loop's next turn, and the ones before it are never drawn.
void TForm1::QueueWindow(std::int32_t Low, std::int32_t High) {
  FQueuedLow = Low;
  FQueuedHigh = High;
  if (FWindowQueued) return;
  FWindowQueued = true;
  QTimer::singleShot(0, this, [this, Load = FLoadCount] {
    FWindowQueued = false;
    if (Load == FLoadCount) SetWindow(FQueuedLow, FQueuedHigh);
  });
}

void TForm1::ApplyFileWindow() {
  if (!FSession.HasFile()) return;
  std::int32_t Low = 0, High = 0;
  if (FSession.Facts().Kind != TPictureKind::Grey) {
    FNote = NoWindowNote(FSession.Facts());
  } else if (!FSession.FileWindow(Low, High)) {
    FNote = QStringLiteral("The file gives no window of its own");
  } else {
    SetWindow(Low, High);
    return;
  }
  ShowStatus();
}

void TForm1::ShowValueAt(QPoint ViewportPoint) {
  FValueText.clear();
  const QPoint Pixel = PictureAt(ViewportPoint);
  const QSize Size = Image1->PictureSize();
  if (FSession.HasFile() && Pixel.x() >= 0 && Pixel.y() >= 0 && Pixel.x() < Size.width() &&
      Pixel.y() < Size.height()) {
    FValueText = QStringLiteral("Row %1, column %2").arg(Pixel.y()).arg(Pixel.x());
    const TPixelValue Value = FSession.ValueAt(Pixel.x(), Pixel.y());
    const TPictureFacts& F = FSession.Facts();
    if (Value.Count == 1) {
      FValueText += QStringLiteral(": ") + IntegerText(Value.Values[0]);
      if (F.Kind == TPictureKind::Palette) {
        // The index's colour, as drawn.
        const TBitmap& Bitmap = *FSession.Picture();
        const std::uint8_t* P = Bitmap.Bits().data() +
                                static_cast<std::size_t>(Pixel.y()) * Bitmap.BytesPerLine() +
                                3 * static_cast<std::size_t>(Pixel.x());
        FValueText += QStringLiteral(" = R %1, G %2, B %3").arg(P[0]).arg(P[1]).arg(P[2]);
      } else if (F.Rescaled) {
        FValueText += QStringLiteral(" = ") + NumberText(F.ToModality(Value.Values[0]));
        if (!F.Unit.empty()) FValueText += QStringLiteral(" ") + DisplayText(F.Unit);
      }
    } else if (Value.Count == 3) {
      const bool YBR = Value.Photometric.rfind("YBR", 0) == 0;
      FValueText += QString::fromLatin1(YBR ? ": Y %1, Cb %2, Cr %3" : ": R %1, G %2, B %3")
                        .arg(Value.Values[0])
                        .arg(Value.Values[1])
                        .arg(Value.Values[2]);
    }
  }
  ShowStatus();
}

// The value under the cursor, the window (centre/width, in the units of the file's window:
// modality units where the file rescales its values, stored values otherwise) and the zoom.
void TForm1::ShowStatus() {
  QStringList Parts;
  if (!FValueText.isEmpty()) Parts << FValueText;
  if (FSession.HasFile()) {
    const TPictureFacts& F = FSession.Facts();
    if (F.Kind == TPictureKind::Grey) {
      const double Low = FSession.Low(), High = FSession.High();
      const double Centre = F.ToModality((Low + High) / 2);
      const double Width = (High - Low) * (F.Rescaled ? std::abs(F.Slope) : 1.0);
      QString Text = QStringLiteral("C %1 W %2").arg(NumberText(Centre), NumberText(Width));
      if (F.Rescaled && !F.Unit.empty()) Text += QStringLiteral(" ") + DisplayText(F.Unit);
      if (!FExplicitWindow) Text += QStringLiteral(" (auto)");
      Parts << Text;
    } else {
      if (F.Kind != TPictureKind::Unsupported) Parts << QStringLiteral("Colour: no window");
    }
    const double Percent = Zoom() * 100;
    Parts << QStringLiteral("Zoom %1%%2")
                 .arg(QString::number(Percent, 'f', Percent < 10 ? 1 : 0),
                      FFitted ? QStringLiteral(" (fit)") : QString());
  }
  if (!FNote.isEmpty()) Parts << FNote;
  StatusLine->setText(Parts.join(QStringLiteral("  |  ")));
  StatusLine->setToolTip(StatusLine->text());  // whole, where the line is too short for it
}

void TForm1::UpdatePictureKeys() {
  const bool On = PageControl1->currentIndex() == 0;
  for (QShortcut* Key :
       {ZoomInKey, ZoomOutKey, ActualSizeKey, FitKey, AutoWindowKey, FileWindowKey})
    Key->setEnabled(On);
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
  if ((Watched == Image1 || Watched == ScrollBox1->widget()) &&
      PictureMouse(static_cast<QWidget*>(Watched), Event))
    return true;
  if (Watched == ScrollBox1->viewport() && Event->type() == QEvent::Wheel && SeriesWheel(Event))
    return true;
  return QWidget::eventFilter(Watched, Event);
}

// The picture's mouse, over the picture or the area around it. Events it does not use (the
// plain wheel among them) go on to the controls beneath.
bool TForm1::PictureMouse(QWidget* Widget, QEvent* Event) {
  QWidget* Viewport = ScrollBox1->viewport();
  switch (Event->type()) {
    case QEvent::Wheel: {
      auto* Wheel = static_cast<QWheelEvent*>(Event);
      if (!(Wheel->modifiers() & Qt::ControlModifier)) return false;
      FWheelAngle += Wheel->angleDelta().y();
      const int Steps = FWheelAngle / 120;  // one step a notch; finer wheels add up to one
      FWheelAngle -= Steps * 120;
      if (Steps != 0) ZoomBy(Steps, Widget->mapTo(Viewport, Wheel->position().toPoint()));
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      if (FDrag != TDrag::None || !FSession.HasFile()) return false;
      FDragStart = Mouse->globalPosition().toPoint();
      if (Mouse->button() == Qt::LeftButton) {
        FDrag = TDrag::Pan;
        FScrollStart = {ScrollBox1->horizontalScrollBar()->value(),
                        ScrollBox1->verticalScrollBar()->value()};
        Widget->setCursor(Qt::ClosedHandCursor);
        return true;
      }
      if (Mouse->button() == Qt::RightButton) {
        if (FSession.Facts().Kind != TPictureKind::Grey) {
          FNote = NoWindowNote(FSession.Facts());
          ShowStatus();
          return true;
        }
        FDrag = TDrag::Window;
        FCentreStart = (static_cast<double>(FSession.Low()) + FSession.High()) / 2;
        FWidthStart = static_cast<double>(FSession.High()) - FSession.Low();
        return true;
      }
      return false;
    }
    case QEvent::MouseMove: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      const QPoint Delta = Mouse->globalPosition().toPoint() - FDragStart;
      if (FDrag == TDrag::Pan) {
        ScrollBox1->horizontalScrollBar()->setValue(FScrollStart.x() - Delta.x());
        ScrollBox1->verticalScrollBar()->setValue(FScrollStart.y() - Delta.y());
      } else if (FDrag == TDrag::Window) {
        // Right: wider, left: narrower; down: darker, up: brighter, MONOCHROME1 included.
        const TPictureFacts& F = FSession.Facts();
        const double Range = std::max(static_cast<double>(F.AutoHigh) - F.AutoLow, 64.0);
        const double Step = Range / WindowDragPixels;
        const double Width = std::max(1.0, FWidthStart + Delta.x() * Step);
        const double Centre = FCentreStart + (F.Inverted ? -1 : 1) * Delta.y() * Step;
        constexpr double Min = INT32_MIN, Max = INT32_MAX;
        const double Low = std::clamp(std::floor(Centre - Width / 2), Min, Max - 1);
        const double High = std::clamp(Low + std::max(1.0, std::round(Width)), Low + 1, Max);
        auto L = static_cast<std::int32_t>(Low), H = static_cast<std::int32_t>(High);
        if (L == 0 && H == 0) H = 1;  // (0, 0) would ask for the automatic window
        QueueWindow(L, H);
      }
      ShowValueAt(Widget->mapTo(Viewport, Mouse->position().toPoint()));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* Mouse = static_cast<QMouseEvent*>(Event);
      if ((FDrag == TDrag::Pan && Mouse->button() == Qt::LeftButton) ||
          (FDrag == TDrag::Window && Mouse->button() == Qt::RightButton)) {
        FDrag = TDrag::None;
        Widget->unsetCursor();
        return true;
      }
      return false;
    }
    case QEvent::Leave:
      if (Widget == ScrollBox1->widget() && !FValueText.isEmpty()) {
        FValueText.clear();
        ShowStatus();
      }
      return false;
    default:
      return false;
  }
}

void TForm1::UpdateFrameBar() {
  const std::int32_t Count = FSession.FrameCount(), Frame = FSession.Frame();
  const bool Frames = Count > 1;
  FrameLab->setText(Frames ? QStringLiteral("Frame %1 / %2").arg(Frame + 1).arg(Count) : QString());
  PriorFrameBtn->setEnabled(Frame > 0);
  NextFrameBtn->setEnabled(Frame < Count - 1);
  FrameBar->setVisible(Frames);
  // Off, the keys reach the focused control as they always have.
  const bool Keys = Frames && PageControl1->currentIndex() == 0;
  PriorFrameKey->setEnabled(Keys);
  NextFrameKey->setEnabled(Keys);
}

// The window's designed size is its outer size, frame included; the frame is known only once
// the window system has framed the window.
void TForm1::FitOuterSize() {
  if (FOuterSizeSet || !windowHandle()) return;
  const QMargins Frame = windowHandle()->frameMargins();
  if (Frame.isNull()) return;
  FOuterSizeSet = true;
  resize(FormWidth - Frame.left() - Frame.right(), FormHeight - Frame.top() - Frame.bottom());
}

void TForm1::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  FitOuterSize();
}

void TForm1::moveEvent(QMoveEvent* Event) {
  QWidget::moveEvent(Event);
  FitOuterSize();
}
