// Placeholder until the session manager lands.
#include "pty/pty_state.h"

#include "common/errors.h"

namespace kelvra {
struct PtyState::Impl {};
PtyState::PtyState() : impl_(std::make_unique<Impl>()) {}
PtyState::~PtyState() = default;
std::uint64_t PtyState::create(const std::optional<std::string>&, std::uint64_t) {
  throw CommandError("not implemented");
}
std::string PtyState::read(std::uint64_t) { return {}; }
void PtyState::write(std::uint64_t, std::string_view) {}
void PtyState::resize(std::uint64_t, std::uint16_t, std::uint16_t) {}
void PtyState::close(std::uint64_t) {}
void PtyState::close_owned_by(std::uint64_t) {}
void PtyState::set_output_listener(std::function<void(std::uint64_t)>) {}
std::optional<std::string> default_shell_name() { return std::nullopt; }
}  // namespace kelvra
