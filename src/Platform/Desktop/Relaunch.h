#pragma once

#include <QString>
#include <QStringList>

// Starting a fresh copy of the application (after a restart is asked for).
namespace qb::desktop::Relaunch {

// Starts `program` with `arguments` as a process of its own that outlives
// this one; the arguments reach it as they are, through no shell. False when
// it could not be started (no such program, not executable). Any thread.
bool startNewInstance(const QString& program, const QStringList& arguments);

} // namespace qb::desktop::Relaunch
