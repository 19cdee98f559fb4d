// Cine: the rate a file asks its frames to be played at, the rates [ and ] step through, and the
// clock that says which frame is due at a moment and counts the frames shown against those due.
// No Qt, no timer: the caller brings the time.
#pragma once

#include <cstdint>

class TDICOMDecoder;

// Frames a second without a rate in the file.
inline constexpr double DefaultCineRate = 15;
// The rates a player keeps to.
inline constexpr double MinCineRate = 1, MaxCineRate = 120;

// Where a rate came from, for the status line.
enum class TCineRateSource : std::uint8_t { FrameTime, CineRate, RecommendedRate, Default };

// The file's rate: 1000 / (0018,1063) Frame Time (ms), else (0018,0040) Cine Rate, else
// (0008,2144) Recommended Display Frame Rate, else 15 a second; values that are not positive
// numbers are passed over, and the rate is held within MinCineRate .. MaxCineRate.
double FileCineRate(const TDICOMDecoder& Decoder, TCineRateSource* Source = nullptr);

// The next rate up or down from Rate among 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 24, 25, 30, 40,
// 50, 60, 75, 90, 120 (a rate between two steps goes to the nearer step in that direction);
// the ends stay.
double FasterCineRate(double Rate);
double SlowerCineRate(double Rate);

// Which of Count frames is due at a time (seconds, any clock that only goes forward), playing
// from First at Rate frames a second and looping. Ticks count the frames due since the start:
// tick 0 is First, shown at once. A rate change keeps the frame due at that moment.
class TCineClock {
 public:
  void Start(double Now, double Rate, std::int32_t Count, std::int32_t First);
  void SetRate(double Now, double Rate);
  double Rate() const { return FRate; }
  std::int32_t Count() const { return FCount; }

  // The tick due at Now (never before the start), and its frame.
  std::int64_t DueTick(double Now) const;
  std::int32_t FrameOf(std::int64_t Tick) const;
  // When tick Tick falls due.
  double TimeOf(std::int64_t Tick) const;

  // Tick Tick was shown; each counts once, and ticks passed over count as dropped.
  void Shown(std::int64_t Tick);
  // Since the start (or the last rate change): frames shown, and frames due by Now.
  std::int64_t FramesShown() const { return FShown; }
  std::int64_t FramesDue(double Now) const { return FCount > 0 ? DueTick(Now) + 1 : 0; }
  std::int64_t LastShown() const { return FLast; }
  // Ticks passed over before the last one shown: frames dropped, not merely not yet due.
  std::int64_t FramesSkipped() const { return FLast + 1 - FShown; }

 private:
  double FStart = 0, FRate = DefaultCineRate;
  std::int32_t FCount = 0, FFirst = 0;
  std::int64_t FShown = 0, FLast = -1;
};
