// A small thread class: derive, override Execute, Start, WaitFor.
#pragma once

#include <atomic>
#include <thread>

namespace platform {

class TThread {
 public:
  TThread() = default;
  virtual ~TThread();  // waits for a running thread
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void WaitFor();
  bool Finished() const { return finished_.load(); }

 protected:
  virtual void Execute() = 0;

 private:
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace platform
