#include "CloudSync.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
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

bool syncsWithICloud()
{
    const QSettings settings(QStringLiteral("Marrowfen"), QStringLiteral("Quillbin"));
    const QVariant value = settings.value(syncsWithICloudKey.toString());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Read back from the settings file, a Boolean is the text "true" or "false".
    if (value.typeId() == QMetaType::QString)
        return value.toString() == u"true";
    return false;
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
