/*
 * Makes, recognises and checks library packages, and converts their "Info.plist" to a value and
 * back. createLibrary() makes the folder, then the store, then the property list, so the list's
 * presence marks a package whose store was finished. checkLibrary() goes through the same things
 * from the other end: property list, format version, store file. decode() and encode() share one
 * set of keys and have to change together. No state is held between calls; what they have in
 * common is the package on disk.
 */
#include "LibraryFileInfo.h"

#include "FileOperations.h"
#include "LibraryLocation.h"
#include "LibraryStore.h"
#include "PropertyList.h"
#include "SupportFolder.h"

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Vocabulary/DefaultCategories.h"

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>

#include <sys/stat.h>

namespace qb::core {

namespace {

using FileOperations::removeQuietly;
using FileOperations::somethingExists;
using PropertyList::Value;

// These keys are the on-disk format. Were one of the first four renamed, decode() would refuse
// every package already written; were the last renamed, its value would silently read as absent.
const QString formatVersionKey = QStringLiteral("FormatVersion");
const QString libraryIDKey = QStringLiteral("LibraryID");
const QString nameKey = QStringLiteral("Name");
const QString createdAtKey = QStringLiteral("CreatedAt");
const QString lastWrittenByKey = QStringLiteral("LastWrittenBy");

// All or nothing: one missing or mistyped required entry gives no value at all, so a caller never
// sees a half-filled structure.
std::optional<LibraryFileInfo> decode(const Value& root)
{
    if (root.type() != Value::Type::dictionary)
        return std::nullopt;
    const auto entry = [&](const QString& key) -> const Value* { return root.find(key); };
    const Value* version = entry(formatVersionKey);
    const Value* id = entry(libraryIDKey);
    const Value* name = entry(nameKey);
    const Value* createdAt = entry(createdAtKey);
    if (!version || !id || !name || !createdAt)
        return std::nullopt;
    LibraryFileInfo info;
    const auto versionNumber = version->toInteger();
    const auto idText = id->toString();
    const auto nameText = name->toString();
    const auto created = createdAt->toDate();
    // The conversions give nothing on a wrong type, so this test has to come before the
    // dereferences below.
    if (!versionNumber || !idText || !nameText || !created)
        return std::nullopt;
    const auto uuid = foundation::uuid::fromString(*idText);
    if (!uuid)
        return std::nullopt;
    info.formatVersion = *versionNumber;
    info.libraryID = *uuid;
    info.name = *nameText;
    info.createdAt = *created;
    // Absence is fine here, but an entry of the wrong type still rejects the whole list instead of
    // being dropped.
    if (const Value* writer = entry(lastWrittenByKey)) {
        const auto text = writer->toString();
        if (!text)
            return std::nullopt;
        info.lastWrittenBy = *text;
    }
    return info;
}

Value encode(const LibraryFileInfo& info)
{
    Value root = Value::dictionary({
        {formatVersionKey, Value::integer(info.formatVersion)},
        {libraryIDKey, Value::string(foundation::uuid::toString(info.libraryID))},
        {nameKey, Value::string(info.name)},
        {createdAtKey, Value::date(info.createdAt)},
    });
    // Left out when unset, not written as empty text, so that decode() gives back an unset value
    // and the two compare equal.
    if (info.lastWrittenBy)
        root.insert(lastWrittenByKey, Value::string(*info.lastWrittenBy));
    return root;
}

// The settings row, the default categories when wanted, saved; the container
// closes when this returns.
StorageStatus setUpStore(const QString& packageURL, RegionProfile region, const QString& baseCurrencyCode,
                         const foundation::Locale& locale, bool seedDefaultCategories)
{
    // No container identifier, so the store is configured as local.
    auto container = LibraryStore::openContainer(packageURL, std::nullopt);
    if (!container)
        return StorageError(container.error());
    // Declared after the container and so destroyed before it, on the early returns too; the
    // container must outlive its contexts.
    objectstore::ModelContext context(**container);
    auto settings = LibrarySettings::fetchOrCreate(context, region);
    if (!settings)
        return StorageError(settings.error());
    // An empty code keeps the currency that the settings row already has from `region`.
    if (!baseCurrencyCode.isEmpty())
        (*settings)->setBaseCurrencyCode(baseCurrencyCode);
    if (seedDefaultCategories) {
        if (auto seeded = DefaultCategories::seedIfNeeded(context, locale); !seeded)
            return StorageError(seeded.error());
    }
    // Saved before the container closes. A failure here makes createLibrary() remove the whole
    // package.
    if (const auto saved = context.save(); !saved.ok())
        return StorageError(saved.error());
    return std::monostate{};
}

} // namespace

// Unreadable, malformed and incomplete lists all end in the same error, so callers cannot tell
// them apart.
foundation::Result<LibraryFileInfo, LibraryFile::OpenError> LibraryFileInfo::read(const QString& packageURL)
{
    const auto root = PropertyList::readFile(LibraryFile::infoURL(packageURL));
    if (!root)
        return LibraryFile::OpenError::notALibrary();
    const auto info = decode(*root);
    if (!info)
        return LibraryFile::OpenError::notALibrary();
    return *info;
}

StorageStatus LibraryFileInfo::write(const QString& packageURL) const
{
    return PropertyList::writeFile(encode(*this), LibraryFile::infoURL(packageURL));
}

namespace LibraryFile {

StorageResult<QString> librariesFolder()
{
    auto support = SupportFolder::path();
    if (!support)
        return support.error();
    const QString folder = *support + QStringLiteral("/Libraries");
    // The location serves only for its folder-making here; the folder holds packages and is no
    // library itself.
    if (auto made = LibraryLocation{folder}.createFolder(); !made)
        return made.error();
    return folder;
}

bool isLibrary(const QString& url)
{
    // Cleaning drops a trailing slash: "/a/Home.tallyworth/" would otherwise have an empty file
    // name. Lower case makes "Home.TALLYWORTH" match as well.
    const QString name = QFileInfo(QDir::cleanPath(url)).fileName().toLower();
    const QString suffix = QLatin1Char('.') + packageExtension.toString();
    // The suffix has 11 characters, so a folder named just ".tallyworth" is refused, while
    // "A.tallyworth" with 12 passes.
    if (name.size() <= suffix.size() || !name.endsWith(suffix))
        return false;
    return QFileInfo(url).isDir();
}

QString infoURL(const QString& packageURL)
{
    return packageURL + QStringLiteral("/Info.plist");
}

foundation::Result<LibraryFileInfo, OpenError> checkLibrary(const QString& packageURL)
{
    auto info = LibraryFileInfo::read(packageURL);
    if (!info)
        return info;
    // Only higher versions are refused: with 1 as the current format, 2 gives newerFormat(2), and
    // 1 or 0 goes on to the store check.
    if (info->formatVersion > formatVersion)
        return OpenError::newerFormat(info->formatVersion);
    // A pipe or a link in the store's place is no store the library opens.
    if (foundation::files::kindAt(LibraryLocation{packageURL}.storeURL()) != foundation::files::Kind::regular)
        return OpenError::notALibrary();
    return info;
}

// Used both by the early test in createLibrary() and for the EEXIST of mkdir, so a taken target
// reads the same however it was noticed.
StorageError fileExistsError(const QString& path)
{
    return FileOperations::qtFileSystemError(QStringLiteral("create"), path, EEXIST);
}

StorageStatus createPackageFolder(const QString& packageURL)
{
    // The path must lose any trailing slash first. For "/a/b/" the parent would come out as
    // "/a/b", createFolder() would make the package itself, and the mkdir below would then report
    // it as taken.
    const QString folder = QDir::cleanPath(QFileInfo(packageURL).absoluteFilePath());
    if (auto parent = LibraryLocation{QFileInfo(folder).path()}.createFolder(); !parent)
        return parent;
    // mkdir tests and creates in one step, so of two callers racing for the same path only one
    // succeeds. createFolder() would not do for this last level, because it accepts a folder that
    // is already there.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
        return std::monostate{};
    if (errno == EEXIST)
        return fileExistsError(packageURL);
    return FileOperations::qtFileSystemError(QStringLiteral("create folder"), folder, errno);
}

StorageResult<LibraryFileInfo> createLibrary(const QString& packageURL, const QString& name,
                                             const QString& lastWrittenBy, RegionProfile region,
                                             const foundation::Locale& locale, bool seedDefaultCategories,
                                             const QString& baseCurrencyCode)
{
    // An early way out only. Something that appears after this test is still caught by mkdir in
    // createPackageFolder().
    if (somethingExists(packageURL))
        return fileExistsError(packageURL);
    // Nothing is removed on this failure, since whatever is at the path may belong to someone
    // else.
    if (auto made = createPackageFolder(packageURL); !made)
        return made.error();
    if (auto setUp = setUpStore(packageURL, region, baseCurrencyCode, locale, seedDefaultCategories);
        !setUp) {
        // From here on the folder is this call's own, so removing it takes nothing that was there
        // before. Parent folders made on the way stay.
        removeQuietly(packageURL);
        return setUp.error();
    }
    LibraryFileInfo info;
    info.formatVersion = formatVersion;
    info.libraryID = foundation::uuid::make();
    info.name = name;
    // The property list keeps whole seconds, so 1000.75 is stored as 1000; rounding first makes
    // the returned value equal to the one read back later.
    info.createdAt = foundation::Date(std::floor(foundation::Date::now().timeIntervalSinceReferenceDate()));
    info.lastWrittenBy = lastWrittenBy;
    // Written last: if the process ends earlier, the remains have no property list and
    // checkLibrary() refuses them.
    if (auto written = info.write(packageURL); !written) {
        removeQuietly(packageURL);
        return written.error();
    }
    return info;
}

// With "Home.tallyworth" and "Home 2.tallyworth" taken, the loop stops at "Home 3.tallyworth". The
// name is not reserved, so another process may take it first; createLibrary() then fails with
// fileExistsError().
QString uniqueLibraryURL(const QString& folder, const QString& name)
{
    const QString extension = QLatin1Char('.') + packageExtension.toString();
    QString candidate = folder + QLatin1Char('/') + name + extension;
    for (int number = 2; somethingExists(candidate); ++number)
        candidate = folder + QLatin1Char('/') + name + QLatin1Char(' ') + QString::number(number) + extension;
    return candidate;
}

} // namespace LibraryFile

} // namespace qb::core
