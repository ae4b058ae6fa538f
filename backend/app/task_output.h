#pragma once
// A task that runs a child process reports the child's output as it arrives, one
// `OutputChunk` ({stream: "stdout" | "stderr", text}) per piece, and stops the child's
// process group when the task is cancelled.
#include "app/command.h"
#include "process/process_runner.h"

namespace kelvra {

// The shape of one report, as rows declare it for their progress.
inline constexpr const char* kOutputChunk = "OutputChunk";

// Options for run_process and its wrappers that send `task` each piece of output as lossy
// UTF-8 (a character split between two pieces arrives whole, with the later piece) and
// cancel the run with the task. `task` must outlive the run.
RunOptions report_output(const TaskControl& task);

}  // namespace kelvra
