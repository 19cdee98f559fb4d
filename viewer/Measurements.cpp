/*
 * Gives each tool its name, measurement kind and status text, keeps the measurements of each
 * image, and runs the editor that turns mouse and key events into them. The editor is a small
 * state machine. Press decides whether a handle, an outline or a new draft takes the press. Drag
 * and Hover move the draft's last point, the held handle or the whole selected measurement.
 * Release stores a finished draft in the shown image's list and selects it. Every edit goes to the
 * store's list for FImage, so SetImage must name the shown image first.
 */
#include "viewer/Measurements.h"

#include <cmath>

std::string ToolName(TMeasureTool Tool) {
  switch (Tool) {
    case TMeasureTool::Length:
      return "length";
    case TMeasureTool::Angle:
      return "angle";
    case TMeasureTool::Ellipse:
      return "ellipse";
    case TMeasureTool::Rectangle:
      return "rectangle";
    case TMeasureTool::None:
      break;
  }
  return {};
}

TMeasureKind KindOf(TMeasureTool Tool) {
  switch (Tool) {
    case TMeasureTool::Angle:
      return TMeasureKind::Angle;
    case TMeasureTool::Ellipse:
      return TMeasureKind::Ellipse;
    case TMeasureTool::Rectangle:
      return TMeasureKind::Rectangle;
    default:
      return TMeasureKind::Length;
  }
}

std::string ToolStatusText(TMeasureTool Tool, const TCalibration& Calibration) {
  std::string Name = ToolName(Tool);
  if (Name.empty()) return {};
  // Turns the first letter to upper case, which holds only because every name above starts with a
  // lower-case ASCII letter: "length" becomes "Length".
  Name[0] = static_cast<char>(Name[0] - 'a' + 'A');
  std::string Text = Name + " tool: " + LengthUnit(Calibration);
  const std::string Why =
      Calibration.Calibrated() ? CalibrationNote(Calibration) : Calibration.Problem;
  return Why.empty() ? Text : Text + " (" + Why + ")";
}

const std::vector<TMeasurement>& TMeasurementStore::Of(const TImageKey& Image) const {
  // Gives an unknown image an empty list without adding it to the map, which this const method
  // could not do anyway.
  static const std::vector<TMeasurement> None;
  const auto Found = FImages.find(Image);
  return Found == FImages.end() ? None : Found->second;
}

std::size_t TMeasurementStore::ImageCount() const {
  std::size_t N = 0;
  // On adds an empty list on first use, so only images whose lists are not empty are counted.
  for (const auto& [Image, List] : FImages) N += !List.empty();
  return N;
}

void TMeasureEditor::Cancel() {
  FState = TState::Idle;
  FDraft = {};
  FHandle = -1;
}

void TMeasureEditor::SetImage(const TImageKey& Image) {
  // Showing the same image again keeps the draft and the selection.
  if (Image == FImage) return;
  Cancel();
  FSelected = -1;
  FImage = Image;
}

void TMeasureEditor::SetTool(TMeasureTool Tool) {
  // A handle or move drag in progress goes on under the new tool; any draft is dropped.
  if (FState != TState::Handle && FState != TState::Moving) Cancel();
  FTool = Tool;
}

void TMeasureEditor::ToggleTool(TMeasureTool Tool) {
  SetTool(FTool == Tool ? TMeasureTool::None : Tool);
}

bool TMeasureEditor::Press(TPicturePoint P, double Tolerance) {
  FTolerance = Tolerance;
  // An angle waiting for its second arm: this press fixes the third point and starts dragging it,
  // with no hit testing.
  if (FState == TState::SecondArm) {
    FDraft.Points[2] = P;
    FState = TState::ArmDrag;
    return true;
  }
  // Any other press while busy is taken and changes nothing.
  if (FState != TState::Idle) return true;
  const std::vector<TMeasurement>& Shown = Measurements();
  // The selected measurement's handles first, then the others', the last drawn on top.
  std::vector<int> Order;
  // Order puts the selected one first, then the rest from last to first: with three shown and 1
  // selected, it is 1, 2, 0.
  if (FSelected >= 0 && FSelected < std::ssize(Shown)) Order.push_back(FSelected);
  for (int I = static_cast<int>(Shown.size()) - 1; I >= 0; --I)
    if (I != FSelected) Order.push_back(I);
  for (int I : Order) {
    const int Handle = HandleAt(Shown[static_cast<std::size_t>(I)], P, Tolerance);
    if (Handle < 0) continue;
    FSelected = I;
    FHandle = Handle;
    FState = TState::Handle;
    return true;
  }
  // Outlines are tried only after no handle of any measurement was hit, so a handle always wins
  // over an outline nearby.
  for (int I : Order) {
    if (!TouchesOutline(Shown[static_cast<std::size_t>(I)], P, Tolerance)) continue;
    FSelected = I;
    FLast = P;
    FState = TState::Moving;
    return true;
  }
  // A press on empty space drops the selection even without a tool; false then leaves the press to
  // panning.
  FSelected = -1;
  if (FTool == TMeasureTool::None) return false;
  FDraft = {};
  FDraft.Kind = KindOf(FTool);
  FDraft.Points = {P, P};
  FState = TState::Drawing;
  return true;
}

bool TMeasureEditor::Drag(TPicturePoint P) {
  switch (FState) {
    case TState::Drawing:
      FDraft.Points[1] = P;
      return true;
    case TState::ArmDrag:
      FDraft.Points[2] = P;
      return true;
    case TState::Handle:
      // MoveHandle's result becomes the handle held from here on.
      FHandle = MoveHandle(List()[static_cast<std::size_t>(FSelected)], FHandle, P);
      return true;
    case TState::Moving:
      // Moves by the step since the last event, so the offset builds up event by event.
      Translate(List()[static_cast<std::size_t>(FSelected)], P.X - FLast.X, P.Y - FLast.Y);
      FLast = P;
      return true;
    case TState::SecondArm:
      return Hover(P);
    case TState::Idle:
      break;
  }
  return false;
}

bool TMeasureEditor::Hover(TPicturePoint P) {
  if (FState != TState::SecondArm) return false;
  FDraft.Points[2] = P;
  return true;
}

bool TMeasureEditor::Release(TPicturePoint P) {
  switch (FState) {
    case TState::Drawing: {
      FDraft.Points[1] = P;
      const TPicturePoint A = FDraft.Points[0];
      // A click without a drag draws nothing.
      const bool Small =
          FDraft.IsRegion() ? std::fabs(P.X - A.X) < FTolerance || std::fabs(P.Y - A.Y) < FTolerance
                            : std::hypot(P.X - A.X, P.Y - A.Y) < FTolerance;
      if (Small) {
        Cancel();
        return true;
      }
      // The first arm is done: a third point starts at P and the draft stays unstored while the
      // second arm follows the mouse.
      if (FDraft.Kind == TMeasureKind::Angle) {
        FDraft.Points.push_back(P);
        FState = TState::SecondArm;
        return true;
      }
      // Falls through to storing the draft, as ArmDrag does.
      break;
    }
    case TState::ArmDrag:
      FDraft.Points[2] = P;
      break;
    case TState::Handle:
    case TState::Moving:
      FState = TState::Idle;
      FHandle = -1;
      return true;
    case TState::SecondArm:
    case TState::Idle:
      return false;
  }
  // List creates the image's list if it has none yet; the new measurement becomes the selected
  // one, which Cancel leaves alone.
  List().push_back(FDraft);
  FSelected = static_cast<int>(List().size()) - 1;
  Cancel();
  return true;
}

bool TMeasureEditor::Escape() {
  if (FState != TState::Idle) {
    Cancel();
    return true;
  }
  if (FTool != TMeasureTool::None) {
    FTool = TMeasureTool::None;
    return true;
  }
  return false;
}

bool TMeasureEditor::DeleteSelected() {
  std::vector<TMeasurement>& L = List();
  if (FSelected < 0 || FSelected >= std::ssize(L)) return false;
  // Ends any handle or move drag first, since it holds an index that the erase can shift.
  Cancel();
  L.erase(L.begin() + FSelected);
  FSelected = -1;
  return true;
}

bool TMeasureEditor::DeleteAll() {
  // Measured before Cancel, which would make the state Idle.
  const bool Any = !Measurements().empty() || FState != TState::Idle;
  Cancel();
  FStore.Clear(FImage);
  FSelected = -1;
  return Any;
}
