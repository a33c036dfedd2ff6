#pragma once

#include <QString>

namespace qb::agent::AgentPaths {

// The agent socket: ".agent.sock" in the application's private runtime
// folder ($XDG_RUNTIME_DIR/tallyworth, mode 0700), which the application and
// its command-line processes compute alike.
QString socketPath();
// Creates the socket's folder when missing; false when it cannot be used
// (not ours, or not private).
bool ensureSocketFolder();

} // namespace qb::agent::AgentPaths
