// The console program's system services that both systems share.
#include "platform/Console.h"

namespace platform {

namespace {
constexpr std::size_t kOutBuffer = 1 << 16;
}
// Flushed between whole pieces of text, so no character is ever split.
void TSystemConsole::Out(std::string_view utf8) {
  if (outFailed_) return;
  if (buffer_.size() + utf8.size() > kOutBuffer) Flush();
  buffer_ += utf8;
}

}  // namespace platform
