/*
 * Decodes one file's frames in tick order on a worker thread into a queue that the player drains
 * with Take. Every shared field sits under FLock, and each change is signalled on FChanged. Start
 * bumps the generation, and the worker then drops its current work and begins again from tick 0.
 * The worker decodes with the lock released and keeps a result only if the generation has not
 * changed meanwhile.
 */
#include "viewer/CineFrames.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "viewer/ViewerSession.h"

TCineFrames::TCineFrames() : FWorker([this] { Run(); }) {}

TCineFrames::~TCineFrames() {
  {
    std::lock_guard Guard(FLock);
    // FStop is set under the lock so the worker's wait predicate sees it. The join then waits for
    // any frame being decoded to finish.
    FStop = true;
  }
  FChanged.notify_all();
  FWorker.join();
}

void TCineFrames::Start(const std::string& FileName, std::int32_t Count, std::int32_t First,
                        const TDrawing& Drawing, std::size_t Ahead) {
  {
    std::lock_guard Guard(FLock);
    ++FGeneration;
    FFileName = FileName;
    FCount = std::max(Count, 0);
    FFirst = FCount > 0 ? std::clamp(First, 0, FCount - 1) : 0;
    FDrawing = Drawing;
    // Ahead is at least 1, so the worker always has room for one frame.
    FAhead = std::max<std::size_t>(Ahead, 1);
    FWanted = 0;
    FReady.clear();
    FError.clear();
    FDecoded = 0;
  }
  FChanged.notify_all();
}

// With a count of 0 the wait predicate stays false, so the worker sleeps until the next Start.
void TCineFrames::Stop() { Start({}, 0, 0, {}, 1); }

bool TCineFrames::Take(std::int64_t Tick, TFrame& Frame) {
  bool Wake = false;
  bool Found = false;
  {
    std::lock_guard Guard(FLock);
    // Older frames are dropped, which frees room ahead, so the worker is woken.
    while (!FReady.empty() && FReady.front().Tick < Tick) {
      FReady.pop_front();
      Wake = true;
    }
    // A tick beyond the one last asked for tells the worker to skip ahead to it.
    if (Tick > FWanted) {
      FWanted = Tick;
      Wake = true;
    }
    if (!FReady.empty() && FReady.front().Tick == Tick) {
      // The frame is copied but stays at the front, so the same tick can be taken again. A later
      // tick removes it.
      Frame = FReady.front();
      Found = true;
    }
  }
  if (Wake) FChanged.notify_all();
  return Found;
}

std::string TCineFrames::Error() {
  std::lock_guard Guard(FLock);
  return FError;
}

std::int64_t TCineFrames::Decoded() {
  std::lock_guard Guard(FLock);
  return FDecoded;
}

void TCineFrames::Run() {
  TDICOMDecoder Decoder;
  Decoder.Limits.MaxBytes = TViewerSession::PictureBudget;
  std::string Opened;
  // Pictures handed out come back when no one holds them: drawn over in place.
  std::vector<std::shared_ptr<TBitmap>> Pictures;
  std::uint64_t Generation = 0;
  std::int64_t Next = 0;
  std::unique_lock Guard(FLock);
  for (;;) {
    FChanged.wait(Guard, [&] {
      if (FStop) return true;
      if (FGeneration != Generation) return true;
      // With no frames or after an error, the worker waits for a new Start.
      if (FCount == 0 || !FError.empty()) return false;
      // Last is the highest tick held or already passed. Example: with FAhead 8, FWanted 10 and a
      // queue ending at 17, 17 - 10 + 1 = 8 is not below 8, so the worker waits.
      const std::int64_t Last = FReady.empty() ? std::max(Next, FWanted) - 1 : FReady.back().Tick;
      return Last - FWanted + 1 < static_cast<std::int64_t>(FAhead);
    });
    if (FStop) return;
    if (FGeneration != Generation) {
      Generation = FGeneration;
      Next = 0;
      // The open decoder is reused when Start names the same file again.
      if (FFileName != Opened) Opened.clear();
      continue;
    }
    // Behind the player: on to the tick it wants.
    Next = std::max(Next, FWanted);
    if (!FReady.empty()) Next = std::max(Next, FReady.back().Tick + 1);
    const std::int64_t Tick = Next;
    // This is the same tick-to-frame mapping as TCineClock::FrameOf.
    const std::int32_t Frame = static_cast<std::int32_t>((FFirst + Tick % FCount) % FCount);
    const std::string FileName = FFileName;
    // Copies are taken under the lock, so Start can change the fields while decoding runs
    // unlocked.
    const TDrawing Drawing = FDrawing;
    Guard.unlock();

    TFrame Made;
    std::string Failure;
    try {
      if (Opened != FileName) {
        Opened.clear();
        Decoder.ShowMessage = nullptr;
        Decoder.Open(FileName);
        if (Decoder.Decode() == dkNotDICOM || !Decoder.DataSetRead())
          throw std::runtime_error("The file can no longer be read");
        Opened = FileName;
      }
      if (Frame >= Decoder.FrameCount()) throw EFrameError(Frame, Decoder.FrameCount());
      std::shared_ptr<TBitmap> Target;
      for (const std::shared_ptr<TBitmap>& P : Pictures)
        if (P.use_count() == 1) Target = P;
      if (!Target) {
        Target = std::make_shared<TBitmap>();
        Pictures.push_back(Target);
      }
      Decoder.Frame = Frame;
      if (Drawing.Rendering) {
        Decoder.DrawVOIToGraphic(*Target, *Drawing.Rendering);
      } else {
        Decoder.DrawToGraphic(*Target, Drawing.Low, Drawing.High);
        if (Drawing.Low != 0 || Drawing.High != 0) Decoder.FindPixelRange();
      }
      Made = {Tick, Frame, Target, Decoder.MinPixel, Decoder.MaxPixel};
    } catch (...) {
      Failure = FailureMessage(std::current_exception());
      // Forgetting the file makes the next attempt open it afresh.
      Opened.clear();
    }

    Guard.lock();
    if (FGeneration != Generation) continue;  // started again meanwhile: not wanted
    if (!Failure.empty()) {
      FError = Failure;
      // With FError set, the wait predicate blocks until a new Start, and Take keeps returning
      // false.
      continue;
    }
    Next = Tick + 1;
    ++FDecoded;
    // A frame the player has already passed is counted and stepped over but not queued.
    if (Tick >= FWanted) FReady.push_back(std::move(Made));
    FChanged.notify_all();
  }
}
