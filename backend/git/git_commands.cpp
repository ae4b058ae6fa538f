#include "git/git_commands.h"

namespace kelvra {

CommandGroup git_commands() {
  return {
      {},
      {
          // to_json(OperationResult) in git_runner.cpp.
          {"OperationResult", {{"success", "boolean"}, {"stdout", "string"}, {"stderr", "string"}}},
      },
  };
}

}  // namespace kelvra
