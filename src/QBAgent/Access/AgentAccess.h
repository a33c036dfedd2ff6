#pragma once

#include "Platform/Foundation/RawEnum.h"

#include <QString>

#include <array>
#include <optional>

namespace qb::foundation {
class Defaults;
}

namespace qb::agent {

// How far AI agents may reach into the library: not at all, reading only,
// or reading and changing. Stored under "qb.agents.access"; the application
// enforces it on every request, and mirrors it into the access file, which
// only the command line reads (as a hint: it saves starting the
// application when agents are off).
enum class AgentAccess { off, read, change };

constexpr auto rawCases(AgentAccess)
{
    using foundation::RawCase;
    return std::array{RawCase{AgentAccess::off, u"off"}, RawCase{AgentAccess::read, u"read"},
                      RawCase{AgentAccess::change, u"change"}};
}

namespace AgentAccessSetting {

inline constexpr QStringView key = u"qb.agents.access";

// "read" and "change" exactly; everything else, and nothing, is off. A
// `--setting qb.agents.access=…` override counts like a stored value.
AgentAccess current(const foundation::Defaults& defaults);
AgentAccess current();

// The access file: "<config folder>/Quillbin3/.agent-access", beside the
// settings, holding one raw value and nothing else.
QString filePath();
// Writes current()'s raw value, replacing the file atomically (mode 0600);
// a failed write leaves the earlier file.
void writeFile(const foundation::Defaults& defaults);
void writeFile();
// The file's word; none when it is missing, unreadable, no UTF-8 or
// anything but one of the three words.
std::optional<AgentAccess> readFile();

} // namespace AgentAccessSetting

} // namespace qb::agent
