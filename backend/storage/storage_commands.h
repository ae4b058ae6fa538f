#pragma once
// The state-file commands: a load/save pair per document, sizes, clearing, and keeping a
// copy of a document the page rejected.
#include "app/command.h"

namespace kelvra {
CommandGroup storage_commands();
}  // namespace kelvra
