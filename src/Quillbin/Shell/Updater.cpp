#include "Updater.h"

namespace qb::app {

Updater& Updater::shared()
{
    static Updater updater;
    return updater;
}

QString Updater::checkForUpdates() const
{
    return tr(
        "Tallyworth is updated by your system’s package manager, with the rest of your software. Use your "
        "software updates (for example “sudo apt upgrade”) to install a newer version.");
}

} // namespace qb::app
