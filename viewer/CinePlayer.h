// TCinePlayer: plays the frames of a file, or the files of a series, at a rate, looping: the
// clock says which is due, a precise timer wakes for it, and the frames come decoded ahead from a
// worker (TCineFrames) or, for a series, as the series navigator loads them ahead. It counts the
// frames shown against those due, so a player that cannot keep up is seen to drop frames.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "viewer/Cine.h"
#include "viewer/CineFrames.h"

class TCinePlayer : public QObject {
 public:
  struct THooks {
    // Shows frame Frame's picture (frames of a file).
    std::function<void(const std::shared_ptr<const TBitmap>& Picture, std::int32_t Frame)>
        ShowFrame;
    // Shows file Index of the series; false when it could not be shown.
    std::function<bool(std::int32_t Index)> ShowFile;
    // Playing stopped (by Stop or a failure; Why is empty for Stop): the window shows the frame
    // or file last shown as its own.
    std::function<void(const std::string& Why)> Stopped;
  };

  explicit TCinePlayer(THooks Hooks, QObject* Parent = nullptr);
  ~TCinePlayer() override;

  // Plays the frames of FileName (Count of them, from First), drawn as Drawing says.
  void PlayFrames(const std::string& FileName, std::int32_t Count, std::int32_t First,
                  const TCineFrames::TDrawing& Drawing, double Rate);
  // Plays the Count files of a series from First.
  void PlayFiles(std::int32_t Count, std::int32_t First, double Rate);
  void Stop();
  bool Playing() const { return FPlaying; }
  bool PlayingFrames() const { return FPlaying && FFrames; }
  // Whether the last play (or this one) was of a file's frames rather than a series' files.
  bool Frames() const { return FFrames; }
  // Frames from now on are drawn as Drawing says (a window chosen while playing).
  void SetDrawing(const TCineFrames::TDrawing& Drawing);

  // The rate, while playing or for the next play; [ and ] step it.
  double Rate() const { return FRate; }
  void SetRate(double Rate);
  // The frame (or file) shown last, -1 before any.
  std::int32_t Shown() const { return FShownIndex; }
  // Since the play started (or the rate last changed): frames shown and frames due; kept after
  // a stop for whoever asks.
  std::int64_t FramesShown() const { return FClock.FramesShown(); }
  std::int64_t FramesDue() const;
  // Frames passed over before the last one shown: dropped because they were not ready in time.
  std::int64_t FramesDropped() const { return FClock.FramesSkipped(); }

 private:
  double Now() const { return static_cast<double>(FElapsed.nsecsElapsed()) * 1e-9; }
  void Start(std::int32_t Count, std::int32_t First, double Rate);
  void Tick();
  void Step();
  void Finish(const std::string& Why);

  THooks FHooks;
  TCineFrames FDecoded;
  TCineClock FClock;
  QElapsedTimer FElapsed;
  QTimer FTimer;
  bool FPlaying = false, FFrames = false;
  double FRate = DefaultCineRate;
  double FStoppedAt = -1;  // when the last play stopped: its frames due end there
  std::string FFileName;
  TCineFrames::TDrawing FDrawing;
  std::int32_t FShownIndex = -1;
};
