// TReadingView: the reading view, a resizable window of its own for the picture of the main
// window: the same picture area (moved here while the view is open, so the session, series, keys
// and mouse are the same), the picture fitted and centred on black, the text on the picture,
// and a status line. F11 toggles full screen; Esc or closing the window gives the area back.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;
class TPictureArea;

class TReadingView : public QWidget {
 public:
  explicit TReadingView(QWidget* Parent = nullptr);

  // Takes Area into the view (its parent and status line become the view's).
  void Hold(TPictureArea* Area);
  QLabel* StatusLine() const { return FStatusLine; }
  void ToggleFullScreen();
  // Called when the view closes, before it hides: the area goes back where it came from.
  std::function<void()> Closing;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  QVBoxLayout* FLayout;
  QLabel* FStatusLine;
};
