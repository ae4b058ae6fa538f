#include "git/git_commands.h"

namespace kelvra {

CommandGroup git_commands() {
  return {
      {},
      {
          // to_json(OperationResult) in git_runner.cpp.
          {"OperationResult", {{"success", "boolean"}, {"stdout", "string"}, {"stderr", "string"}}},
          // The output of a Git operation or an installer as it arrives (app/task_output.h).
          {"OutputChunk", {{"stream", "'stdout'|'stderr'"}, {"text", "string"}}},
      },
  };
}

}  // namespace kelvra
