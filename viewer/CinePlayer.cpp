/*
 * Drives a TCineClock from a single-shot precise QTimer. Each Tick asks the clock which tick is
 * due and shows it through the hooks: taken from TCineFrames for a file's frames, or through
 * ShowFile for a series. It then sets the timer for the next tick's time. Starting, changing the
 * rate and changing the window restart the clock and, for frames, the decoder.
 */
#include "viewer/CinePlayer.h"

#include <algorithm>
#include <cmath>

#include "viewer/ViewerSession.h"

TCinePlayer::TCinePlayer(THooks Hooks, QObject* Parent)
    : QObject(Parent), FHooks(std::move(Hooks)) {
  // Now() counts from here, on a clock that only goes forward.
  FElapsed.start();
  FTimer.setSingleShot(true);
  FTimer.setTimerType(Qt::PreciseTimer);
  connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

TCinePlayer::~TCinePlayer() { FTimer.stop(); }

void TCinePlayer::PlayFrames(const std::string& FileName, std::int32_t Count, std::int32_t First,
                             const TCineFrames::TDrawing& Drawing, double Rate) {
  FFrames = true;
  FFileName = FileName;
  FDrawing = Drawing;
  // Some frames ahead: a second's worth at most, at least a few.
  const auto Ahead = static_cast<std::size_t>(std::clamp(std::lround(Rate / 2), 4L, 30L));
  FDecoded.Start(FileName, Count, First, Drawing, Ahead);
  Start(Count, First, Rate);
}

void TCinePlayer::PlayFiles(std::int32_t Count, std::int32_t First, double Rate) {
  FFrames = false;
  FDecoded.Stop();
  Start(Count, First, Rate);
}

void TCinePlayer::Start(std::int32_t Count, std::int32_t First, double Rate) {
  FRate = std::clamp(Rate, MinCineRate, MaxCineRate);
  FPlaying = true;
  // A value of -1 makes FramesDue read the live time again.
  FStoppedAt = -1;
  // The first frame shown is the one after the frame on screen.
  FClock.Start(Now(), FRate, Count, Count > 0 ? (First + 1) % Count : 0);
  FShownIndex = -1;
  // A zero interval runs the first Step on the event loop's next turn.
  FTimer.start(0);
}

void TCinePlayer::SetDrawing(const TCineFrames::TDrawing& Drawing) {
  if (!PlayingFrames()) return;
  FDrawing = Drawing;
  const double T = Now();
  // Decoding restarts at the frame after the one due now, so the new window does not repeat the
  // frame on screen.
  const std::int32_t Next = FClock.FrameOf(FClock.DueTick(T) + 1);
  FDecoded.Start(FFileName, FClock.Count(), Next, Drawing,
                 static_cast<std::size_t>(std::clamp(std::lround(FRate / 2), 4L, 30L)));
  FClock.Start(T, FRate, FClock.Count(), Next);
  FTimer.start(0);
}

void TCinePlayer::SetRate(double Rate) {
  FRate = std::clamp(Rate, MinCineRate, MaxCineRate);
  if (!FPlaying) return;
  // The clock goes on from the frame due next; the worker's ticks start again with it.
  if (FFrames)
    SetDrawing(TCineFrames::TDrawing(FDrawing));
  else
    FClock.SetRate(Now(), FRate);
}

void TCinePlayer::Stop() {
  if (!FPlaying) return;
  Finish({});
}

void TCinePlayer::Finish(const std::string& Why) {
  FTimer.stop();
  FPlaying = false;
  // Recording the stop time freezes FramesDue after a stop.
  FStoppedAt = Now();
  FDecoded.Stop();
  if (FHooks.Stopped) FHooks.Stopped(Why);
}

std::int64_t TCinePlayer::FramesDue() const {
  // Before any play, the clock's count is 0 and FramesDue gives 0.
  return FClock.FramesDue(FPlaying || FStoppedAt < 0 ? Now() : FStoppedAt);
}

void TCinePlayer::Tick() {
  if (!FPlaying) return;
  // Called from the event loop: nothing may escape into it; a failure ends playing.
  try {
    Step();
  } catch (...) {
    Finish(FailureMessage(std::current_exception()));
  }
}

void TCinePlayer::Step() {
  const double T = Now();
  const std::int64_t Due = FClock.DueTick(T);
  bool Waiting = false;
  // Only a tick newer than the last one shown is shown.
  if (Due > FClock.LastShown()) {
    const std::int32_t Index = FClock.FrameOf(Due);
    if (FFrames) {
      TCineFrames::TFrame Frame;
      if (FDecoded.Take(Due, Frame)) {
        FClock.Shown(Due);
        FShownIndex = Frame.Frame;
        if (FHooks.ShowFrame) FHooks.ShowFrame(Frame.Picture, Frame.Frame);
      } else {
        const std::string Error = FDecoded.Error();
        if (!Error.empty()) return Finish(Error);
        Waiting = true;  // not decoded yet: look again shortly
      }
    } else {
      if (!FHooks.ShowFile || !FHooks.ShowFile(Index)) return Finish("the file cannot be shown");
      // The ShowFile hook may have stopped playing.
      if (!FPlaying) return;  // stopped by what showing it did
      FClock.Shown(Due);
      FShownIndex = Index;
    }
  }
  // Example: at 10 frames a second from time 0, with tick 3 due, the timer wakes at 0.4 s.
  const double Next = FClock.TimeOf(std::max(Due, FClock.LastShown()) + 1);
  // While a frame is not yet decoded, the player looks again every millisecond.
  const double Wait = Waiting ? 0.001 : std::max(0.0, Next - Now());
  // Rounding up keeps the timer from firing before the tick: 0.0334 s becomes 34 ms.
  FTimer.start(static_cast<int>(std::ceil(Wait * 1000)));
}
