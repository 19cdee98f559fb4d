/*
 * Builds the reading window as a top-level widget. Its vertical layout has no margins and holds a
 * sunken status line. Hold later puts the picture area above that line.
 */
#include "viewer/ReadingView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "viewer/FormLayout.h"
#include "viewer/PictureArea.h"

TReadingView::TReadingView(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("ReadingView"));
  setWindowTitle(QStringLiteral("Reading view"));
  // Closing only hides the window, so the layout and the status line remain for the next time it
  // opens.
  setAttribute(Qt::WA_DeleteOnClose, false);
  FLayout = new QVBoxLayout(this);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  FStatusLine = new QLabel(this);
  FStatusLine->setObjectName(QStringLiteral("ReadingStatusLine"));
  FStatusLine->setTextFormat(Qt::PlainText);
  FStatusLine->setFont(FormLayout::LabelFont());
  FStatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FStatusLine->setMinimumHeight(20);
  FStatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  FLayout->addWidget(FStatusLine);
  // Large enough for a CT slice 1:1 where the screen allows.
  QSize Size(900, 760);
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    Size = Size.boundedTo(Screen->availableSize() * 9 / 10);
  resize(Size);
}

void TReadingView::Hold(TPictureArea* Area) {
  // Index 0 places the area above the status line, and stretch 1 gives it all the spare height.
  FLayout->insertWidget(0, Area, 1);
  Area->show();
}

void TReadingView::ToggleFullScreen() {
  if (isFullScreen())
    showNormal();
  else
    showFullScreen();
}

void TReadingView::closeEvent(QCloseEvent* Event) {
  // The callback runs before the base class handles the close, while the area is still in this
  // window.
  if (Closing) Closing();
  QWidget::closeEvent(Event);
}
