// check_runner: `fpi_host check`. Lists the checks, picks those the filter
// names, runs each in a child process of its own (this program again, asked
// to run that one check in process) under a time limit, so that a plug-in
// that crashes or hangs fails that check and the next one still runs; then
// reports a line a check, a summary, and JUnit XML if asked.
//
// Must not call the plug-in itself: what a check does and concludes is
// conformance_check's. With --in-process it runs the checks here instead,
// for a debugger to follow.
#pragma once

#include <string>

namespace fpi_host {

struct CheckRequest {
  std::string plugin;  // empty only with `list`
  std::string filter;  // a check's name, or its group (the name up to its dot); empty: all
  std::string junit;   // where to write the results as JUnit XML; empty: nowhere
  unsigned time_limit_seconds = 30;  // for each check's process
  bool only_failed = false;          // show only the checks that fail
  bool list = false;                 // only name the checks
  bool in_process = false;           // run the checks in this process, not a child each
};

// Whether `filter` names a check or a group of checks; the empty filter
// names them all.
bool SelectsAnyCheck(const std::string& filter);

// The exit status: 0 when no check failed, 1 when one did. A filter that
// names no check is the command line's to refuse.
int RunChecks(const CheckRequest& request);

}  // namespace fpi_host
