/*
 * Builds the window's controls as designed. Fonts come from ordered face lists at fixed pixel
 * sizes. Labels are made from one table that ties each TForm1 label member to its object name,
 * position and starting caption. The page control uses a tab bar whose tabs all have one size.
 * Step bars are a plain widget holding two arrow buttons and a centred label, and the status line
 * is a sunken label at a fixed rectangle. Each control is made with a parent, except pages, which
 * the tab widget takes over when they are added.
 */
#include "viewer/FormLayout.h"

#include <QLabel>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "viewer/Unit1.h"

namespace FormLayout {

namespace {

// Qt tries the families in list order, so the designed face wins where it is installed. Pixel
// sizes keep the designed heights whatever the screen's resolution.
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

// Labels() hands out this table in this order, which is not top-to-bottom order. CaptionOf stops
// at the first row whose member matches, so each member should appear once. The url label starts
// from TForm1::ProjectAddress rather than a fixed caption.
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

// Tabs of one fixed size whatever their captions.
class TTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  // Both hints return the same size, so long captions cannot widen a tab and short ones cannot
  // shrink it.
  QSize tabSizeHint(int) const override { return Tab; }
  QSize minimumTabSizeHint(int) const override { return Tab; }
};

class TPageControl : public QTabWidget {
 public:
  // The custom bar is set in the constructor, before any tab exists, because QTabWidget expects
  // setTabBar to come before tabs are added.
  explicit TPageControl(QWidget* Parent) : QTabWidget(Parent) { setTabBar(new TTabBar(this)); }
};

}  // namespace

QFont FormFont() { return DesignFont(SansSerifFaces, 15); }
QFont LabelFont() { return DesignFont(ArialFaces, 12); }
QFont AddressFont() { return DesignFont(ArialFaces, 15, true, true); }

std::span<const TLabelLayout> Labels() { return LabelLayouts; }

// A linear search of the table: &TForm1::sdate gives "StudyDate", and a member not in the table
// gives an empty string.
QString CaptionOf(QLabel* TForm1::*Member) {
  for (const TLabelLayout& L : LabelLayouts)
    if (L.Member == Member) return QString::fromLatin1(L.Caption);
  return {};
}

QLabel* NewLabel(QWidget* Parent, const TLabelLayout& Layout) {
  auto* Label = new QLabel(Parent);
  Label->setObjectName(QString::fromLatin1(Layout.Name));
  Label->setTextFormat(Qt::PlainText);
  Label->setWordWrap(false);
  Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The font is set before the text and adjustSize, so the label is sized in its own font to its
  // starting caption. Only url gets the bold italic address font.
  Label->setFont(Layout.Member == &TForm1::url ? AddressFont() : LabelFont());
  Label->move(Layout.Left, Layout.Top);
  Label->setText(QString::fromLatin1(Layout.Caption));
  Label->adjustSize();
  return Label;
}

QTabWidget* NewPageControl(QWidget* Parent) { return new TPageControl(Parent); }

// The page has no parent until addTab reparents it into the stack. Zero margins let the single
// control added to the layout fill the page.
QWidget* AddPage(QTabWidget* Pages, const char* Name, const char* Caption) {
  auto* Page = new QWidget;
  Page->setObjectName(QString::fromLatin1(Name));
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(0, 0, 0, 0);
  Pages->addTab(Page, QString::fromLatin1(Caption));
  return Page;
}

// Each button is BarButtonWidth wide at an end of the bar, and the text fills the gap. With
// FrameBar's 256 pixels, Prior covers 0..40, Next covers 216..256, and the text runs from 40 with
// a width of 176.
TStepBar NewStepBar(QWidget* Parent, const QRect& Geometry, const TStepBarNames& Names) {
  TStepBar B{};
  B.Bar = new QWidget(Parent);
  B.Bar->setObjectName(QString::fromLatin1(Names.Bar));
  B.Bar->setGeometry(Geometry);
  const int Width = Geometry.width(), Height = Geometry.height();
  // The lambda captures B by reference and parents the buttons to B.Bar, so the bar must exist
  // before the first call.
  auto Button = [&B, Height](const char* Name, Qt::ArrowType Arrow, const char* Tip, int Left) {
    auto* Button = new QToolButton(B.Bar);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setArrowType(Arrow);
    Button->setToolTip(QString::fromLatin1(Tip));
    Button->setGeometry(Left, 0, BarButtonWidth, Height);
    return Button;
  };
  B.Prior = Button(Names.Prior, Qt::LeftArrow, Names.PriorTip, 0);
  B.Next = Button(Names.Next, Qt::RightArrow, Names.NextTip, Width - BarButtonWidth);
  B.Text = new QLabel(B.Bar);
  B.Text->setObjectName(QString::fromLatin1(Names.Text));
  B.Text->setTextFormat(Qt::PlainText);
  B.Text->setAlignment(Qt::AlignCenter);
  B.Text->setGeometry(BarButtonWidth, 0, Width - 2 * BarButtonWidth, Height);
  return B;
}

QLabel* NewStatusLine(QWidget* Parent) {
  auto* Line = new QLabel(Parent);
  Line->setObjectName(QStringLiteral("StatusLine"));
  Line->setTextFormat(Qt::PlainText);
  Line->setFont(LabelFont());
  Line->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Line->setGeometry(StatusLine);
  return Line;
}

}  // namespace FormLayout
