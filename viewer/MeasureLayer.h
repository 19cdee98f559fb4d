// TMeasureLayer: what is drawn over the picture beneath the text on it: the file's overlays in
// their colour, and the measurements of the shown image (lines, angles, ellipses, rectangles,
// the one being drawn, the selected one's handles, each with its label), all placed through the
// picture's one mapping to the screen, so that they follow zoom, pan, turns and flips. It takes
// no mouse input: the picture area turns presses and drags into measurements.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <vector>

#include "viewer/Measurements.h"
#include "viewer/PictureTransform.h"

class TMeasureLayer : public QWidget {
 public:
  explicit TMeasureLayer(QWidget* Parent);

  // The mapping from picture points to the layer's own points.
  void SetTransform(const TPictureTransform& Transform);
  // The overlays as a picture of the picture's size (transparent where none is set); a null
  // image: none shown.
  void SetOverlays(const QImage& Overlays);
  // The measurements of the shown image, the one being drawn (nullptr: none), the selected one
  // (-1: none), and what their labels say of units and calibration.
  void SetMeasurements(const std::vector<TMeasurement>& Shown, const TMeasurement* Draft,
                       int Selected, const TLabelContext& Context);

  // The colours measurements are drawn in: a light green that stands out on grey and beside the
  // overlays' yellow; the selected one in orange.
  static QColor MeasureColour() { return QColor(80, 255, 120); }
  static QColor SelectedColour() { return QColor(255, 160, 40); }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  // Its outline (and the selected one's handles), or its label.
  void Draw(class QPainter& Painter, const TMeasurement& M, bool Selected, bool Draft, bool Label);

  TPictureTransform FTransform;
  QImage FOverlays;
  std::vector<TMeasurement> FShown;
  std::optional<TMeasurement> FDraft;
  int FSelected = -1;
  TLabelContext FContext;
};
