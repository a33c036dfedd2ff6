/*
 * Builds a plain-text report in two stages: values are gathered from the library's store, its
 * folder and the Environment, and compose() then turns them into lines. report() does both on the
 * calling thread. makeReport() takes the container and the stored setting at once and leaves the
 * store, the folder and the composing to background work. Both share the same helpers, so the text
 * has the same form either way. Optional parts that were not given leave their lines out.
 */
#include "Diagnostics.h"

#include "DiagnosticsCopy.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Storage/CloudSync.h"
#include "QBCore/Transfer/SyncLog.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/LanguageModel/LanguageModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <sys/stat.h>

namespace qb::ui::Diagnostics {

namespace {

using objectstore::Expression;
using objectstore::FetchDescriptor;

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The lines read from the library's store.
QStringList libraryLines(objectstore::ModelContext& context)
{
    // The question marks stand in the report when the settings cannot be had, so the line keeps
    // its form.
    QStringList lines;
    QString region = QStringLiteral("?");
    QString currency = QStringLiteral("?");
    if (auto settings = core::LibrarySettings::current(context, core::fromRegionCode(std::nullopt))) {
        region = (*settings)->regionRaw();
        currency = (*settings)->baseCurrencyCode();
    }
    lines.append(QStringLiteral("Region: %1, currency: %2").arg(region, currency));
    lines.append(QStringLiteral("Receipts: %1, attachments: %2, books: %3, categories: %4, merchants: %5")
                     .arg(countAll(context, FetchDescriptor::of<core::Receipt>()))
                     .arg(countAll(context, FetchDescriptor::of<core::ReceiptAttachment>()))
                     .arg(countAll(context, FetchDescriptor::of<core::Book>()))
                     .arg(countAll(context, FetchDescriptor::of<core::ReceiptCategory>()))
                     .arg(countAll(context, FetchDescriptor::of<core::Merchant>())));
    // Counts the receipts whose legacyID is set. A count that fails reads 0 here, unlike the
    // counts above, where countAll() gives -1.
    const auto migrated = context.fetchCount(FetchDescriptor::of<core::Receipt>(
        Expression::notNil(Expression::root().member(QStringLiteral("legacyID")))));
    lines.append(QStringLiteral("Migrated from Quillbin 2: %1 receipts").arg(migrated ? *migrated : 0));
    return lines;
}

// Decimal units with one digit after the point, in the system locale's format: 1,500,000 bytes
// read "1.5 MB" in an English one.
QString byteCount(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Converted to UTC before formatting, so the text ends in "Z" and does not depend on the
// computer's time zone.
QString isoDate(foundation::Date date)
{
    return date.toDateTime().toUTC().toString(Qt::ISODate);
}

} // namespace

Environment Environment::standard()
{
    Environment environment;
    const QString version = QCoreApplication::applicationVersion();
    // An application without a version leaves both fields unset, and compose() then writes "?
    // (?)". Otherwise the build repeats the version.
    if (!version.isEmpty()) {
        environment.version = version;
        environment.build = version;
    }
    environment.system =
        QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
    environment.computer = hardwareModel();
    environment.localeIdentifier = foundation::Locale::current().identifier();
    environment.languages = QLocale::system().uiLanguages();
    environment.languageModelAvailable = languagemodel::LanguageModel::systemDefault()->isAvailable();
    // A borrowed pointer. makeReport() clears it before the environment goes to the worker.
    environment.defaults = &foundation::Defaults::standard();
    environment.hasContainerEntitlement = core::CloudSync::hasContainerEntitlement();
    // Only the means of reading the log is stored here; the log itself is read when compose()
    // calls this, which under makeReport() happens on the worker.
    environment.syncLog = [](qsizetype count) { return core::SyncLog::shared().read(count); };
    environment.homeFolder = QDir::homePath();
    return environment;
}

namespace {

// The report from what was read: `library` the lines of the library's store
// (none without a model), `folderBytes` the size of its folder (none without
// one), `readsAutomatically` the stored setting.
QString compose(const Inputs& inputs, const std::optional<QStringList>& library,
                std::optional<qint64> folderBytes, std::optional<bool> readsAutomatically,
                const Environment& environment)
{
    QStringList lines;
    // Both values go into one arg() call, so a "%2" inside the version text would not be taken for
    // a placeholder.
    lines.append(QStringLiteral("Tallyworth %1 (%2)")
                     .arg(environment.version.value_or(QStringLiteral("?")),
                          environment.build.value_or(QStringLiteral("?"))));
    lines.append(QStringLiteral("System: ") + environment.system);
    lines.append(QStringLiteral("Computer: ") + environment.computer);
    // At most the first three languages; mid() returns what there is when the list is shorter.
    lines.append(
        QStringLiteral("Locale: %1, languages: %2")
            .arg(environment.localeIdentifier, environment.languages.mid(0, 3).join(QStringLiteral(", "))));
    lines.append(QStringLiteral("Language model available: ") + yesNo(environment.languageModelAvailable));
    // Only a stored false turns reading off.
    lines.append(QStringLiteral("Reads automatically: ") + yesNo(readsAutomatically.value_or(true)));
    if (library)
        lines.append(*library);
    if (folderBytes)
        lines.append(QStringLiteral("Library size: ") + byteCount(*folderBytes));
    if (const auto& backups = inputs.backups) {
        lines.append(QStringLiteral("Backups: %1, latest: %2, automatic: %3")
                         .arg(backups->count)
                         .arg(backups->latest ? isoDate(*backups->latest) : QStringLiteral("none"),
                              onOff(backups->automatic)));
        // Error text is added unchanged here; the replacement at the end shortens paths in it that
        // lie under the home folder.
        if (backups->lastError)
            lines.append(QStringLiteral("Last backup error: ") + *backups->lastError);
    }
    // Without the entitlement neither the sync state nor the log appears. With it, sync reads "on"
    // exactly when sync lines were given, even an empty list of them.
    if (environment.hasContainerEntitlement) {
        lines.append(QStringLiteral("iCloud sync: ") + onOff(inputs.syncLines.has_value()));
        if (inputs.syncLines)
            lines.append(*inputs.syncLines);
        // The reader may be unset, and calling an empty std::function would throw, so that case
        // counts as an empty log.
        const QStringList log = environment.syncLog ? environment.syncLog(syncLogLines) : QStringList();
        if (!log.isEmpty()) {
            lines.append(QString());
            // States the number of lines received, not the limit: a log of 12 lines is headed
            // "last 12 lines" although 150 were asked for.
            lines.append(QStringLiteral("Sync log (last %1 lines):").arg(log.size()));
            lines.append(log);
        }
    }
    // Joined before the home folder is replaced, so one pass covers every line. With the home
    // folder "/home/sam", "/home/sam/a" becomes "~/a", while "/home/sam2" and "/home/sam-old"
    // stay. A home folder of just "/" is left alone, as replacing it would turn each separator
    // into "~".
    QString text = lines.join(u'\n');
    // Error texts and log lines may name paths; the home folder holds the
    // person's name.
    if (environment.homeFolder.size() > 1) {
        // The folder itself, not a longer name that starts alike.
        text.replace(QRegularExpression(QRegularExpression::escape(environment.homeFolder) +
                                        QStringLiteral("(?![\\w-])")),
                     QStringLiteral("~"));
    }
    return text;
}

// Empty both when there are no defaults and when no value is stored; compose() takes either for
// yes.
std::optional<bool> readsAutomatically(const Environment& environment)
{
    return environment.defaults ? environment.defaults->boolean(QStringLiteral("readsAutomatically"))
                                : std::nullopt;
}

} // namespace

// Blocks the caller for the whole folder walk. It uses the model's main context, so it must be
// called on the thread that context belongs to.
QString report(const Inputs& inputs, const Environment& environment)
{
    std::optional<QStringList> library;
    if (inputs.model)
        library = libraryLines(inputs.model->mainContext());
    std::optional<qint64> folderBytes;
    if (inputs.libraryFolder)
        folderBytes = folderSize(*inputs.libraryFolder);
    return compose(inputs, library, folderBytes, readsAutomatically(environment), environment);
}

void makeReport(QObject* receiver, const Inputs& inputs, Environment environment,
                std::function<void(const QString& report)> done)
{
    // The store is read through a context of the worker's own; the
    // container goes with the work, and is let go on the GUI thread.
    std::shared_ptr<objectstore::ModelContainer> container =
        inputs.model ? inputs.model->container() : nullptr;
    // The worker gets a copy without the model, whose main context belongs to the GUI thread; the
    // container taken above stands in for it.
    Inputs rest = inputs;
    rest.model = nullptr;
    // Must come before the next line, which clears the pointer this reads through. The worker then
    // needs only the resulting value.
    const std::optional<bool> reads = readsAutomatically(environment);
    environment.defaults = nullptr;
    BackgroundWork::runInBackground(
        receiver, 0,
        [container = std::move(container), rest = std::move(rest), reads,
         environment = std::move(environment)] {
            std::optional<QStringList> library;
            // The context is created inside the work, so it lives and ends on the thread that uses
            // it, before the report is composed.
            if (container) {
                objectstore::ModelContext context(*container);
                library = libraryLines(context);
            }
            std::optional<qint64> folderBytes;
            if (rest.libraryFolder)
                folderBytes = folderSize(*rest.libraryFolder);
            return compose(rest, library, folderBytes, reads, environment);
        },
        std::move(done));
}

// The returned object deletes itself once its report is copied or dropped, so a caller that keeps
// it needs a guarded pointer and must not delete it.
DiagnosticsCopy* copyToClipboard(const Inputs& inputs, QWidget* window, Environment environment)
{
    return new DiagnosticsCopy(inputs, window, std::move(environment));
}

// Reads the vendor and the product name from sysfs and joins those that are there with a space. A
// file that is missing, unreadable or blank is passed over, and "?" remains when both are.
QString hardwareModel()
{
    // The firmware's own words; no serial numbers or asset tags.
    QStringList parts;
    for (const char* path :
         {"/sys/devices/virtual/dmi/id/sys_vendor", "/sys/devices/virtual/dmi/id/product_name"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            // The read is capped at 256 bytes, and trimming removes the line feed that ends a
            // sysfs value.
            const QString part = QString::fromUtf8(file.read(256)).trimmed();
            if (!part.isEmpty())
                parts.append(part);
        }
    }
    return parts.isEmpty() ? QStringLiteral("?") : parts.join(u' ');
}

// -1 keeps a failed count apart from an empty library, which gives 0.
qint64 countAll(objectstore::ModelContext& context, const FetchDescriptor& descriptor)
{
    const auto count = context.fetchCount(descriptor);
    return count ? *count : -1;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// Adds up allocated blocks rather than file lengths: a file of one byte that occupies 8 blocks
// counts 8 * 512 = 4096, and a sparse file counts only what is stored. Subfolders count their own
// blocks too, but `folder` itself does not. A file with two hard links inside the folder counts
// twice.
qint64 folderSize(const QString& folder)
{
    qint64 total = 0;
    // Hidden and System bring in dot files, broken links and special files. Without FollowSymlinks
    // the walk does not enter linked folders, and lstat() below likewise measures the link, not
    // its target.
    QDirIterator items(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (items.hasNext()) {
        const QByteArray path = QFile::encodeName(items.next());
        struct stat status {};
        // An item that cannot be read counts nothing.
        if (::lstat(path.constData(), &status) == 0)
            total += static_cast<qint64>(status.st_blocks) * 512;
    }
    return total;
}

} // namespace qb::ui::Diagnostics
