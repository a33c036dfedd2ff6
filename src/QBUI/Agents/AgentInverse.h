#pragma once

#include <functional>

namespace qb::ui {

class LibraryModel;

// Undoes one agent change in a library and gives back the inverse that
// redoes it, so a step can go back and forth any number of times.
struct AgentInverse {
    std::function<AgentInverse(LibraryModel& model)> apply;
};

} // namespace qb::ui
