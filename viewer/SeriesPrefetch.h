// Loads the files next to the shown one ahead, on a worker thread with sessions (and so
// decoders) of its own, so a step through a series shows a file already decoded and drawn.
// Standard library only; the window's session is never touched by the worker.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "viewer/ViewerSession.h"

class TSeriesPrefetch {
 public:
  // How many files are held ahead at most (the next and the previous one).
  static constexpr std::size_t Slots = 2;

  TSeriesPrefetch();
  ~TSeriesPrefetch();  // waits for a load in progress, then ends the worker
  TSeriesPrefetch(const TSeriesPrefetch&) = delete;
  TSeriesPrefetch& operator=(const TSeriesPrefetch&) = delete;

  // The files to hold ready, most wanted first (at most Slots of them); a file held or in
  // progress that is no longer wanted is dropped.
  void Want(const std::vector<std::string>& Paths);
  // Path's load, when it was asked for: waits while it is in progress, then makes it the
  // shown file of Shown through TViewerSession::Swap when it loaded (anything else leaves
  // Shown as it was) and returns its result. Empty when Path was not asked for.
  std::optional<TLoadResult> Take(const std::string& Path, TViewerSession& Shown);
  // True when Path's load has ended and waits to be taken.
  bool Holds(const std::string& Path);
  // Forgets every load held (the files may have changed); one in progress is dropped when done.
  void Clear();

  // Called on the worker thread each time a load is ready (tests and the benchmark wait on it).
  std::function<void(const std::string& Path)> Ready;

 private:
  enum class TState : std::uint8_t { Free, Waiting, Working, Done };
  struct TSlot {
    std::string Path;
    TState State = TState::Free;
    bool Dropped = false;  // no longer wanted while in progress
    TLoadResult Result;
    std::unique_ptr<TViewerSession> Session = std::make_unique<TViewerSession>();
  };
  void Run();
  TSlot* Find(const std::string& Path);

  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TSlot> FSlots;
  bool FStop = false;
  std::thread FWorker;  // last: started when everything it uses is there
};
