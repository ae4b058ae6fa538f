// OpenSpec detection. Until the OpenSpec tool support lands, the tool counts as not
// installed.
#include "openspec/openspec_commands.h"

namespace kelvra {

CommandGroup openspec_commands() {
  return {{
      command({"openspec_version", CommandThread::Worker, "string?"}, [] { return Json(nullptr); }),
  }};
}

}  // namespace kelvra
