#pragma once

#include <QString>

namespace qb::ui {

// The feedback of a backup the person started from the menu, which the
// library window shows. A plain value.
struct ManualBackup {
    enum class State { working, done, failed };

    State state = State::working;
    QString failure; // only for failed

    static ManualBackup working() { return {State::working, {}}; }
    static ManualBackup done() { return {State::done, {}}; }
    static ManualBackup failed(QString text) { return {State::failed, std::move(text)}; }

    friend bool operator==(const ManualBackup&, const ManualBackup&) = default;
};

} // namespace qb::ui
