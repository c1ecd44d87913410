// GoogleTest 1.12 builds its internal Notification on std::mutex and
// std::condition_variable, which GCC 12's native Windows thread model lacks.
// Force-included where that model is used, this one takes its place. It
// serves only GoogleTest's own thread helpers, which these tests never use,
// so a plain wait on an atomic flag is enough.
#pragma once

#include <atomic>

namespace testing {
namespace internal {

class Notification {
 public:
  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
