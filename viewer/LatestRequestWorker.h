// One worker thread that serves the newest request only: a new request replaces the one waiting
// and stops the one in progress at its next check, and the caller never waits for the worker.
// Standard library only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

template <class TRequest>
class TLatestRequestWorker {
 public:
  // Work runs on the worker for each request taken, one at a time.
  using TWork = std::function<void(TRequest& Request)>;
  explicit TLatestRequestWorker(TWork Work) : FWork(std::move(Work)), FThread([this] { Run(); }) {}
  // Stops the request in progress at its next check and ends the worker.
  ~TLatestRequestWorker() {
    {
      std::lock_guard Guard(FLock);
      FEnd = true;
      FNext.reset();
      FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  TLatestRequestWorker(const TLatestRequestWorker&) = delete;
  TLatestRequestWorker& operator=(const TLatestRequestWorker&) = delete;

  // Replaces any request not yet done.
  void Start(TRequest Request) {
    {
      std::lock_guard Guard(FLock);
      FNext = std::move(Request);
      FStop = true;
    }
    FChanged.notify_all();
  }
  // Drops the request not yet done.
  void Cancel() {
    std::lock_guard Guard(FLock);
    FNext.reset();
    FStop = true;
  }

  // For the work: set once the request in progress was replaced or dropped, so it can stop
  // between files.
  const std::atomic<bool>* Stop() const { return &FStop; }
  bool Stopped() const { return FStop; }
  // Runs Send, a result of the request in progress going out, unless a newer request has come
  // meanwhile; under the lock, so a request and the results of the one before it never cross.
  // True when it ran.
  template <class TSend>
  bool Deliver(TSend&& Send) {
    std::lock_guard Guard(FLock);
    if (FStop) return false;
    std::forward<TSend>(Send)();
    return true;
  }

 private:
  void Run() {
    for (;;) {
      TRequest Request;
      {
        std::unique_lock Guard(FLock);
        FChanged.wait(Guard, [this] { return FEnd || FNext; });
        if (FEnd) return;
        Request = std::move(*FNext);
        FNext.reset();
        FStop = false;
      }
      FWork(Request);
    }
  }

  TWork FWork;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::optional<TRequest> FNext;
  std::atomic<bool> FStop{false};
  bool FEnd = false;
  std::thread FThread;  // last: started once everything it uses is there
};
