/*
 * Runs the conformance checks a filter selects and reports each one's verdict, a summary line and,
 * on request, a JUnit XML file. A check runs either in this process or in a child process, which
 * is this same program run with "check --in-process --filter <name> <plugin>" under a time limit.
 * The verdict is then read back from the lines the child printed. The verdict words, the result
 * lines and the counts are all indexed by the Verdict value cast to int. The order of
 * kVerdictWords and the size of the counts array must therefore follow that enum.
 */
#include "check_runner.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conformance_check.h"
#include "display_text.h"
#include "terminal.h"
#include "timed_child.h"

namespace fpi_host {
namespace {

// Index 0, 1 and 2 are the Verdict values as integers; the in-process run prints these words and
// ResultOfChild searches the child's output for the same words.
constexpr const char* kVerdictWords[] = {"pass", "FAIL", "warn"};

const char* VerdictWord(Verdict verdict) { return kVerdictWords[static_cast<int>(verdict)]; }

std::string ResultLine(const std::string& name, const CheckResult& result) {
  return std::string(VerdictWord(result.verdict)) + "  " + name +
         (result.detail.empty() ? "" : ": " + result.detail) + "\n";
}

// A check's own name, or its group: "execute" names every "execute.…".
bool Selected(const std::string& name, const std::string& filter) {
  // The dot keeps a group filter to whole name parts: "execute" selects "execute.null" but not
  // "executes". An empty filter selects every check.
  return filter.empty() || name == filter || name.rfind(filter + ".", 0) == 0;
}

// The result line the child wrote for the check `name`, if it then ended
// as that result says (status 1 after a failure, 0 otherwise); failing
// that, how it ended, and after what. The plug-in shares the child's
// output: what is read back is shown as safe text only.
CheckResult ResultOfChild(const std::string& name, const ChildEnding& ending,
                          std::chrono::milliseconds limit) {
  std::istringstream lines(ending.output);
  std::string last_step;
  std::string result_line;
  CheckResult result;
  for (std::string line; std::getline(lines, line);) {
    // What a plug-in writes without ending its line comes before the
    // child's own on the same line: it is passed over.
    const std::size_t step = line.find(kStepPrefix);
    // Everything after the prefix is kept; sizeof counts the terminating NUL, hence the -1.
    if (step != std::string::npos) last_step = line.substr(step + sizeof kStepPrefix - 1);
    for (const Verdict verdict : {Verdict::kPass, Verdict::kFail, Verdict::kWarn}) {
      const std::string start = std::string(VerdictWord(verdict)) + "  " + name;
      const std::size_t at = line.rfind(start);
      // Cutting the line at the last match drops text a plug-in printed without a newline, so
      // "junkFAIL  x: bad" becomes "FAIL  x: bad".
      if (at != std::string::npos) line.erase(0, at);
      // A line whose name only starts with this one, such as "pass  x.y" for check "x", matches
      // neither form. A later matching line replaces an earlier one.
      if (line == start || line.rfind(start + ": ", 0) == 0) {
        result_line = SafeInputText(line, std::string::npos);
        const std::string detail = line.size() > start.size() ? line.substr(start.size() + 2) : "";
        result = {verdict, SafeInputText(detail, std::string::npos)};
      }
    }
  }
  // A result counts only if the exit status agrees with it; a child that printed "pass" and then
  // exited 1 falls through to a failure.
  const unsigned long expected_status = result.verdict == Verdict::kFail ? 1 : 0;
  if (!result_line.empty() && ending.kind == ChildEnding::Kind::kExited &&
      ending.code == expected_status) {
    return result;
  }
  // Something went wrong after the check too: a leak or a race that a
  // sanitizer reports at exit, say.
  std::string detail = DescribeEnding(ending, limit);
  // A result line with the wrong ending still fails, with the line quoted, so a sanitizer report
  // at exit is not hidden.
  if (!result_line.empty()) return Fail(detail + " after its result: " + result_line);
  if (ending.kind == ChildEnding::Kind::kExited) detail += " without a result";
  if (!last_step.empty()) detail += ", during " + SafeInputText(last_step, std::string::npos);
  return Fail(detail);
}

struct Outcome {
  std::string name;
  CheckResult result;
  double seconds;
};

std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// One test suite; a warning is a skipped test case, with its reason.
std::string JunitXml(const std::string& plugin, const std::vector<Outcome>& outcomes,
                     std::size_t failed, std::size_t warned) {
  std::ostringstream xml;
  double total = 0;
  for (const Outcome& outcome : outcomes) total += outcome.seconds;
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", total);
  // The same attributes go on both testsuites and testsuite. A warned check is counted as skipped.
  const std::string counts = " tests=\"" + std::to_string(outcomes.size()) + "\" failures=\"" +
                             std::to_string(failed) + "\" skipped=\"" + std::to_string(warned) +
                             "\" time=\"" + time + "\"";
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" << counts << ">\n"
      << "  <testsuite name=\"fpi_host check " << XmlEscaped(SafeInputText(plugin, plugin.size()))
      << "\"" << counts << ">\n";
  for (const Outcome& outcome : outcomes) {
    std::snprintf(time, sizeof time, "%.3f", outcome.seconds);
    // The classname is the name up to its first dot, or the whole name when there is no dot, since
    // find then returns npos.
    xml << "    <testcase classname=\"" << outcome.name.substr(0, outcome.name.find('.'))
        << "\" name=\"" << outcome.name << "\" time=\"" << time << "\"";
    const CheckResult& result = outcome.result;
    if (result.verdict == Verdict::kPass) {
      xml << "/>\n";
      continue;
    }
    // Only a failure or a warning gets a child element, which carries the detail as its message.
    const char* const element = result.verdict == Verdict::kFail ? "failure" : "skipped";
    xml << ">\n      <" << element << " message=\"" << XmlEscaped(result.detail) << "\"/>\n"
        << "    </testcase>\n";
  }
  xml << "  </testsuite>\n</testsuites>\n";
  return xml.str();
}

int ListChecks() {
  std::string list;
  for (const ConformanceCheck& check : ConformanceChecks()) {
    char line[160];
    // The name is padded to 29 columns so that the summaries line up; a longer name pushes its
    // summary right.
    std::snprintf(line, sizeof line, "%-29s %s\n", check.name, check.summary);
    list += line;
  }
  WriteOutput(list);
  return FinishOutput(kSuccess);
}

}  // namespace

bool SelectsAnyCheck(const std::string& filter) {
  for (const ConformanceCheck& check : ConformanceChecks()) {
    if (Selected(check.name, filter)) return true;
  }
  return false;
}

int RunChecks(const CheckRequest& request) {
  if (request.list) return ListChecks();
  std::vector<const ConformanceCheck*> selected;
  for (const ConformanceCheck& check : ConformanceChecks()) {
    if (Selected(check.name, request.filter)) selected.push_back(&check);
  }

  const std::chrono::milliseconds limit(std::chrono::seconds(request.time_limit_seconds));
  // The in-process mode is the one a child runs, so a crash there ends the child, and the parent
  // reads that ending.
  if (request.in_process) EndAtOnceOnCrash();
  // A child is this same program, so its path is looked up once before the loop.
  const std::string program = request.in_process ? "" : OwnProgramPath();
  std::vector<Outcome> outcomes;
  std::size_t counts[3] = {};
  for (const ConformanceCheck* check : selected) {
    const auto start = std::chrono::steady_clock::now();
    // The time taken includes starting the child and waiting for it.
    const CheckResult result =
        request.in_process
            ? RunCheck(*check, request.plugin)
            : ResultOfChild(
                  check->name,
                  RunWithTimeLimit(
                      program, {"check", "--in-process", "--filter", check->name, request.plugin},
                      limit),
                  limit);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    outcomes.push_back({check->name, result, seconds.count()});
    ++counts[static_cast<int>(result.verdict)];
    // Counting happens before this filter, so the summary and the JUnit file still cover every
    // check run.
    if (request.only_failed && result.verdict != Verdict::kFail) continue;
    WriteOutput(ResultLine(check->name, result));
    // Flushing after each line lets progress show while the next child is still running.
    std::fflush(stdout);
  }
  const std::size_t failed = counts[static_cast<int>(Verdict::kFail)];
  const std::size_t warned = counts[static_cast<int>(Verdict::kWarn)];
  WriteOutput(std::to_string(outcomes.size()) + (outcomes.size() == 1 ? " check: " : " checks: ") +
              std::to_string(counts[static_cast<int>(Verdict::kPass)]) + " passed, " +
              std::to_string(failed) + " failed, " + std::to_string(warned) + " warned\n");

  if (!request.junit.empty()) {
    std::ofstream file(request.junit, std::ios::binary);
    file << JunitXml(request.plugin, outcomes, failed, warned);
    file.close();
    // The failure status is returned directly, whatever FinishOutput returns.
    if (!file) {
      ReportProblem("cannot write '" + request.junit + "'");
      FinishOutput(kFailure);
      return kFailure;
    }
  }
  return FinishOutput(failed > 0 ? kFailure : kSuccess);
}

}  // namespace fpi_host
