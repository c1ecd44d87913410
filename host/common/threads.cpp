/*
 * Implements the host's lock, wait condition and thread helpers twice: with SRW locks, condition
 * variables and CreateThread on Windows, and with std::mutex, std::condition_variable and
 * std::thread elsewhere. Mutex and Condition each keep a private System struct behind a
 * unique_ptr, so the header names no platform type, and Condition reaches into Mutex::System as
 * its friend to wait on the same lock. WaitUntil expects the caller to hold the mutex and leaves
 * it held. RunOnThreads starts every thread before joining any, so the body calls overlap.
 */
#include "threads.h"

#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace fpi_host {

#if defined(_WIN32)

struct Mutex::System {
  SRWLOCK lock = SRWLOCK_INIT;
};

struct Condition::System {
  CONDITION_VARIABLE variable = CONDITION_VARIABLE_INIT;
};

void Mutex::Lock() { AcquireSRWLockExclusive(&system_->lock); }
void Mutex::Unlock() { ReleaseSRWLockExclusive(&system_->lock); }

// The loop checks ready() again after each wake, with the lock held, so a wake while the predicate
// is still false just waits again.
void Condition::WaitUntil(Mutex& mutex, const std::function<bool()>& ready) {
  while (!ready()) SleepConditionVariableSRW(&system_->variable, &mutex.system_->lock, INFINITE, 0);
}

void Condition::NotifyAll() { WakeAllConditionVariable(&system_->variable); }

namespace {

// CreateThread passes a single pointer, so the body and its index travel together; the tasks
// vector is filled completely before any thread starts, so the addresses handed out never move,
// and it lives until every thread is joined.
struct ThreadTask {
  const std::function<void(int)>* body;
  int index;
};

DWORD WINAPI RunThreadTask(void* argument) {
  const ThreadTask& task = *static_cast<const ThreadTask*>(argument);
  (*task.body)(task.index);
  return 0;
}

}  // namespace

std::size_t UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  std::size_t cores = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
    // Each step clears the lowest set bit, so the loop counts bits: mask 0b1011 takes three steps
    // and gives 3 cores.
    for (; process != 0; process &= process - 1) ++cores;
  }
  // A failed affinity call or an empty mask falls back to the system's processor count.
  if (cores == 0) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    cores = info.dwNumberOfProcessors;
  }
  return cores > 0 ? cores : 1;
}

void RunOnThreads(int count, const std::function<void(int)>& body) {
  std::vector<ThreadTask> tasks;
  for (int i = 0; i < count; ++i) tasks.push_back({&body, i});
  std::vector<HANDLE> threads;
  for (ThreadTask& task : tasks) {
    const HANDLE thread = CreateThread(nullptr, 0, RunThreadTask, &task, 0, nullptr);
    // A thread that cannot be created ends the process rather than running fewer than count
    // bodies.
    if (thread == nullptr) std::abort();
    threads.push_back(thread);
  }
  for (const HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

#else

struct Mutex::System {
  std::mutex mutex;
};

struct Condition::System {
  std::condition_variable variable;
};

void Mutex::Lock() { system_->mutex.lock(); }
void Mutex::Unlock() { system_->mutex.unlock(); }

void Condition::WaitUntil(Mutex& mutex, const std::function<bool()>& ready) {
  // adopt_lock wraps the mutex the caller already holds without locking it again; wait unlocks it
  // while blocked and locks it again before returning.
  std::unique_lock<std::mutex> lock(mutex.system_->mutex, std::adopt_lock);
  system_->variable.wait(lock, ready);
  lock.release();  // the caller still holds it
}

void Condition::NotifyAll() { system_->variable.notify_all(); }

std::size_t UsableCores() {
  std::size_t cores = 0;
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    cores = static_cast<std::size_t>(CPU_COUNT(&allowed));
  }
#endif
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1 below.
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

void RunOnThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(count));
  // std::thread copies body into each thread and passes i by value, so no thread reads the loop
  // variable.
  for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
  for (std::thread& thread : threads) thread.join();
}

#endif

// System is complete only in this file, so the constructors and destructors that create and delete
// it through unique_ptr must be defined here.
Mutex::Mutex() : system_(std::make_unique<System>()) {}
Mutex::~Mutex() = default;
Condition::Condition() : system_(std::make_unique<System>()) {}
Condition::~Condition() = default;

}  // namespace fpi_host
