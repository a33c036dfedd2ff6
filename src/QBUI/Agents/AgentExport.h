#pragma once

#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/JsonValue.h"

namespace qb::ui {

class LibraryModel;

namespace AgentCommands {

// export_receipts: the receipts a filter selects as a CSV table, a JSON
// array of receipt objects or a workbook, sent back as the reply's file.
// CSV and workbooks are read and built on a worker from the saved library.
agent::AgentReply exportReceipts(const foundation::JsonValue& arguments, LibraryModel& model);

} // namespace AgentCommands

} // namespace qb::ui
