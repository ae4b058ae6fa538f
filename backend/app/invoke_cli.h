#pragma once

namespace kelvra {
// `kelvra-workspace invoke NAME ['{"arg": …}']`, `invoke --stdin` and `invoke --list`:
// runs backend commands without windows. `argv` starts after the word "invoke".
int run_invoke_cli(int argc, char** argv);
}  // namespace kelvra
