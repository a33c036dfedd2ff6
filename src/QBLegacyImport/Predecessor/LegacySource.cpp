#include "LegacySource.h"

#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace qb::legacyimport {

core::StorageResult<LegacySource> LegacySource::defaultLocation()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return core::StorageError(
            core::FileSystemError{QStringLiteral("find the data folder"), QString(),
                                  QStringLiteral("No data folder is known for this user.")});
    return LegacySource{data + QStringLiteral("/Quillbin")};
}

bool LegacySource::hasLibrary() const
{
    struct stat status {};
    const QByteArray path = QFile::encodeName(folder + u'/' + storeName.toString());
    return ::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QString LegacySource::imagesFolder() const
{
    return folder + u'/' + imagesFolderName.toString();
}

} // namespace qb::legacyimport
