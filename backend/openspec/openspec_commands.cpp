// OpenSpec detection. Until the OpenSpec tool support lands, the tool counts as not
// installed.
#include "openspec/openspec_commands.h"

namespace kelvra {
Json cmd_openspec_version(const CommandContext&, const Args&) {
  return nullptr;
}
}  // namespace kelvra
