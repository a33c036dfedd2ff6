#pragma once

#include <QString>

namespace qb::ui {

// The refusal an agent command throws: its message becomes the reply's
// error word for word.
struct AgentFailure {
    QString message;
};

} // namespace qb::ui
