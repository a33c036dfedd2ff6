#pragma once

#include "Platform/Foundation/JsonValue.h"

#include <QString>

namespace qb::agent {

// One command agents and the command line can run: its name (lower snake
// case, unique), the description written for a language model, the two
// safety flags and the JSON Schema of its arguments (an object). The access
// setting "read" allows exactly the read-only tools. A plain value.
struct AgentTool {
    QString name;
    QString description;
    bool isReadOnly = false;
    bool isDestructive = false;
    foundation::JsonValue schema = foundation::JsonValue::Object{};

    // {"readOnlyHint", "destructiveHint", "idempotentHint", "openWorldHint"}:
    // a read-only tool counts as idempotent, and no tool reaches outside.
    foundation::JsonValue annotations() const;
};

} // namespace qb::agent
