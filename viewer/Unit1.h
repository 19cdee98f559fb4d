// TForm1: the viewer's main window and its one command, loading a file. It builds its controls
// as FormLayout designs them and wires them to the units that do the work: the session (what is
// shown), the picture area (zoom, pan, window, the status line) and the series navigator.
#pragma once

#include <QPalette>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "decoder/DICOMDecoder.h"
#include "viewer/CinePlayer.h"
#include "viewer/PictureArea.h"
#include "viewer/PictureView.h"
#include "viewer/ReadingView.h"
#include "viewer/SeriesNavigator.h"
#include "viewer/StringGrid.h"
#include "viewer/StudyBrowser.h"
#include "viewer/ViewerSession.h"

class QFileDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QTabWidget;
class QToolButton;
class QWheelEvent;

class TForm1 : public QWidget {
  Q_OBJECT

  // What the window shows, without the window; first, as DICOMDecoder1 names its decoder.
  TViewerSession FSession;

 public:
  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  // The controls, in declaration order.
  QLabel* Label1;
  QLabel* Label2;
  QLabel* sdate;
  QLabel* iname;
  QLabel* url;
  QLabel* NumberOfSlicesLab;
  QLabel* stime;
  QLabel* ImageNumberLab;
  QLabel* SeriesNumberLab;
  QLabel* SeriesStudyLab;
  QLabel* NumberOfFramesLab;
  QLabel* ImageIndexLab;
  QLabel* ImagePositionLab;
  QLabel* CardiacNumberOfImagesLab;
  QLabel* SpacingBetweenSlicesLab;
  QLabel* SliceLocationLab;
  QLabel* NumberOfTimeSlicesLab;
  QLabel* ReferenceImageNumberLab;
  QLabel* SliceThicknessLab;
  QPushButton* BitBtn1;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QScrollArea* ScrollBox1;
  TPictureView* Image1;  // a QLabel that can also show its picture zoomed
  QFileDialog* OpenDialog1;
  TDICOMDecoder& DICOMDecoder1;  // the session's decoder
  QWidget* TabSheet2;
  TStringGrid* StringGrid1;
  // The frame bar, right of the load button: shown only while a file of several frames is.
  QWidget* FrameBar;
  QToolButton* PriorFrameBtn;
  QLabel* FrameLab;  // "Frame 3 / 10"
  QToolButton* NextFrameBtn;
  // Page Up and Page Down step through the frames from any control, while the picture page is
  // shown; on the element list they page the list as before.
  QShortcut* PriorFrameKey;
  QShortcut* NextFrameKey;
  // Under the pages: the value under the cursor, the window and the zoom.
  QLabel* StatusLine;
  // The picture's keys, on while the picture page is shown: + (or =, Ctrl++) and - (Ctrl+-)
  // zoom in and out around the cursor (the area's middle when the cursor is elsewhere), 1
  // (Ctrl+0) shows the picture 1:1, F fits it to the area; A goes back to the automatic window,
  // W takes the file's own window.
  QShortcut* ZoomInKey;
  QShortcut* ZoomOutKey;
  QShortcut* ActualSizeKey;
  QShortcut* FitKey;
  QShortcut* AutoWindowKey;
  QShortcut* FileWindowKey;
  // The series bar, above the frame bar: the shown file's place among the files of its folder
  // (or those opened together), "12 / 200"; shown only while there are several.
  QWidget* SeriesBar;
  QToolButton* PriorFileBtn;
  QLabel* SeriesLab;
  QToolButton* NextFileBtn;
  // On the picture page, while there are several files: Ctrl+Left and Ctrl+Right step to the
  // previous and next file (around the ends, as the buttons), Home and End to the first and
  // the last. The wheel over the picture steps too, stopping at the ends.
  QShortcut* PriorFileKey;
  QShortcut* NextFileKey;
  QShortcut* FirstFileKey;
  QShortcut* LastFileKey;
  // Ctrl+O (the platform's Open key) runs the load command.
  QShortcut* OpenKey;
  // F1 (the platform's Help key) shows the About box: the program's name, version and address,
  // and its keys.
  QShortcut* AboutKey;

  // The load command: pick a file, decode it, show its attributes, picture and elements.
  // Every failure ends it with a message box and the window as it was.
  void BitBtn1Click();
  // Shows the frame Step frames after the shown one (before it when negative); at the first
  // and the last frame it stays. A failure shows its box and leaves the window as it was.
  void StepFrame(int Step);
  // The About box, through ShowMessageBox.
  void ShowAbout();

  // Opens what the command line names or what is dropped on the window, through the load
  // command with the dialog answered: one file or several, loading the first given; a folder
  // (or any among them), loading the first of its files in reading order once their headers
  // are read. Files opened together form the series; one file alone, its folder's files.
  void OpenFiles(const QStringList& Paths);
  // Shows the file Step files after the shown one in the series (before it when negative),
  // around the ends when Wrap, else stopping there. A file that fails is marked in the series
  // bar without a box and the window keeps what it showed; the next step goes on from it.
  void StepFile(int Step, bool Wrap = true) {
    StopCine();
    FSeries->Step(Step, Wrap);
  }
  // Shows file Index (0-based) of the series.
  void ShowSeriesFile(int Index) {
    StopCine();
    FSeries->Show(Index);
  }

  // The series: its files (until their headers are read, in name order), the place of the
  // shown (or failed) one, and whether the reading order is known yet.
  const QStringList& SeriesFiles() const { return FSeries->Files(); }
  int SeriesIndex() const { return FSeries->Index(); }
  bool SeriesOrdered() const { return FSeries->Ordered(); }
  // True when file Index of the series has been loaded ahead and waits to be shown.
  bool SeriesFileReady(int Index) const { return FSeries->FileReady(Index); }
  // True while the headers of a series (or of a folder to open) are being read.
  bool Scanning() const { return FSeries->Scanning(); }
  // Called whenever the series list or the place in it changed (tests wait on it).
  std::function<void()> SeriesChanged;

  const TViewerSession& Session() const { return FSession; }

  // --- The picture: zoom, pan, window, the value under the cursor (the picture area's) ----
  // Ctrl+wheel zooms around the cursor, dragging with the left button pans, dragging with the
  // right button changes the window (right: wider, down: darker), and the value of the pixel
  // under the cursor shows in the status line.
  static constexpr double ZoomStep = TPictureArea::ZoomStep;  // one key press or wheel notch
  double Zoom() const { return FArea->Zoom(); }
  // Zooms to Zoom keeping the picture point under Anchor (ScrollBox1's viewport coordinates)
  // where it is.
  void SetZoom(double Zoom, QPoint Anchor) { FArea->SetZoom(Zoom, Anchor); }
  // Steps zoom steps in (out when negative) around Anchor; a step across 1:1 stops there.
  void ZoomBy(int Steps, QPoint Anchor) { FArea->ZoomBy(Steps, Anchor); }
  // The whole picture in the area, enlarged or shrunk.
  void FitPicture() { FArea->FitPicture(); }
  void ActualSize() { FArea->ActualSize(); }
  // Draws the shown picture with the window Low..High of stored values (0, 0: automatic); the
  // picture keeps it through the frames of the file.
  void SetWindow(std::int32_t Low, std::int32_t High) { FArea->SetWindow(Low, High); }
  // The file's own window; says so in the status line when the file gives none.
  void ApplyFileWindow() { FArea->ApplyFileWindow(); }
  // The picture pixel (column, row) under Point of the viewport; may lie outside the picture.
  QPoint PictureAt(QPoint ViewportPoint) const { return FArea->PictureAt(ViewportPoint); }

  // --- Reading: the reading view, turning, flipping, inverting, the text, presets, cine ----
  // The picture area itself, wherever it is shown (Form1's page or the reading view).
  TPictureArea* PictureArea() const { return FArea; }
  // The reading view: a window of its own showing the picture area (moved there while it is
  // open), fitted and centred, with the text on the picture. F11, Enter (on the picture) or a
  // double click open it; there F11 toggles full screen and Esc closes it, giving the area back
  // to the page "Picture" as it left it but for the text and the fit.
  void OpenReadingView();
  void CloseReadingView();
  bool ReadingViewOpen() const { return FReading && FReading->isVisible(); }
  TReadingView* ReadingView() const { return FReading; }
  // Space: plays the frames of a file of several, or else the files of the series, at the
  // file's rate, looping; again: pauses on the frame shown. [ and ] step the rate.
  void ToggleCine();
  TCinePlayer& Cine() { return *FCine; }
  // The picture's further keys, on while the picture page is shown (and always in the reading
  // view): R / Shift+R turn a quarter clockwise / anticlockwise, H and V flip left-right and
  // top-bottom, I inverts, T shows or hides the text on the picture, 2 .. 9 the CT presets (the
  // file's own windows for other pictures), Space cine, [ and ] slower and faster, F11 the
  // reading view; Enter (with the picture focused) the reading view too.
  std::vector<QShortcut*> ReadingKeys;

  // --- The study browser --------------------------------------------------------------------
  // A window of its own listing what a CD, DICOMDIR or folder holds; Ctrl+B brings it back
  // once something was listed. A series opened there loads as the series the window steps
  // through.
  TStudyBrowser* StudyBrowser;
  QShortcut* BrowserKey;
  // Opens a DICOMDIR, a folder holding one, or a folder: lists it in the browser on its worker,
  // then shows the first series (with the browser when there are several). A
  // folder of one series directly in it opens as a folder always has.
  void OpenStudy(const QString& Path);

  // The web address the url label shows.
  static const char* const ProjectAddress;

  // --- The user's side of the command, replaceable so tests can answer it -----------------
  enum class TMessageKind { Plain, Error };
  // Asks for the file to load: its full path, or empty when the user cancels.
  // By default runs OpenDialog1.
  std::function<QString()> ChooseFile;
  // Shows a modal box with one OK button: no icon (Plain) or an error icon (Error).
  // By default a QMessageBox centred on the screen.
  std::function<void(TMessageKind Kind, const QString& Title, const QString& Text)> ShowMessageBox;
  // Asks where to save the picture as shown (PNG): a path, or empty when the user cancels. By
  // default the system's save dialog.
  std::function<QString()> ChooseSaveFile;
  // Ctrl+C and Ctrl+S: the picture as shown (overlays, measurements, the text on it) to the
  // clipboard, or to a PNG file.
  void CopyPicture();
  void SavePicture();

 protected:
  void showEvent(QShowEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  void LoadFile();
  // A file of the series stepped to (Step) keeps what its series keeps; any other starts afresh.
  void ShowLoaded(const TLoadResult& Result, bool Step = false);
  void ShowFailure(const TLoadResult& Result);
  void UpdatePictureKeys();
  bool SeriesWheel(QWheelEvent* Wheel);
  void UpdateFrameBar();
  void UpdateSeriesBar();
  // Runs the load command with the dialog answering Path.
  void LoadPath(const QString& Path);
  void SetLabel(QLabel* Label, const QString& Text);
  void FitOuterSize();
  void StudyListed(const TStudyList& List);
  void OpenSeriesFiles(const QStringList& Files);
  bool FStudyOpening = false;  // OpenStudy waits for the browser's listing

  // The picture's keys on Window: the reading keys, and with All the keys Form1 has of its own
  // (zoom, window, frames, files, open, about, browser) as well, for the reading view.
  std::vector<QShortcut*> AddPictureKeys(QWidget* Window, bool All);
  // Stops cine before anything else changes what is shown.
  void StopCine();
  void CineStopped(const std::string& Why);
  void ShowCineRate();

  TPictureArea* FArea;  // ScrollBox1
  TReadingView* FReading = nullptr;
  std::unique_ptr<TCinePlayer> FCine;
  bool FUserRate = false;      // the rate was set with [ or ]: it holds for the next files
  bool FCineStepping = false;  // a file is being shown by cine
  QMetaObject::Connection FFocusWatch;
  // How Form1's page showed the picture before the reading view took the area.
  bool FFormText = false, FFormFitted = false;
  double FFormZoom = 1;
  QPalette::ColorRole FFormBackground = QPalette::Window;
  std::unique_ptr<TSeriesNavigator> FSeries;
  bool FOuterSizeSet = false;  // the frame is known and the outer size applied
  int FWheelDelta = 0;         // wheel turns not yet stepped, in eighths of a degree
};
