#pragma once

#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/JsonValue.h"

namespace qb::ui {

class AgentService;
class LibraryModel;

namespace AgentCommands {

// organize: creates or renames one book, category, tag or folder as one
// agent step; a created item keeps its identifier through undo and redo.
agent::AgentReply organize(const foundation::JsonValue& arguments, LibraryModel& model,
                           AgentService& service);

} // namespace AgentCommands

} // namespace qb::ui
