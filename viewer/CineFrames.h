// The frames of one file decoded ahead for cine, on a worker thread with a decoder of its own:
// in playing order from a first frame, looping, a few ahead of the one shown, each drawn with
// the window being shown. The window's session is never touched by the worker. No Qt.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "decoder/DICOMDecoder.h"

class TCineFrames {
 public:
  // How a frame is drawn: with the window Low..High (0, 0: each frame's own automatic window),
  // or through a grey rendering when one is given.
  struct TDrawing {
    std::int32_t Low = 0, High = 0;
    std::optional<TGreyRendering> Rendering;
  };
  // One frame ready to show: its tick (see TCineClock), frame, picture and grey range.
  struct TFrame {
    std::int64_t Tick = 0;
    std::int32_t Frame = 0;
    std::shared_ptr<const TBitmap> Picture;
    std::int32_t MinPixel = 0, MaxPixel = 0;
  };

  TCineFrames();
  ~TCineFrames();  // ends the worker after the frame in progress
  TCineFrames(const TCineFrames&) = delete;
  TCineFrames& operator=(const TCineFrames&) = delete;

  // Starts decoding FileName's frames: tick 0 is frame First, tick n frame (First + n) mod
  // Count, at most Ahead ticks beyond the last one taken. Anything decoded before is dropped.
  void Start(const std::string& FileName, std::int32_t Count, std::int32_t First,
             const TDrawing& Drawing, std::size_t Ahead = 8);
  // Stops decoding and drops the frames held.
  void Stop();
  // Tick Tick's frame when it is ready: frames before it are dropped, and the worker skips on
  // to it when it is behind. False while it is not ready yet, or after an error.
  bool Take(std::int64_t Tick, TFrame& Frame);
  // Why decoding stopped (the file cannot be read, a frame cannot be decoded); empty while it
  // goes on.
  std::string Error();
  // Frames decoded since the last Start (tests, the benchmark).
  std::int64_t Decoded();

 private:
  void Run();
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FStop = false;
  // What the worker decodes; a new generation makes it start again.
  std::uint64_t FGeneration = 0;
  std::string FFileName;
  std::int32_t FCount = 0, FFirst = 0;
  TDrawing FDrawing;
  std::size_t FAhead = 8;
  std::int64_t FWanted = 0;  // the tick asked for last
  std::deque<TFrame> FReady;
  std::string FError;
  std::int64_t FDecoded = 0;
  std::thread FWorker;  // last: started when everything it uses is there
};
