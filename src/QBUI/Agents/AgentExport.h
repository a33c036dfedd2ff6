#pragma once

#include "AgentAnswer.h"

#include "Platform/Foundation/JsonValue.h"

namespace qb::ui {

class LibraryModel;

namespace AgentCommands {

// export_receipts: the receipts a filter selects as a CSV table, a JSON
// array of receipt objects or a workbook, sent back as the reply's file.
// CSV and workbooks are read and built on a worker from the saved library,
// and answered once they are ready; JSON is answered at once.
void exportReceipts(const foundation::JsonValue& arguments, LibraryModel& model, const AgentAnswer& answer);

} // namespace AgentCommands

} // namespace qb::ui
