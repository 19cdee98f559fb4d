// The window's designed layout: where every control of Form1 stands, how large it is and its
// font, and the few controls made only to look as designed (tabs of one size, the bars with two
// arrow buttons). TForm1 builds its controls from here and only wires them.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <span>

class QLabel;
class QTabWidget;
class QToolButton;
class QWidget;
class TForm1;

namespace FormLayout {

// The window: where it first stands and its outer size, frame included.
inline constexpr QRect Form{192, 107, 846, 620};
inline constexpr QRect LoadButton{96, 520, 297, 57};
inline constexpr QRect Pages{8, 16, 505, 481};
inline constexpr QSize Tab{130, 30};  // every tab, whatever its caption
// The picture in the scrolled area: its margin on every side, and its size before a file.
inline constexpr QPoint PictureMargin{12, 8};
inline constexpr int PictureStartSize = 105;
// The frame bar: in line with the load button's middle, under the label column.
inline constexpr QRect FrameBar{544, 532, 256, 33};
// The series bar: the same, just above the frame bar, under the label column's free space.
inline constexpr QRect SeriesBar{544, 494, 256, 33};
inline constexpr int BarButtonWidth = 40;
// The status line: in the free band between the pages and the load button, as wide as the
// pages. The window's designed 846 x 620 is its outer size, so under a window manager the client
// area ends a caption bar's height below the load button: a line below the button would be cut.
inline constexpr QRect StatusLine{8, 498, 505, 20};

// The designed faces first, then close substitutes at the same pixel heights.
QFont FormFont();     // the window's own: MS Sans Serif, 15 pixels
QFont LabelFont();    // the attribute labels and the status line: Arial, 12 pixels
QFont AddressFont();  // the web address: Arial, 15 pixels, bold italic

// Every label: where it stands and the caption it starts from (and numbers are appended to).
struct TLabelLayout {
  QLabel* TForm1::*Member;
  const char* Name;
  int Left, Top;
  const char* Caption;
};
// In the order the labels are made.
std::span<const TLabelLayout> Labels();
// The caption of the label Member; empty for a label not in Labels().
QString CaptionOf(QLabel* TForm1::*Member);
// The label of Layout, made in Parent, showing plain text without wrapping from its top left.
QLabel* NewLabel(QWidget* Parent, const TLabelLayout& Layout);

// The pages, with tabs of one fixed size.
QTabWidget* NewPageControl(QWidget* Parent);
// A page named Name whose one control fills it.
QWidget* AddPage(QTabWidget* Pages, const char* Name, const char* Caption);

// A bar of Geometry with a previous and a next button at its ends and a centred text between.
struct TStepBar {
  QWidget* Bar;
  QToolButton* Prior;
  QToolButton* Next;
  QLabel* Text;
};
struct TStepBarNames {
  const char *Bar, *Prior, *PriorTip, *Next, *NextTip, *Text;
};
TStepBar NewStepBar(QWidget* Parent, const QRect& Geometry, const TStepBarNames& Names);

// The status line, sunken, its text in the middle of its height.
QLabel* NewStatusLine(QWidget* Parent);

}  // namespace FormLayout
