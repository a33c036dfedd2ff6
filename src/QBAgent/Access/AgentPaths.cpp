/*
 * Puts the agent's socket path and the folder check on the same SingleInstance folder, so the two
 * can't drift apart.
 */
#include "AgentPaths.h"

#include "Platform/Desktop/PrivateFolder.h"
#include "Platform/Desktop/SingleInstance.h"

namespace qb::agent::AgentPaths {

QString socketPath()
{
    return desktop::SingleInstance::socketFolder() + QStringLiteral("/.agent.sock");
}

bool ensureSocketFolder()
{
    return desktop::privatefolder::ensure(desktop::SingleInstance::socketFolder()).ok();
}

} // namespace qb::agent::AgentPaths
