/*
 * Loads files ahead on one worker thread into a fixed set of slots, each with a session of its
 * own. Want marks the wanted paths Waiting and frees or drops the rest, Run loads a Waiting slot
 * and stores its result, and Take hands a Done result to the caller. Slot state is guarded by
 * FLock, and FChanged wakes the worker and a waiting Take.
 */
#include "viewer/SeriesPrefetch.h"

#include <algorithm>
#include <utility>

TSeriesPrefetch::TSeriesPrefetch() : FSlots(Slots), FWorker([this] { Run(); }) {}

TSeriesPrefetch::~TSeriesPrefetch() {
  {
    std::lock_guard Guard(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  // FStop is checked only in Run's wait, so a load in progress finishes before the join returns.
  FWorker.join();
}

// Must be called with FLock held; dropped slots are skipped because their results will be thrown
// away.
TSeriesPrefetch::TSlot* TSeriesPrefetch::Find(const std::string& Path) {
  for (TSlot& S : FSlots)
    if (S.State != TState::Free && !S.Dropped && S.Path == Path) return &S;
  return nullptr;
}

void TSeriesPrefetch::Want(const std::vector<std::string>& Paths) {
  // Only the first Slots paths count: with two slots and three paths, the third is ignored.
  const std::size_t Count = std::min(Paths.size(), Slots);
  const auto Wanted = [&](const std::string& P) {
    return std::find(Paths.begin(), Paths.begin() + static_cast<std::ptrdiff_t>(Count), P) !=
           Paths.begin() + static_cast<std::ptrdiff_t>(Count);
  };
  {
    std::lock_guard Guard(FLock);
    for (TSlot& S : FSlots) {
      if (S.State == TState::Free) continue;
      if (Wanted(S.Path)) {
        S.Dropped = false;  // wanted again while still in progress
        continue;
      }
      if (S.State == TState::Working)
        S.Dropped = true;
      else {
        S.State = TState::Free;
        S.Result = {};  // lets go of its picture
      }
    }
    // A path finds no slot when none is Free, for example while a dropped slot is still loading.
    for (std::size_t I = 0; I < Count; ++I) {
      if (Find(Paths[I])) continue;
      for (TSlot& S : FSlots)
        if (S.State == TState::Free) {
          S.Path = Paths[I];
          S.State = TState::Waiting;
          break;
        }
    }
  }
  FChanged.notify_all();
}

void TSeriesPrefetch::Clear() { Want({}); }

bool TSeriesPrefetch::Holds(const std::string& Path) {
  std::lock_guard Guard(FLock);
  const TSlot* S = Find(Path);
  return S && S->State == TState::Done;
}

std::optional<TLoadResult> TSeriesPrefetch::Take(const std::string& Path, TViewerSession& Shown) {
  std::unique_lock Guard(FLock);
  TSlot* S = Find(Path);
  if (!S) return std::nullopt;
  if (S->State == TState::Waiting) {  // not begun: the caller loads it sooner itself
    S->State = TState::Free;
    return std::nullopt;
  }
  // The slot is Working here, so this waits for the worker to finish it.
  FChanged.wait(Guard, [S] { return S->State == TState::Done; });
  TLoadResult Result = std::move(S->Result);
  S->Result = {};
  // The session that loaded it takes the shown file's place and its bitmaps, reused for the
  // next file it loads ahead.
  if (Result.Outcome == TLoadOutcome::Loaded) Shown.Swap(*S->Session);
  S->State = TState::Free;
  return Result;
}

void TSeriesPrefetch::Run() {
  std::unique_lock Guard(FLock);
  for (;;) {
    TSlot* Next = nullptr;
    FChanged.wait(Guard, [&] {
      if (FStop) return true;
      for (TSlot& S : FSlots)
        if (S.State == TState::Waiting) {
          Next = &S;
          return true;
        }
      return false;
    });
    if (FStop) return;
    Next->State = TState::Working;
    const std::string Path = Next->Path;
    TViewerSession& Session = *Next->Session;
    Guard.unlock();
    // The lock is released during the load, so Want, Holds and Take do not block on it.
    TLoadResult Result = Session.Load(Path);  // never throws
    Guard.lock();
    // A slot dropped during its load throws the result away and is freed.
    const bool Kept = !Next->Dropped;
    Next->Dropped = false;
    if (Kept) {
      Next->Result = std::move(Result);
      Next->State = TState::Done;
    } else {
      Next->State = TState::Free;
    }
    Guard.unlock();
    FChanged.notify_all();
    // Ready runs without the lock held.
    if (Kept && Ready) Ready(Path);
    Guard.lock();
  }
}
