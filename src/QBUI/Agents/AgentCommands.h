#pragma once

#include "AgentAnswer.h"
#include "AgentFailure.h"

#include "QBAgent/Access/AgentAccess.h"
#include "QBAgent/Catalog/AgentTool.h"
#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/JsonValue.h"

#include <optional>

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {

class AgentService;
class CaptureCoordinator;
class LibraryModel;

// The one way an agent's command reaches a library: the access gate, the
// table from tool names to commands, and the translation of whatever a
// command does into a reply. GUI thread only.
namespace AgentCommands {

// Never throws: a refusal or failure is the error of the reply, which
// `answer` hears once, on the GUI thread: at once for the commands that run
// at once, later for those that wait (a download, an export on a worker, an
// undo group). A JSON null given for an argument counts as leaving it out.
// The changing commands record their undo steps with `service` (the shared
// one when none is given).
void perform(const agent::AgentTool& tool, const foundation::JsonValue& arguments, agent::AgentAccess access,
             LibraryModel& model, CaptureCoordinator* capture, AgentService* service,
             const AgentAnswer& answer);
// The refusal for `access`, or none when the tool may run.
std::optional<agent::AgentReply> checkAccess(const agent::AgentTool& tool, agent::AgentAccess access);
// Runs the command of the tool's name; throws AgentFailure (or the store's
// error as one) for a refusal before it answers.
void dispatch(const agent::AgentTool& tool, const foundation::JsonValue& arguments, agent::AgentAccess access,
              LibraryModel& model, CaptureCoordinator* capture, AgentService& service,
              const AgentAnswer& answer);
// `arguments` without the members whose value is null.
foundation::JsonValue withoutNulls(const foundation::JsonValue& arguments);

// describe_library: the library's vocabulary with identifiers, counts,
// what agents may do and the help on values, sorts, scopes and filters.
// Throws AgentFailure with the store's message when a fetch fails.
foundation::JsonValue describeLibrary(LibraryModel& model, agent::AgentAccess access,
                                      const foundation::Defaults& defaults);

} // namespace AgentCommands

} // namespace qb::ui
