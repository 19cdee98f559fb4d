/*
 * Builds the viewer's main window and routes every way of opening pictures. Labels and controls
 * are laid out from FormLayout, and the window holds a picture page, an element-list page, frame
 * and series step bars, and keyboard shortcuts. The load button, Ctrl+O and drops either load one
 * file through FSession or, for a DICOMDIR or a folder, go through the study browser's listing to
 * the series navigator. FSession holds the open file and its current frame; the picture area, the
 * element grid, the cine player and the navigator all read it, and each load ends in ShowLoaded,
 * which fills the labels and hands the picture to the area. StepFrame, StepFile and the cine
 * player move within a file or a series. The Update* methods re-enable the bars and keys after
 * each change or tab switch. The reading view borrows the same picture area and gets its own copy
 * of the keys from AddPictureKeys.
 */
#include "viewer/Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "viewer/FormLayout.h"
#include "viewer/ViewerText.h"

#ifndef DICOMVIEWER_VERSION
// Used only when the application's own version is empty, in ShowAbout.
#define DICOMVIEWER_VERSION "unknown"
#endif

// Shown as the second line of the About box.
const char* const TForm1::ProjectAddress = "https://example.org/dicom-viewer";

namespace {

// Label texts for the numeric header values: integers as plain numbers, reals widened to double
// for FormatReal and then passed through DisplayText.
QString IntegerText(std::int32_t Value) { return QString::number(Value); }
QString RealText(float Value) { return DisplayText(FormatReal(static_cast<double>(Value))); }

}  // namespace

// DICOMDecoder1 is initialised from FSession.Decoder(), so FSession must already be constructed
// when this initialiser runs.
TForm1::TForm1(QWidget* Parent) : QWidget(Parent), DICOMDecoder1(FSession.Decoder()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setFont(FormLayout::FormFont());
  setAutoFillBackground(true);
  // The window's face is button-coloured; UpdateSeriesBar relies on this when it recolours the
  // series label's text for both WindowText and ButtonText.
  setBackgroundRole(QPalette::Button);
  move(FormLayout::Form.topLeft());
  resize(FormLayout::Form.size());

  // Each layout entry carries a pointer to a QLabel member, and the new label is stored through
  // it, so the table alone decides which labels exist; ShowLoaded writes Label1, Label2 and the
  // others, so they must all be in it.
  for (const FormLayout::TLabelLayout& L : FormLayout::Labels())
    this->*L.Member = FormLayout::NewLabel(this, L);

  BitBtn1 = new QPushButton(QStringLiteral("Load a file"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(FormLayout::LoadButton);
  BitBtn1->setAutoDefault(true);  // Enter clicks it while it has the focus, like Space
  // The lambda drops the clicked signal's checked flag, since BitBtn1Click takes no argument.
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  PageControl1 = FormLayout::NewPageControl(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(FormLayout::Pages);

  TabSheet1 = FormLayout::AddPage(PageControl1, "TabSheet1", "Picture");
  // ScrollBox1 and FArea name the same widget; FArea is the one the rest of the window uses, moved
  // between TabSheet1 and the reading view and deleted explicitly in the destructor.
  ScrollBox1 = FArea = new TPictureArea(FSession, TabSheet1);
  TabSheet1->layout()->addWidget(ScrollBox1);
  Image1 = FArea->View();

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  // One existing file only; ChooseFile takes the first selected path, or an empty one when the
  // dialog is cancelled.
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);

  TabSheet2 = FormLayout::AddPage(PageControl1, "TabSheet2", "TabSheet2");
  // The element model reads the session; ShowLoaded calls ShowElements after each load to refresh
  // it.
  StringGrid1 = new TStringGrid(new TElementListModel(FSession, this), TabSheet2);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  TabSheet2->layout()->addWidget(StringGrid1);

  const FormLayout::TStepBar Frames =
      FormLayout::NewStepBar(this, FormLayout::FrameBar,
                             {"FrameBar", "PriorFrameBtn", "Previous frame (Page Up)",
                              "NextFrameBtn", "Next frame (Page Down)", "FrameLab"});
  FrameBar = Frames.Bar;
  PriorFrameBtn = Frames.Prior;
  NextFrameBtn = Frames.Next;
  FrameLab = Frames.Text;  // "Frame 3 / 10"
  connect(PriorFrameBtn, &QToolButton::clicked, this, [this] { StepFrame(-1); });
  connect(NextFrameBtn, &QToolButton::clicked, this, [this] { StepFrame(1); });
  // Hidden until a file with more than one frame is shown; UpdateFrameBar decides.
  FrameBar->hide();

  const FormLayout::TStepBar Files =
      FormLayout::NewStepBar(this, FormLayout::SeriesBar,
                             {"SeriesBar", "PriorFileBtn", "Previous file (Ctrl+Left)",
                              "NextFileBtn", "Next file (Ctrl+Right)", "SeriesLab"});
  SeriesBar = Files.Bar;
  PriorFileBtn = Files.Prior;
  NextFileBtn = Files.Next;
  SeriesLab = Files.Text;
  connect(PriorFileBtn, &QToolButton::clicked, this, [this] { StepFile(-1); });
  connect(NextFileBtn, &QToolButton::clicked, this, [this] { StepFile(1); });
  // Hidden until the series holds more than one file; UpdateSeriesBar decides.
  SeriesBar->hide();

  // Page Up and Page Down mean the previous and next page everywhere, so a series can later
  // keep them for its previous and next image; the arrow keys stay with the controls that
  // use them (the picture's scrolling, the tabs).
  auto FrameKey = [this](const char* Name, Qt::Key Key, int Step) {
    auto* Shortcut = new QShortcut(QKeySequence(Key), this);
    Shortcut->setObjectName(QString::fromLatin1(Name));
    // WindowShortcut reaches only Form1's own window; the reading view gets its own copies from
    // AddPictureKeys.
    Shortcut->setContext(Qt::WindowShortcut);
    Shortcut->setAutoRepeat(true);
    connect(Shortcut, &QShortcut::activated, this, [this, Step] { StepFrame(Step); });
    return Shortcut;
  };
  // These stay disabled unless the file has several frames and the Picture tab is current (see
  // UpdateFrameBar).
  PriorFrameKey = FrameKey("PriorFrameKey", Qt::Key_PageUp, -1);
  NextFrameKey = FrameKey("NextFrameKey", Qt::Key_PageDown, 1);
  // Both the frame keys and the picture keys depend on the Picture tab being current, so a tab
  // switch re-evaluates both.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    UpdateFrameBar();
    UpdatePictureKeys();
  });

  StatusLine = FormLayout::NewStatusLine(this);

  auto PictureKey = [this](const char* Name, const QList<QKeySequence>& Keys, auto Action) {
    auto* Shortcut = new QShortcut(this);
    Shortcut->setObjectName(QString::fromLatin1(Name));
    Shortcut->setKeys(Keys);
    Shortcut->setContext(Qt::WindowShortcut);
    connect(Shortcut, &QShortcut::activated, this, Action);
    return Shortcut;
  };
  // Plus, Equal and the platform's ZoomIn all zoom in one step about the area's keyboard anchor.
  ZoomInKey = PictureKey(
      "ZoomInKey",
      {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(QKeySequence::ZoomIn)},
      [this] { FArea->ZoomBy(1, FArea->KeyAnchor()); });
  ZoomOutKey =
      PictureKey("ZoomOutKey", {QKeySequence(Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)},
                 [this] { FArea->ZoomBy(-1, FArea->KeyAnchor()); });
  ActualSizeKey =
      PictureKey("ActualSizeKey", {QKeySequence(Qt::Key_1), QKeySequence(Qt::CTRL | Qt::Key_0)},
                 [this] { ActualSize(); });
  FitKey = PictureKey("FitKey", {QKeySequence(Qt::Key_F)}, [this] { FitPicture(); });
  AutoWindowKey = PictureKey("AutoWindowKey", {QKeySequence(Qt::Key_A)}, [this] {
    // SetWindow(0, 0) is the automatic window; it is skipped while no file is loaded.
    if (FSession.HasFile()) SetWindow(0, 0);
  });
  FileWindowKey =
      PictureKey("FileWindowKey", {QKeySequence(Qt::Key_W)}, [this] { ApplyFileWindow(); });
  // Sets the first enabled state; later tab and focus changes call it again.
  UpdatePictureKeys();
  // The reading view swaps in its own status line while it is open, and CloseReadingView gives
  // this one back.
  FArea->SetStatusLine(StatusLine);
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
    // Only with several files and when not already on the first, so pressing Home on the first
    // file reloads nothing.
    if (SeriesFiles().size() > 1 && SeriesIndex() != 0) ShowSeriesFile(0);
  });
  LastFileKey = FileKey("LastFileKey", QKeySequence(Qt::Key_End), [this] {
    const int Last = static_cast<int>(SeriesFiles().size()) - 1;
    // Last is the final index: with 5 files it is 4, and with one file it is 0, so nothing
    // happens.
    if (Last > 0 && SeriesIndex() != Last) ShowSeriesFile(Last);
  });
  OpenKey = FileKey("OpenKey", QKeySequence::Open, [this] { BitBtn1Click(); });
  // Open and About do not auto-repeat, so holding the key cannot stack dialogs.
  OpenKey->setAutoRepeat(false);
  AboutKey = FileKey("AboutKey", QKeySequence::HelpContents, [this] { ShowAbout(); });
  AboutKey->setAutoRepeat(false);
  StudyBrowser = new TStudyBrowser(this);
  // StudyListed acts on a listing only while FStudyOpening is set; otherwise the listing just
  // fills the browser.
  StudyBrowser->Listed = [this](const TStudyList& List) { StudyListed(List); };
  StudyBrowser->OpenSeries = [this](const QStringList& Files) {
    OpenSeriesFiles(Files);
    // After a series is picked in the browser, the main window is brought forward to show it.
    raise();
    activateWindow();
  };
  BrowserKey = FileKey("BrowserKey", QKeySequence(Qt::CTRL | Qt::Key_B), [this] {
    // Before any listing there is nothing to browse: no source and none in progress, so Ctrl+B
    // does nothing.
    if (StudyBrowser->List().Source.empty() && !StudyBrowser->Listing()) return;
    StudyBrowser->show();
    StudyBrowser->raise();
    StudyBrowser->activateWindow();
  });
  BrowserKey->setAutoRepeat(false);
  // A second handler on the same signal; both run on each tab switch, so the series keys follow
  // the tab as well.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { UpdateSeriesBar(); });

  // The navigator loads through LoadPath, which reuses the load button's path and error boxes. It
  // shows with Step true, so a file stepped to goes to ShowSeriesFile rather than ShowFile's
  // unscaled, automatic-window start.
  TSeriesNavigator::THooks Series;
  Series.Load = [this](const QString& Path) { LoadPath(Path); };
  Series.Show = [this](const TLoadResult& Result) { ShowLoaded(Result, true); };
  Series.Tell = [this](const QString& Text) {
    ShowMessageBox(TMessageKind::Plain, ApplicationTitle(), Text);
  };
  Series.Changed = [this] { UpdateSeriesBar(); };
  // The navigator opening folders itself ends any pending study opening, so a late listing cannot
  // replace what it opened.
  Series.OpeningFolders = [this] { FStudyOpening = false; };
  FSeries = std::make_unique<TSeriesNavigator>(FSession, std::move(Series));
  setAcceptDrops(true);
  // The wheel over the picture steps through the series (Ctrl+wheel is left to the picture).
  FArea->ViewportWheel = [this](QWheelEvent* Wheel) { return SeriesWheel(Wheel); };

  // Reading: the further picture keys, the reading view, cine.
  ReadingKeys = AddPictureKeys(this, false);
  // Kept so the destructor can disconnect it before the controls go.
  FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { UpdatePictureKeys(); });
  FArea->DoubleClicked = [this] { OpenReadingView(); };
  // Place is 1-based: on the third of ten files Place is 3 and Files is 10; with no series Files
  // is 0.
  FArea->SeriesPlace = [this](int& Place, int& Files) {
    Files = static_cast<int>(SeriesFiles().size());
    Place = SeriesIndex() + 1;
  };
  // Only while cine is playing frames does a window change need passing on. A default Drawing
  // means the automatic window; otherwise the session's rendering is used when there is one, else
  // its low and high.
  FArea->WindowChanged = [this] {
    if (!FCine || !FCine->PlayingFrames()) return;
    TCineFrames::TDrawing Drawing;
    if (FArea->ExplicitWindow()) {
      if (const TGreyRendering* R = FSession.Rendering())
        Drawing.Rendering = *R;
      else
        Drawing = {FSession.Low(), FSession.High(), {}};
    }
    FCine->SetDrawing(Drawing);
  };
  // Enter opens the reading view while the picture has the focus (elsewhere it stays the
  // focused control's: the load button clicks).
  auto* ReadingEnter = new QShortcut(FArea);
  ReadingEnter->setObjectName(QStringLiteral("ReadingEnterKey"));
  ReadingEnter->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  ReadingEnter->setContext(Qt::WidgetWithChildrenShortcut);
  connect(ReadingEnter, &QShortcut::activated, this, [this] { OpenReadingView(); });
  TCinePlayer::THooks Cine;
  // Cine frames go straight to the area and the frame label; the session's frame is changed only
  // when cine stops (CineStopped).
  Cine.ShowFrame = [this](const std::shared_ptr<const TBitmap>& Picture, std::int32_t Frame) {
    FArea->ShowCineFrame(Picture, Frame);
    FrameLab->setText(QStringLiteral("Frame %1 / %2").arg(Frame + 1).arg(FSession.FrameCount()));
  };
  // FCineStepping keeps StopCine from stopping the player during the very step it asked for. The
  // player goes on only if the navigator landed on Index without a problem.
  Cine.ShowFile = [this](std::int32_t Index) {
    FCineStepping = true;
    FSeries->Show(Index);
    FCineStepping = false;
    return SeriesIndex() == Index && FSeries->Problem().isEmpty();
  };
  Cine.Stopped = [this](const std::string& Why) { CineStopped(Why); };
  FCine = std::make_unique<TCinePlayer>(std::move(Cine), this);

  // The starting state: the Picture tab, focus on the load button, and both bars hidden by the
  // updates since no file is loaded yet.
  PageControl1->setCurrentIndex(0);
  setTabOrder(BitBtn1, PageControl1);
  BitBtn1->setFocus();
  UpdateFrameBar();
  UpdateSeriesBar();

  // A replaceable function: LoadPath swaps it for one that returns a fixed path. An empty result
  // means the user cancelled.
  ChooseFile = [this]() -> QString {
    if (OpenDialog1->exec() != QDialog::Accepted) return {};
    const QStringList Chosen = OpenDialog1->selectedFiles();
    return Chosen.isEmpty() ? QString() : Chosen.first();
  };
  ChooseSaveFile = [this]() -> QString {
    // While the reading view is open, the dialog is parented to it so it appears above that
    // window.
    QWidget* Parent = ReadingViewOpen() ? static_cast<QWidget*>(FReading) : this;
    // The suggested name is the shown file's name with its last suffix replaced: "CT0001.dcm"
    // gives "CT0001.png", "a.b.dcm" gives "a.b.png".
    const QString Suggested =
        QFileInfo(QFile::decodeName(FSession.FileName().c_str())).completeBaseName() +
        QStringLiteral(".png");
    return QFileDialog::getSaveFileName(Parent, QStringLiteral("Save the picture as PNG"),
                                        Suggested, QStringLiteral("PNG pictures (*.png)"));
  };
  ShowMessageBox = [](TMessageKind Kind, const QString& Title, const QString& Text) {
    // Error messages get the critical icon, plain ones none; the box is modal and waits for OK.
    QMessageBox Box(Kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    Title, Text, QMessageBox::Ok);
    Box.exec();
  };
}

// The picture holds its bitmap, so the controls may go in any order; the units that read the
// session go before it does.
TForm1::~TForm1() {
  disconnect(FFocusWatch);  // the controls going may move the focus
  // The cine player's hooks call into FArea and FSession, so it goes first.
  FCine.reset();
  // Clearing Closing keeps the reading view, a child destroyed later, from calling back into this
  // half-destroyed form.
  if (FReading) FReading->Closing = nullptr;
  FSeries.reset();
  // FArea may sit in the reading view instead of TabSheet1, so it is deleted here explicitly,
  // while the session it reads still exists.
  delete FArea;
}

void TForm1::SetLabel(QLabel* Label, const QString& Text) {
  Label->setText(Text);
  // adjustSize lets the label grow or shrink to the new text.
  Label->adjustSize();
}

void TForm1::BitBtn1Click() {
  // Qt cannot carry an exception through its event loop, so the command ends here.
  try {
    // ChooseFile may be the dialog or LoadPath's fixed path; either way, failures end here as an
    // error box.
    LoadFile();
  } catch (...) {
    ShowMessageBox(TMessageKind::Error, ApplicationTitle(),
                   MessageText(ErrorBoxMessage(FailureMessage(std::current_exception()))));
  }
}

void TForm1::LoadFile() {
  const QString Path = ChooseFile();
  // A cancelled choice changes nothing, not even a playing cine.
  if (Path.isEmpty()) return;
  StopCine();
  // A new file starts again from the file's own cine rate (see ToggleCine).
  FUserRate = false;
  // Only a real file named as a DICOMDIR goes to the study listing; a folder with such a name
  // falls through to Load.
  if (IsDICOMDirName(FileNameOf(Path)) && QFileInfo(Path).isFile()) {
    OpenStudy(SeriesPath(Path));
    return;
  }
  FStudyOpening = false;  // a file chosen now wins over a listing still to come

  // encodeName gives the path in the local 8-bit file-name encoding that the session's std::string
  // interface takes.
  const TLoadResult Result = FSession.Load(QFile::encodeName(Path).toStdString());
  // Notices are shown whatever the outcome, before any failure box.
  for (const std::string& Notice : Result.Notices)
    ShowMessageBox(TMessageKind::Plain, ApplicationTitle(), MessageText(Notice));
  // On failure the window keeps showing the previous file, since nothing below has run.
  if (Result.Outcome != TLoadOutcome::Loaded) {
    ShowFailure(Result);
    return;
  }
  ShowLoaded(Result);
  // The navigator is told only after the picture is shown, so a failed load leaves the series as
  // it was.
  FSeries->Loaded(Path);  // the shown file's series: what was opened with it, or its folder's
}

void TForm1::LoadPath(const QString& Path) {
  // ChooseFile is swapped for one that returns Path, BitBtn1Click runs, and the dialog is
  // restored. BitBtn1Click catches everything, so the restore always runs.
  auto Choose = std::exchange(ChooseFile, [Path] { return Path; });
  BitBtn1Click();
  ChooseFile = std::move(Choose);
}

void TForm1::OpenFiles(const QStringList& Paths) {
  // One DICOMDIR, or one folder (a CD's root, a folder of several series), is listed first.
  if (Paths.size() == 1 && !Paths.first().isEmpty()) {
    const QString Path = SeriesPath(Paths.first());
    const QFileInfo Info(Path);
    if (Info.isDir() || (Info.isFile() && IsDICOMDirName(FileNameOf(Path)))) {
      OpenStudy(Path);
      return;
    }
  }
  FStudyOpening = false;  // what is opened now wins over a listing still to come
  FSeries->Open(Paths);
}

void TForm1::OpenStudy(const QString& Path) {
  // The navigator is told first, then the flag is set, then the browser starts listing;
  // StudyListed arrives later through the browser.
  FSeries->BeginListing(Path);
  FStudyOpening = true;
  StudyBrowser->Open(Path);
}

void TForm1::StudyListed(const TStudyList& List) {
  // exchange clears the flag, so each OpenStudy opens at most one listing's series; anything
  // opened in the meantime has cleared it already.
  if (!std::exchange(FStudyOpening, false)) return;
  const std::vector<const TDirSeries*> Series = List.AllSeries();
  // Browse shows the browser and falls through to open the first series as LoadSeries does. Both
  // cases come with at least one series, so front() has an element.
  switch (HowToOpen(List)) {
    case TStudyOpening::AsFolder:
      FSeries->OpenListedFolder(Paths(List.FolderSeries));
      return;
    case TStudyOpening::Browse:
      StudyBrowser->show();
      StudyBrowser->raise();
      [[fallthrough]];
    case TStudyOpening::LoadSeries:
      OpenSeriesFiles(Paths(::SeriesFiles(*Series.front())));
      return;
  }
}

void TForm1::OpenSeriesFiles(const QStringList& Files) { FSeries->OpenOrdered(Files); }

void TForm1::UpdateSeriesBar() {
  // With one file or none, the label stays empty and the bar hides.
  const int Count = static_cast<int>(SeriesFiles().size());
  const bool Several = Count > 1;
  const QString& Problem = FSeries->Problem();
  QString Text;
  // For example, the third of twelve files reads "3 / 12", and with a problem "3 / 12 failed" in
  // red.
  if (Several) Text = QStringLiteral("%1 / %2").arg(SeriesIndex() + 1).arg(Count);
  QPalette Palette = SeriesLab->palette();
  // The bar stands on the window's button-coloured face, whose text is the button text.
  for (const QPalette::ColorRole Role : {QPalette::WindowText, QPalette::ButtonText})
    Palette.setColor(Role, Problem.isEmpty() ? palette().color(Role) : QColor(Qt::red));
  SeriesLab->setPalette(Palette);
  if (Several && !Problem.isEmpty()) Text += QStringLiteral(" failed");
  SeriesLab->setText(Text);
  // The tooltip is the series path plus its note, or the path and the problem on separate lines.
  SeriesLab->setToolTip(Problem.isEmpty() ? FSeries->Path() + FSeries->Note()
                                          : FSeries->Path() + QLatin1Char('\n') + Problem);
  SeriesBar->setVisible(Several);
  // Off, Ctrl+arrows, Home and End reach the focused control as usual.
  const bool Keys = Several && PageControl1->currentIndex() == 0;
  for (QShortcut* Key : {PriorFileKey, NextFileKey, FirstFileKey, LastFileKey})
    Key->setEnabled(Keys);
  // SeriesChanged is optional; it is called only when set.
  if (SeriesChanged) SeriesChanged();
}

void TForm1::dragEnterEvent(QDragEnterEvent* Event) {
  const QMimeData* Data = Event->mimeData();
  // A drag is accepted only if at least one URL is a local file; otherwise the drop never comes.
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
bool TForm1::SeriesWheel(QWheelEvent* Wheel) {
  // Several files take the wheel even in a multi-frame file; frames get it only when the file
  // stands alone.
  const bool Files = SeriesFiles().size() > 1, Frames = FSession.FrameCount() > 1;
  if (Wheel->modifiers() != Qt::NoModifier || (!Files && !Frames)) return false;
  // One step a notch (120 eighths of a degree); a fine wheel adds up to notches. Turned
  // towards the user: the next file or frame.
  FWheelDelta += Wheel->angleDelta().y();
  // Deltas add up until a full notch: three fine steps of -40 reach -120 and give one next step. A
  // fast +240 gives two previous steps. The remainder is kept for the next event.
  while (FWheelDelta <= -120 || FWheelDelta >= 120) {
    const int Step = FWheelDelta < 0 ? 1 : -1;
    FWheelDelta += Step * 120;
    if (Files)
      StepFile(Step, false);
    else
      StepFrame(Step);
  }
  // The event is consumed even while the delta stays below a notch, so the picture never scrolls
  // in between.
  return true;
}

void TForm1::ShowAbout() {
  QString Version = QCoreApplication::applicationVersion();
  if (Version.isEmpty()) Version = QStringLiteral(DICOMVIEWER_VERSION);
  ShowMessageBox(
      TMessageKind::Plain, QStringLiteral("About"),
      QStringLiteral("DICOM Viewer %1\n%2\n\n"
                     "Open: Ctrl+O, the command line, or drop files and folders on the window.\n"
                     "Studies: Ctrl+B, the browser of a CD, DICOMDIR or folder of several series.\n"
                     "Series: Ctrl+Left / Ctrl+Right, Home / End, the wheel. Frames: Page Up / "
                     "Page Down.\n"
                     "Zoom: Ctrl+wheel, + / -, 1 (1:1), F (fit). Pan: drag with the left button.\n"
                     "Window: drag with the right button; A automatic, W the file's own in turn.\n"
                     "CT presets: 2 brain, 3 subdural, 4 stroke, 5 lung, 6 mediastinum, "
                     "7 abdomen, 8 liver, 9 bone (other pictures: the file's own windows).\n"
                     "Turn: R clockwise, Shift+R anticlockwise; flip: H left-right, V top-bottom; "
                     "I invert.\n"
                     "Reading view: F11, Enter or a double click (F11 there: full screen, Esc "
                     "closes it); T the text on the picture.\n"
                     "Cine: Space plays and pauses; [ slower, ] faster.\n"
                     "Measure: L length, N angle, E ellipse, X rectangle (the key again or Esc: "
                     "no tool); drag to draw, handles to move and resize; Delete the selected "
                     "one, Ctrl+Delete all on the image. O overlays. Ctrl+C copies the picture "
                     "as shown, Ctrl+S saves it as PNG.")
          .arg(Version, QString::fromLatin1(ProjectAddress)));
}

void TForm1::StepFrame(int Step) {
  // A manual step ends a playing cine first.
  StopCine();
  const std::int32_t Count = FSession.FrameCount();
  if (Count < 2) return;
  // Computed in 64 bits, then clamped: from frame 0 a step of -1 gives 0, which equals the current
  // frame, so nothing is reloaded.
  const std::int64_t Wanted =
      std::clamp<std::int64_t>(std::int64_t{FSession.Frame()} + Step, 0, Count - 1);
  if (Wanted == FSession.Frame()) return;
  try {
    // A window the user chose holds for every frame; otherwise each frame has its own.
    const TLoadResult Result =
        FArea->ExplicitWindow()
            ? FSession.ShowFrame(static_cast<std::int32_t>(Wanted), FSession.Low(), FSession.High())
            : FSession.ShowFrame(static_cast<std::int32_t>(Wanted));
    if (Result.Outcome == TLoadOutcome::Loaded) {
      // The frames share the file's format, so a notice about it was given at the load; what
      // is told here is the frame's own (its data end early).
      for (const std::string& Notice : Result.Notices)
        ShowMessageBox(TMessageKind::Plain, ApplicationTitle(), MessageText(Notice));
      FArea->ShowPicture(ShownAsIs(Result.Picture), Result.Picture);
      UpdateFrameBar();
    } else {
      // A failed frame still shows its notices before the failure box, as LoadFile does.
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
      // The message text is shown exactly as written.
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

void TForm1::ShowLoaded(const TLoadResult& Result, bool Step) {
  // The one step that can fail comes first, so a failure leaves the window as it was.
  const QPixmap Picture = ShownAsIs(Result.Picture);

  const TDICOMDecoder& D = FSession.Decoder();
  // The texts are read with the data set's character set.
  const TCharacterSet Texts(FSession.CharacterSets().DataSet());
  // Passed the PN value representation, since the patient name is a person name.
  SetLabel(Label1, FileText(D.PatientName, Texts, {'P', 'N'}) + QLatin1Char(' ') +
                       DisplayText(D.PatientSex));
  SetLabel(Label2, FileText(D.PatientID, Texts));
  SetLabel(sdate, DisplayText(D.StudyDate));
  SetLabel(stime, DisplayText(D.StudyTime));
  SetLabel(iname, FileText(D.InstitutionName, Texts));
  // Member pointers let FormLayout::CaptionOf find each label's caption; the label shows that
  // caption followed by the value.
  auto WithInteger = [this](QLabel* TForm1::*Member, std::int32_t Value) {
    SetLabel(this->*Member, FormLayout::CaptionOf(Member) + IntegerText(Value));
  };
  auto WithReal = [this](QLabel* TForm1::*Member, float Value) {
    SetLabel(this->*Member, FormLayout::CaptionOf(Member) + RealText(Value));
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

  // Step comes from the navigator's Show hook; a plain load takes the ShowFile branch.
  if (Step) {
    FArea->ShowSeriesFile(Picture, Result.Picture);
  } else {
    FArea->ShowFile(Picture, Result.Picture);  // unscaled, with the automatic window
    // In the reading view a newly loaded file is fitted, as the view itself is.
    if (ReadingViewOpen()) FArea->FitPicture();
  }
  StringGrid1->ShowElements();
  UpdateFrameBar();
}

void TForm1::UpdatePictureKeys() {
  const bool On = PageControl1->currentIndex() == 0;
  for (QShortcut* Key :
       {ZoomInKey, ZoomOutKey, ActualSizeKey, FitKey, AutoWindowKey, FileWindowKey})
    Key->setEnabled(On);
  // Space stays the focused button's: it clicks the button, as it always has.
  const bool OnButton = qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr;
  for (QShortcut* Key : ReadingKeys)
    Key->setEnabled(On && !(OnButton && Key->objectName() == QLatin1String("CineKey")));
}

void TForm1::UpdateFrameBar() {
  // With one frame the label is empty and both buttons are disabled (frame 0 is not above 0, and 0
  // is not below 0); the bar hides.
  const std::int32_t Count = FSession.FrameCount(), Frame = FSession.Frame();
  const bool Several = Count > 1;
  FrameLab->setText(Several ? QStringLiteral("Frame %1 / %2").arg(Frame + 1).arg(Count)
                            : QString());
  PriorFrameBtn->setEnabled(Frame > 0);
  NextFrameBtn->setEnabled(Frame < Count - 1);
  FrameBar->setVisible(Several);
  // Off, the keys reach the focused control as they always have.
  const bool Keys = Several && PageControl1->currentIndex() == 0;
  PriorFrameKey->setEnabled(Keys);
  NextFrameKey->setEnabled(Keys);
}

// The window's designed size is its outer size, frame included; the frame is known only once
// the window system has framed the window.
void TForm1::FitOuterSize() {
  // This runs once only. Until the window system frames the window, the margins are null, so both
  // showEvent and moveEvent try it.
  if (FOuterSizeSet || !windowHandle()) return;
  const QMargins Frame = windowHandle()->frameMargins();
  if (Frame.isNull()) return;
  FOuterSizeSet = true;
  // An outer 800 x 600 with margins of 8, 31, 8 and 8 gives a client of 784 x 561.
  resize(FormLayout::Form.width() - Frame.left() - Frame.right(),
         FormLayout::Form.height() - Frame.top() - Frame.bottom());
}

void TForm1::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  FitOuterSize();
}

void TForm1::moveEvent(QMoveEvent* Event) {
  QWidget::moveEvent(Event);
  FitOuterSize();
}

// The keys belong to Window. All also adds Form1's own keys, for the reading view, which Form1's
// WindowShortcut keys do not reach. The caller keeps the returned list.
std::vector<QShortcut*> TForm1::AddPictureKeys(QWidget* Window, bool All) {
  std::vector<QShortcut*> Keys;
  // Keys is captured by reference, so each shortcut made is collected; Repeat defaults to off.
  auto Key = [&](const char* Name, const QList<QKeySequence>& Sequences, auto Action,
                 bool Repeat = false) {
    auto* Shortcut = new QShortcut(Window);
    Shortcut->setObjectName(QString::fromLatin1(Name));
    Shortcut->setKeys(Sequences);
    Shortcut->setContext(Qt::WindowShortcut);
    Shortcut->setAutoRepeat(Repeat);
    connect(Shortcut, &QShortcut::activated, this, Action);
    Keys.push_back(Shortcut);
  };
  Key("TurnKey", {QKeySequence(Qt::Key_R)}, [this] { FArea->TurnClockwise(); });
  Key("TurnBackKey", {QKeySequence(Qt::SHIFT | Qt::Key_R)}, [this] { FArea->TurnAnticlockwise(); });
  Key("FlipKey", {QKeySequence(Qt::Key_H)}, [this] { FArea->FlipLeftRight(); });
  Key("FlipUpKey", {QKeySequence(Qt::Key_V)}, [this] { FArea->FlipTopBottom(); });
  Key("InvertKey", {QKeySequence(Qt::Key_I)}, [this] { FArea->Invert(); });
  Key("TextKey", {QKeySequence(Qt::Key_T)}, [this] { FArea->SetTextShown(!FArea->TextShown()); });
  // Digit runs over the character codes '2' to '9', which are also Qt's key codes for those
  // digits; Names is indexed from 0, and ApplyPreset gets the character code.
  for (int Digit = '2'; Digit <= '9'; ++Digit) {
    static const char* const Names[] = {"Preset2Key", "Preset3Key", "Preset4Key", "Preset5Key",
                                        "Preset6Key", "Preset7Key", "Preset8Key", "Preset9Key"};
    Key(Names[Digit - '2'], {QKeySequence(Digit)}, [this, Digit] { FArea->ApplyPreset(Digit); });
  }
  // UpdatePictureKeys finds this key by its name, "CineKey".
  Key("CineKey", {QKeySequence(Qt::Key_Space)}, [this] { ToggleCine(); });
  Key("SlowerKey", {QKeySequence(Qt::Key_BracketLeft)}, [this] {
    // A rate the user picked holds for later plays until the next file is loaded.
    FUserRate = true;
    FCine->SetRate(SlowerCineRate(FCine->Rate()));
    ShowCineRate();
  });
  Key("FasterKey", {QKeySequence(Qt::Key_BracketRight)}, [this] {
    FUserRate = true;
    FCine->SetRate(FasterCineRate(FCine->Rate()));
    ShowCineRate();
  });
  // Measuring and exporting, in Form1's page and the reading view alike.
  Key("LengthKey", {QKeySequence(Qt::Key_L)}, [this] { FArea->ToggleTool(TMeasureTool::Length); });
  Key("AngleKey", {QKeySequence(Qt::Key_N)}, [this] { FArea->ToggleTool(TMeasureTool::Angle); });
  Key("EllipseKey", {QKeySequence(Qt::Key_E)},
      [this] { FArea->ToggleTool(TMeasureTool::Ellipse); });
  Key("RectangleKey", {QKeySequence(Qt::Key_X)},
      [this] { FArea->ToggleTool(TMeasureTool::Rectangle); });
  Key("DeleteKey", {QKeySequence(Qt::Key_Delete)}, [this] { FArea->DeleteMeasurement(); });
  Key("DeleteAllKey", {QKeySequence(Qt::CTRL | Qt::Key_Delete)},
      [this] { FArea->DeleteAllMeasurements(); });
  Key("OverlaysKey", {QKeySequence(Qt::Key_O)}, [this] { FArea->ToggleOverlays(); });
  Key("CopyKey", {QKeySequence(QKeySequence::Copy)}, [this] { CopyPicture(); });
  Key("SaveKey", {QKeySequence(QKeySequence::Save)}, [this] { SavePicture(); });
  if (!All)  // the reading view's Esc below ends a tool first, then closes the view
    Key("EscapeKey", {QKeySequence(Qt::Key_Escape)}, [this] { FArea->EscapeMeasure(); });
  // On Form1, F11 opens the reading view; in the reading view, it toggles full screen.
  Key("ReadingKey", {QKeySequence(Qt::Key_F11)}, [this, Window] {
    if (Window == this)
      OpenReadingView();
    else if (FReading)
      FReading->ToggleFullScreen();
  });
  // Form1 stops here, since its own keys were made in the constructor.
  if (!All) return Keys;
  // Form1's own keys, in the reading view too.
  Key("ZoomInKey",
      {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(QKeySequence::ZoomIn)},
      [this] { FArea->ZoomBy(1, FArea->KeyAnchor()); });
  Key("ZoomOutKey", {QKeySequence(Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)},
      [this] { FArea->ZoomBy(-1, FArea->KeyAnchor()); });
  Key("ActualSizeKey", {QKeySequence(Qt::Key_1), QKeySequence(Qt::CTRL | Qt::Key_0)},
      [this] { ActualSize(); });
  Key("FitKey", {QKeySequence(Qt::Key_F)}, [this] { FitPicture(); });
  Key("AutoWindowKey", {QKeySequence(Qt::Key_A)}, [this] {
    if (FSession.HasFile()) SetWindow(0, 0);
  });
  Key("FileWindowKey", {QKeySequence(Qt::Key_W)}, [this] { ApplyFileWindow(); });
  Key(
      "PriorFrameKey", {QKeySequence(Qt::Key_PageUp)}, [this] { StepFrame(-1); }, true);
  Key(
      "NextFrameKey", {QKeySequence(Qt::Key_PageDown)}, [this] { StepFrame(1); }, true);
  Key(
      "PriorFileKey", {QKeySequence(Qt::CTRL | Qt::Key_Left)},
      [this] {
        // Nothing enables or disables these copies, so the series size is checked at each press.
        if (SeriesFiles().size() > 1) StepFile(-1);
      },
      true);
  Key(
      "NextFileKey", {QKeySequence(Qt::CTRL | Qt::Key_Right)},
      [this] {
        if (SeriesFiles().size() > 1) StepFile(1);
      },
      true);
  Key("FirstFileKey", {QKeySequence(Qt::Key_Home)}, [this] {
    if (SeriesFiles().size() > 1 && SeriesIndex() != 0) ShowSeriesFile(0);
  });
  Key("LastFileKey", {QKeySequence(Qt::Key_End)}, [this] {
    const int Last = static_cast<int>(SeriesFiles().size()) - 1;
    if (Last > 0 && SeriesIndex() != Last) ShowSeriesFile(Last);
  });
  Key("OpenKey", {QKeySequence::Open}, [this] { BitBtn1Click(); });
  Key("AboutKey", {QKeySequence::HelpContents}, [this] { ShowAbout(); });
  // Esc in the reading view ends a measuring tool if one is active; only when none was active does
  // it close the view.
  Key("CloseKey", {QKeySequence(Qt::Key_Escape)}, [this] {
    if (!FArea->EscapeMeasure()) CloseReadingView();
  });
  return Keys;
}

void TForm1::CopyPicture() {
  // With no file or nothing drawn there is nothing to copy.
  if (!FSession.HasFile()) return;
  const QImage Shown = FArea->ShownImage();
  if (Shown.isNull()) return;
  QApplication::clipboard()->setImage(Shown);
  FArea->ShowNote(QStringLiteral("The picture as shown is on the clipboard"));
}

void TForm1::SavePicture() {
  if (!FSession.HasFile()) return;
  const QImage Shown = FArea->ShownImage();
  if (Shown.isNull()) return;
  QString Path = ChooseSaveFile();
  if (Path.isEmpty()) return;
  // A name without a suffix gets ".png" ("scan" becomes "scan.png"); one with another suffix keeps
  // it but is still written as PNG.
  if (QFileInfo(Path).suffix().isEmpty()) Path += QStringLiteral(".png");
  if (!Shown.save(Path, "PNG")) {
    ShowMessageBox(TMessageKind::Error, ApplicationTitle(),
                   QStringLiteral("Cannot write \"%1\".").arg(QDir::toNativeSeparators(Path)));
    return;
  }
  FArea->ShowNote(QStringLiteral("Saved as ") + QDir::toNativeSeparators(Path));
}

void TForm1::OpenReadingView() {
  if (!FSession.HasFile()) return;
  // The view and its keys are made once and reused on later openings.
  if (!FReading) {
    FReading = new TReadingView(this);
    AddPictureKeys(FReading, true);
    FReading->Closing = [this] { CloseReadingView(); };
  }
  // Already open: just brought forward, with no state saved again.
  if (FReading->isVisible()) {
    FReading->raise();
    FReading->activateWindow();
    return;
  }
  // The form's text, zoom and fitting are saved so CloseReadingView can restore them.
  FFormText = FArea->TextShown();
  FFormZoom = FArea->Zoom();
  FFormFitted = FArea->Fitted();
  // Hold moves the area into the reading view; the status line and palette follow it.
  FReading->Hold(FArea);
  FArea->SetStatusLine(FReading->StatusLine());
  // Black around the picture, as pictures are read.
  FFormBackground = FArea->viewport()->backgroundRole();
  QPalette Dark = FArea->viewport()->palette();
  Dark.setColor(QPalette::Window, Qt::black);
  Dark.setColor(QPalette::Base, Qt::black);
  FArea->viewport()->setPalette(Dark);
  FArea->SetCentred(true);
  FArea->SetTextShown(true);
  FReading->show();
  FReading->raise();
  FReading->activateWindow();
  FArea->setFocus();
  // Fitted now, and again on the next event-loop turn.
  FArea->FitPicture();
  // Again once the window system has given the window its size.
  QTimer::singleShot(0, this, [this] {
    if (ReadingViewOpen()) FArea->FitPicture();
  });
}

void TForm1::CloseReadingView() {
  // Nothing to do if the view was never made or the area is already back on TabSheet1.
  if (!FReading || FArea->parentWidget() == TabSheet1) return;
  // Adding the area to the layout reparents it back into TabSheet1.
  TabSheet1->layout()->addWidget(FArea);
  // The default palette undoes the black, and the saved role restores the form's background.
  FArea->viewport()->setPalette(QPalette());
  FArea->viewport()->setBackgroundRole(FFormBackground);
  FArea->SetCentred(false);
  FArea->SetStatusLine(StatusLine);
  FArea->SetTextShown(FFormText);
  // The area returns fitted if it was fitted, otherwise to the saved zoom.
  if (FFormFitted)
    FArea->FitPicture();
  else
    FArea->SetZoom(FFormZoom, {0, 0});
  FArea->show();
  if (FReading->isVisible()) FReading->hide();
  raise();
  activateWindow();
}

void TForm1::StopCine() {
  // Stepping that cine itself asked for must not stop it (see the ShowFile hook).
  if (FCine && FCine->Playing() && !FCineStepping) FCine->Stop();
}

// Cine stopped: the frame it showed last becomes the session's own, so that every key, the frame
// bar and the value under the cursor go on from it.
void TForm1::CineStopped(const std::string& Why) {
  FArea->SetLastingNote(Why.empty() ? QString()
                                    : QStringLiteral("Cine stopped: ") + MessageText(Why));
  // The session moves only when frames were playing in a multi-frame file and the last frame shown
  // differs from its own.
  const std::int32_t Frame = FCine->Shown();
  if (FCine->Frames() && FSession.FrameCount() > 1 && Frame >= 0 && Frame != FSession.Frame()) {
    try {
      const TGreyRendering* R = FSession.Rendering();
      // The window is chosen as in StepFrame, but with the session's rendering kept when it has
      // one.
      const TLoadResult Result = !FArea->ExplicitWindow() ? FSession.ShowFrame(Frame)
                                 : R ? FSession.ShowFrame(Frame, TGreyRendering(*R))
                                     : FSession.ShowFrame(Frame, FSession.Low(), FSession.High());
      if (Result.Outcome == TLoadOutcome::Loaded)
        FArea->ShowPicture(ShownAsIs(Result.Picture), Result.Picture);
    } catch (...) {
    }
  }
  UpdateFrameBar();
}

void TForm1::ShowCineRate() {
  const double Rate = FCine->Rate();
  // Rates within 0.05 of a whole number show as integers: 12.02 gives "12", 7.5 gives "7.5".
  const QString Number = std::abs(Rate - std::round(Rate)) < 0.05
                             ? QString::number(std::lround(Rate))
                             : QString::number(Rate, 'f', 1);
  FArea->SetLastingNote(
      QStringLiteral("Cine %1/s%2")
          .arg(Number, FCine->Playing() ? QString() : QStringLiteral(" (paused)")));
}

void TForm1::ToggleCine() {
  // Space while playing pauses, and the note then ends in "(paused)".
  if (FCine->Playing()) {
    FCine->Stop();
    ShowCineRate();
    return;
  }
  if (!FSession.HasFile()) return;
  // The rate is the user's last choice if there is one, else the file's own cine rate.
  const double Rate = FUserRate ? FCine->Rate() : FSession.Reading().CineRate;
  // Frames are played when the file has several, starting from the current one; otherwise a series
  // is played file by file from its current index; one picture alone gives only a note.
  if (FSession.FrameCount() > 1) {
    TCineFrames::TDrawing Drawing;
    if (FArea->ExplicitWindow()) {
      if (const TGreyRendering* R = FSession.Rendering())
        Drawing.Rendering = *R;
      else
        Drawing = {FSession.Low(), FSession.High(), {}};
    }
    FCine->PlayFrames(FSession.FileName(), FSession.FrameCount(), FSession.Frame(), Drawing, Rate);
  } else if (SeriesFiles().size() > 1) {
    FCine->PlayFiles(static_cast<std::int32_t>(SeriesFiles().size()), SeriesIndex(), Rate);
  } else {
    FArea->SetLastingNote(QStringLiteral("Cine: one picture, nothing to play"));
    return;
  }
  ShowCineRate();
}
