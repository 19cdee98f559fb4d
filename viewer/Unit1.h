// TForm1: the viewer's main window and its one command, loading a file.
#pragma once

#include <QWidget>
#include <functional>

#include "decoder/DICOMDecoder.h"
#include "viewer/StringGrid.h"
#include "viewer/ViewerSession.h"

class QFileDialog;
class QLabel;
class QPixmap;
class QPushButton;
class QScrollArea;
class QShortcut;
class QTabWidget;
class QToolButton;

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
  QLabel* Image1;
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

  // The load command: pick a file, decode it, show its attributes, picture and elements.
  // Every failure ends it with a message box and the window as it was.
  void BitBtn1Click();
  // Shows the frame Step frames after the shown one (before it when negative); at the first
  // and the last frame it stays. A failure shows its box and leaves the window as it was.
  void StepFrame(int Step);

  const TViewerSession& Session() const { return FSession; }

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

 protected:
  void showEvent(QShowEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;

 private:
  void LoadFile();
  void ShowLoaded(const TLoadResult& Result);
  void ShowFailure(const TLoadResult& Result);
  void ShowPicture(const QPixmap& Picture, const TBitmap& Bitmap);
  void UpdateFrameBar();
  void SetLabel(QLabel* Label, const QString& Text);
  void FitOuterSize();

  bool FOuterSizeSet = false;  // the frame is known and the outer size applied
};
