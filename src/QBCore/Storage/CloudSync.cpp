#include "CloudSync.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>

namespace qb::core::CloudSync {

namespace {

// The platform reads the list of container identifiers from the running
// application's code signature; nothing here can prove such an entitlement,
// and without proof nothing is mirrored.
bool checkContainerEntitlement()
{
    return false;
}

QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool syncsWithICloud(const foundation::Defaults& defaults)
{
    return defaults.boolean(syncsWithICloudKey.toString()).value_or(false);
}

bool hasContainerEntitlement()
{
    static const bool entitled = checkContainerEntitlement();
    return entitled;
}

std::optional<QString> containerForLibrary(const QString& folder,
                                           const std::optional<LibraryLocation>& defaultLocation,
                                           bool syncsWithICloud, bool hasContainerEntitlement)
{
    if (!syncsWithICloud || !hasContainerEntitlement)
        return std::nullopt;
    if (!defaultLocation)
        return std::nullopt;
    if (standardized(folder) != standardized(defaultLocation->folder))
        return std::nullopt;
    return containerIdentifier.toString();
}

} // namespace qb::core::CloudSync
