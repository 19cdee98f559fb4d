// The measurements drawn on each image (file and frame), kept while the user steps away and
// back and never written anywhere, and the editor that turns presses, drags and keys into
// them: the tool in force, a measurement being drawn, the selected one, its handles.
// Standard library only: the window feeds it picture coordinates and draws what it holds.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "viewer/Measure.h"

// One image a measurement belongs to.
struct TImageKey {
  std::string File;
  std::int32_t Frame = 0;
  auto operator<=>(const TImageKey&) const = default;
};

enum class TMeasureTool : std::uint8_t { None, Length, Angle, Ellipse, Rectangle };

// The tool's name as the status line shows it ("length", ...; "" for none).
std::string ToolName(TMeasureTool Tool);
TMeasureKind KindOf(TMeasureTool Tool);
// What the status line says of the tool in force and the unit it measures in: "Length tool:
// mm", "Ellipse tool: mm (at detector)", "Angle tool: px (no pixel spacing)"; empty for none.
std::string ToolStatusText(TMeasureTool Tool, const TCalibration& Calibration);

class TMeasurementStore {
 public:
  // The image's measurements, made empty on first use.
  std::vector<TMeasurement>& On(const TImageKey& Image) { return FImages[Image]; }
  // The image's measurements (empty when it has none).
  const std::vector<TMeasurement>& Of(const TImageKey& Image) const;
  void Clear(const TImageKey& Image) { FImages.erase(Image); }
  void ClearAll() { FImages.clear(); }
  // How many images have at least one measurement.
  std::size_t ImageCount() const;

 private:
  std::map<TImageKey, std::vector<TMeasurement>> FImages;
};

class TMeasureEditor {
 public:
  explicit TMeasureEditor(TMeasurementStore& Store) : FStore(Store) {}

  // The image shown: a change ends any drawing and the selection.
  void SetImage(const TImageKey& Image);
  const TImageKey& Image() const { return FImage; }
  const std::vector<TMeasurement>& Measurements() const { return FStore.Of(FImage); }

  TMeasureTool Tool() const { return FTool; }
  // A tool's key: that tool, or no tool when it is the one in force. Ends any drawing.
  void ToggleTool(TMeasureTool Tool);
  void SetTool(TMeasureTool Tool);

  // The left button at P (picture coordinates); Tolerance is how near a handle or outline must
  // be, in picture pixels. True when the editor takes the press (a handle, an outline, or a tool
  // that draws); false leaves it to the picture (panning).
  bool Press(TPicturePoint P, double Tolerance);
  // The mouse at P with the button held since a press the editor took; true when what is drawn
  // changed.
  bool Drag(TPicturePoint P);
  // The mouse at P without a button: the angle's second arm follows it.
  bool Hover(TPicturePoint P);
  bool Release(TPicturePoint P);
  // Esc: ends a drawing (or drag) in progress, else the tool; false when there was neither.
  bool Escape();
  // Delete: the selected measurement; Ctrl+Delete: every one on the image. True when one went.
  bool DeleteSelected();
  bool DeleteAll();

  // The selected measurement's index in Measurements(), or -1.
  int Selected() const { return FSelected; }
  // A measurement being drawn, not yet among the image's; nullptr when none is.
  const TMeasurement* Draft() const {
    return FState == TState::Idle || FState == TState::Handle || FState == TState::Moving ? nullptr
                                                                                          : &FDraft;
  }
  bool Busy() const { return FState != TState::Idle; }

 private:
  enum class TState : std::uint8_t {
    Idle,
    Drawing,    // the button held: the draft's last point follows the mouse
    SecondArm,  // an angle's first arm drawn: its second follows the mouse until a press
    ArmDrag,    // that press held
    Handle,     // a handle of the selected measurement held
    Moving,     // the selected measurement's outline held: it moves whole
  };
  void Cancel();
  std::vector<TMeasurement>& List() { return FStore.On(FImage); }
  TMeasurementStore& FStore;
  TImageKey FImage;
  TMeasureTool FTool = TMeasureTool::None;
  TState FState = TState::Idle;
  TMeasurement FDraft;
  int FSelected = -1, FHandle = -1;
  TPicturePoint FLast;
  double FTolerance = 0;
};
