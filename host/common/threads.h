// threads: what the host's work on several threads needs of the system, on
// every build: how many cores this process may run on, threads started and
// joined, and a lock with a condition to wait on. GCC's native Windows
// thread model has no std::thread, std::mutex or std::condition_variable;
// there the system's own serve.
//
// Must not decide what runs on the threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace fpi_host {

// The cores this process may run on: its affinity mask where the system has
// one, else the cores the system has; at least 1.
std::size_t UsableCores();

// Runs body(0) ... body(count - 1) at the same time, each on a thread of its
// own, and returns when all have finished.
void RunOnThreads(int count, const std::function<void(int)>& body);

class Condition;

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();
  void Unlock();

 private:
  friend class Condition;
  struct System;
  std::unique_ptr<System> system_;
};

// Holds `mutex` locked for its lifetime.
class Locked {
 public:
  explicit Locked(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~Locked() { mutex_.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Mutex& mutex_;
};

class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // Waits, `mutex` unlocked meanwhile, until `ready()` holds; `mutex` is
  // locked when it is called and when this returns.
  void WaitUntil(Mutex& mutex, const std::function<bool()>& ready);
  void NotifyAll();

 private:
  struct System;
  std::unique_ptr<System> system_;
};

}  // namespace fpi_host
