// The checks of calls that a host makes and a plug-in's own tests may not:
// from several threads at once, and on 32-bit Windows with the stack
// aligned to the 4 bytes that its callers guarantee, not 16.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "conformance_check.h"
#include "threads.h"

namespace fpi_host {
namespace {

// Each thread takes its own run of samples from the long standard run, starting 10000 samples
// apart and holding 3000 + 500·t of them; the last of the 4 starts at sample 30000 and holds 4500,
// well inside the 100000.
constexpr int kThreads = 4;
// Rounds enough for every thread to be interrupted inside a call many
// times over, even where the threads share one processor.
constexpr int kRounds = 2000;

// What one thread sees in a round: the bytes of every query's answer, and
// the record of its own run.
using Snapshot = std::vector<std::string>;
// Indexes -1 to 6 give the first 8 parts of every snapshot, and FirstDifference relies on that
// layout to name a part.
constexpr std::int32_t kFirstIndex = -1;
constexpr std::int32_t kLastIndex = 6;

// Parts in order: the 8 index answers, FPI_IsEnable as "1" or "0", the label, then the record. The
// buffer is the caller's because Execute writes into it, so each thread must pass one of its own.
Snapshot TakeSnapshot(const PluginEntryPoints& entry, const PaddedRun& run, OutputBuffer& buffer) {
  Snapshot parts;
  for (std::int32_t index = kFirstIndex; index <= kLastIndex; ++index) {
    parts.push_back(TextBytes(entry.get_function_info(index)));
  }
  parts.emplace_back(entry.is_enable() ? "1" : "0");
  parts.push_back(TextBytes(entry.get_param_label()));
  const Execution execution = Execute(entry, run.First(), run.Last(), buffer);
  // Width and raw record bytes share one part, so a NaN compares by its bits rather than as
  // unequal to itself, and a record of another width differs too.
  parts.push_back(std::to_string(execution.width) + ":" +
                  std::string(reinterpret_cast<const char*>(execution.record.data()),
                              execution.record.size() * sizeof(double)));
  return parts;
}

// The name of the first part in which `seen` differs from `alone`, or the
// empty text.
std::string FirstDifference(const Snapshot& alone, const Snapshot& seen) {
  // With 8 indexes, parts 0 to 7 are indexes -1 to 6, part 8 is FPI_IsEnable, part 9 the label and
  // part 10 the record; for example, part 3 names index 2.
  const auto indexes = static_cast<std::size_t>(kLastIndex - kFirstIndex + 1);
  for (std::size_t part = 0; part < alone.size(); ++part) {
    if (seen[part] == alone[part]) continue;
    if (part < indexes) return "index " + std::to_string(kFirstIndex + static_cast<int>(part));
    if (part == indexes) return "FPI_IsEnable";
    return part == indexes + 1 ? "the parameter label" : "the record of FPI_Execute";
  }
  return "";
}

// First settles, on one thread, what each thread's run should give. Only then does it look for
// differences under threads, so that a plug-in that already varies alone is not blamed on
// concurrency.
CheckResult ConcurrentCalls(const std::string& path) {
  const PluginEntryPoints& entry = PluginUnderCheck(path).entry;
  // The last standard run is the 100000-sample one.
  const std::vector<double>& many = StandardRuns().back().samples;
  std::vector<PaddedRun> runs;
  std::vector<Snapshot> alone;
  OutputBuffer buffer;
  NoteStep("every query and FPI_Execute on one thread, twice for each thread's run");
  for (std::size_t t = 0; t < kThreads; ++t) {
    // Runs of their own samples, of lengths that differ too.
    const auto start = many.begin() + static_cast<std::ptrdiff_t>(10000 * t);
    runs.emplace_back(
        std::vector<double>(start, start + static_cast<std::ptrdiff_t>(3000 + 500 * t)));
    alone.push_back(TakeSnapshot(entry, runs[t], buffer));
    const std::string difference = FirstDifference(alone[t], TakeSnapshot(entry, runs[t], buffer));
    if (!difference.empty()) {
      // A warning rather than a failure, since unsteadiness on one thread is not this check's
      // fault to judge.
      return Warn("not run: on one thread alone, " + difference + " differs between two calls");
    }
  }

  NoteStep("every query and FPI_Execute on " + std::to_string(kThreads) + " threads at once, " +
           std::to_string(kRounds) + " rounds each");
  // Each thread writes only its own slot, so the threads need no lock between them.
  std::vector<std::string> mismatches(kThreads);
  // A spin barrier: each thread counts itself in, then busy-waits until all 4 have, so that no
  // thread starts its rounds early.
  std::atomic<int> waiting{kThreads};
  RunOnThreads(kThreads, [&](int thread) {
    const auto t = static_cast<std::size_t>(thread);
    OutputBuffer own;
    // All start together, so that their calls overlap from the first.
    waiting.fetch_sub(1);
    while (waiting.load() > 0) {
    }
    for (int round = 0; round < kRounds; ++round) {
      const std::string difference = FirstDifference(alone[t], TakeSnapshot(entry, runs[t], own));
      if (!difference.empty()) {
        mismatches[t] = "on thread " + std::to_string(t) + ", round " + std::to_string(round) +
                        ", " + difference + " differs from what it gives alone";
        // Only this thread stops at its first mismatch; the others keep going.
        return;
      }
    }
  });
  // The first mismatch in thread order is the one reported, even when several threads saw one.
  for (const std::string& mismatch : mismatches) {
    if (!mismatch.empty()) return Fail(mismatch);
  }
  return Pass();
}

#if defined(_WIN32) && defined(__i386__)

// Copies a function pointer's bits into a data pointer, which a plain cast cannot do portably; the
// static_assert ensures that no bits are lost.
template <typename Function>
const void* CodeAddress(Function function) {
  const void* address;
  static_assert(sizeof address == sizeof function, "function pointers differ in size");
  std::memcpy(&address, &function, sizeof address);
  return address;
}

// A pointer as one 4-byte argument word on this 32-bit target.
std::uintptr_t Slot(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Takes the record and text from ordinary calls, checks that FPI_Execute gives the same twice,
// then repeats both calls with the stack pointer 4, 8 and 12 bytes off a 16-byte boundary and
// compares each with those results.
CheckResult StackAlignment(const std::string& path) {
  const PluginEntryPoints& entry = PluginUnderCheck(path).entry;
  const NamedSamples& run = StandardRuns().back();
  const PaddedRun padded(run.samples);
  OutputBuffer buffer;
  NoteStep("FPI_Execute and FPI_FormatText called as usual, FPI_Execute twice");
  const Execution expected = Execute(entry, padded.First(), padded.Last(), buffer);
  if (expected.width < 0) return Warn(NotRun(run.name, expected));
  const std::string unsteady =
      RecordDifference(expected, Execute(entry, padded.First(), padded.Last(), buffer));
  if (!unsteady.empty()) return Warn("not run: called as usual, FPI_Execute gave " + unsteady);
  const std::string expected_text =
      TextBytes(entry.format_text(buffer.Out(), buffer.Out() + expected.width), kLongestReportText);

  for (const std::uint32_t offset : {4u, 8u, 12u}) {
    const std::string off =
        " with the stack pointer " + std::to_string(offset) + " bytes off a 16-byte boundary";
    NoteStep("FPI_Execute" + off);
    double* const out = buffer.Prepare();
    // The same four arguments an ordinary call passes: first sample, end of run, 0, and the output
    // buffer.
    const std::uintptr_t execute_args[] = {Slot(padded.First()), Slot(padded.Last()), 0, Slot(out)};
    const std::uintptr_t end =
        CallWithStackOffset(CodeAddress(entry.execute), execute_args, 4, offset);
    const std::string difference =
        RecordDifference(expected, ExecutionResult(buffer, reinterpret_cast<const double*>(end)));
    if (!difference.empty()) return Fail("FPI_Execute" + off + " gave " + difference);

    NoteStep("FPI_FormatText" + off);
    // Formats the record this misaligned call just wrote, which matched the expected one, so its
    // text must match the ordinary text.
    const std::uintptr_t format_args[] = {Slot(out), Slot(out + expected.width)};
    const std::uintptr_t text =
        CallWithStackOffset(CodeAddress(entry.format_text), format_args, 2, offset);
    const std::string bytes = TextBytes(reinterpret_cast<const char*>(text), kLongestReportText);
    if (bytes != expected_text) {
      return Fail("FPI_FormatText" + off + " gave " + ShownText(bytes) + ", not " +
                  ShownText(expected_text));
    }
  }
  return Pass();
}

#endif

}  // namespace

// The stack-alignment check exists only in 32-bit Windows builds; elsewhere the list holds the
// thread check alone.
std::vector<ConformanceCheck> ConcurrencyChecks() {
  return {
    {"threads.concurrent-calls",
     "the queries and FPI_Execute on 4 threads at once give what each gives alone",
     kNeedsInfo | kNeedsIsEnable | kNeedsLabel | kNeedsExecute, ConcurrentCalls},
#if defined(_WIN32) && defined(__i386__)
        {"abi.stack-alignment",
         "FPI_Execute and FPI_FormatText give the same with the stack 4, 8 or 12 bytes off 16",
         kNeedsExecute | kNeedsFormat, StackAlignment},
#endif
  };
}

}  // namespace fpi_host
