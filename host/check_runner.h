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

#include "command_line.h"

namespace fpi_host {

// The exit status: 0 when no check failed, 1 when one did, 2 when the
// filter names no check.
int RunChecks(const CheckRequest& request);

}  // namespace fpi_host
