#include "platform/Thread.h"

namespace platform {

TThread::~TThread() { WaitFor(); }

void TThread::Start() {
  finished_ = false;
  thread_ = std::thread([this] {
    Execute();
    finished_ = true;
  });
}

void TThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform
