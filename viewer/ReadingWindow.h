// The window as a reader keeps it: in modality units (HU for CT), so that it means the same on
// every file of a series whatever each file's rescale; the CT presets on the number keys; and
// what stays when the reader steps to the next file of the same series. No Qt.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// A window of modality values: centre and width.
struct TModalityWindow {
  double Center = 0, Width = 0;
  bool operator==(const TModalityWindow&) const = default;
};

// A file's rescale: modality value = Slope x stored + Intercept (Slope 1, Intercept 0 for a file
// that does not rescale).
struct TRescale {
  double Slope = 1, Intercept = 0;
};

// The window of stored values Low..High (the viewer's window: Low black, High white) in modality
// units, and back: the stored window that covers it, its ends rounded outwards unless within a
// millionth of a whole value (a window carried from a file of the same rescale comes back as it
// was). Never (0, 0), which asks for the automatic window.
TModalityWindow ToModalityWindow(std::int32_t Low, std::int32_t High, TRescale Rescale);
void ToStoredWindow(TModalityWindow Window, TRescale Rescale, std::int32_t& Low,
                    std::int32_t& High);

// A window preset of the number keys.
struct TWindowPreset {
  int Key;  // '2' .. '9'
  const char* Name;
  double Center, Width;  // HU
};
// The CT presets: 2 brain, 3 subdural, 4 stroke, 5 lung, 6 mediastinum, 7 abdomen, 8 liver,
// 9 bone.
std::span<const TWindowPreset> CTPresets();
// The preset of a key, or nullptr.
const TWindowPreset* CTPreset(int Key);

// What stays when the reader steps from one file of a series to another: the window chosen by
// hand (in modality units), the zoom and the pan. A file or series the user opens starts afresh.
class TSeriesView {
 public:
  // Forgets everything: the next file starts with its automatic window, unscaled.
  void Forget() { *this = TSeriesView(); }
  // The shown file's series, and whether what is shown now was chosen by hand.
  void Show(const std::string& SeriesUID) { FSeries = SeriesUID; }
  void KeepWindow(TModalityWindow Window) {
    FWindow = Window;
    FHasWindow = true;
  }
  void KeepAutomaticWindow() { FHasWindow = false; }
  // True when a file of SeriesUID, stepped to, keeps what is kept. A file without a series UID
  // belongs to no series.
  bool Keeps(const std::string& SeriesUID) const {
    return !SeriesUID.empty() && SeriesUID == FSeries;
  }
  bool HasWindow() const { return FHasWindow; }
  TModalityWindow Window() const { return FWindow; }
  const std::string& Series() const { return FSeries; }

 private:
  std::string FSeries;
  bool FHasWindow = false;
  TModalityWindow FWindow;
};
