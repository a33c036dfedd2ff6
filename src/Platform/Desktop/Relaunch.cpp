/*
 * Starts a program as a detached process, refusing an empty program name before trying.
 */
#include "Platform/Desktop/Relaunch.h"

#include <QProcess>

namespace qb::desktop::Relaunch {

bool startNewInstance(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

} // namespace qb::desktop::Relaunch
