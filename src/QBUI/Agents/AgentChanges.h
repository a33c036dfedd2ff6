#pragma once

#include "AgentAnswer.h"
#include "AgentInverse.h"

#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/JsonValue.h"

#include <QString>

#include <functional>

namespace qb::ui {

class AgentService;
class LibraryModel;

// The commands that change receipts, and the agent change step that makes
// each of them one saved, named undo step. Every argument is verified
// before anything changes. GUI thread only.
namespace AgentCommands {

// Saves the person's pending edits first, so that an agent's change is
// saved, or taken back, on its own: while they cannot be saved, the agent
// changes nothing and is told why with the couldn't-save sentence.
void saveBeforeChange(LibraryModel& model);
// Saves the agent's change (made after saveBeforeChange()). When that
// fails, the change leaves the context again, so that an answer of failure
// has changed nothing, now or at any later save, and the couldn't-save
// sentence says why.
void saveChangeOrTakeBack(LibraryModel& model);

// Saves the person's pending edits, runs `body` with undo registration off,
// saves, and records the step under `name` with the body's inverse. A body
// that fails, or a failed save, takes the change back out of the context;
// a failed save fails with the couldn't-save sentence.
void performChange(const QString& name, const std::function<AgentInverse()>& body, LibraryModel& model,
                   AgentService& service);

agent::AgentReply addReceipts(const foundation::JsonValue& arguments, LibraryModel& model,
                              AgentService& service);
agent::AgentReply updateReceipts(const foundation::JsonValue& arguments, LibraryModel& model,
                                 AgentService& service);
agent::AgentReply deleteReceipts(const foundation::JsonValue& arguments, LibraryModel& model,
                                 AgentService& service);
agent::AgentReply restoreReceipts(const foundation::JsonValue& arguments, LibraryModel& model,
                                  AgentService& service);
// undo: the agent's latest step, or with "action": "redo" the latest it
// undid; answered once the undo manager lets it run.
void undo(const foundation::JsonValue& arguments, AgentService& service, const AgentAnswer& answer);

} // namespace AgentCommands

} // namespace qb::ui
