#pragma once

#include "LegacyImportError.h"
#include "LegacySource.h"

#include "QBLegacyImport/Store/PictureFacts.h"
#include "QBLegacyImport/Store/PictureReadAhead.h"

#include "QBCore/Model/RegionProfile.h"

#include "Platform/Foundation/RawEnum.h"
#include "Platform/Foundation/Result.h"
#include "Platform/ObjectStore/ExternalStorage.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/PersistentIdentifier.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::legacyimport {

struct ImportReport;
struct LegacyLibrary;
struct LegacyReceipt;

// Why a run gave no report: the importer's own error, or another failure
// (the library's store, a stop asked for) in words.
struct LegacyRunError {
    std::optional<LegacyImportError> importError;
    QString description;
};

// The importer of the predecessor's library: the settings one run carries.
// A plain value; the last fields may be changed after it is made.
struct LegacyImporter {
    // First run: organising chooses the library's region and base currency.
    // Merge: it keeps those of the library imported into.
    enum class Mode { firstRun, merge };
    enum class Phase { copying, reading, organizing, receipts, verifying };

    // What a run reports as it goes.
    struct Progress {
        Phase phase = Phase::copying;
        qint64 completed = 0;
        qint64 total = 0;

        friend bool operator==(const Progress&, const Progress&) = default;
    };

    // What organising hands on: which library object stands for which
    // legacy object, by persistent identifier.
    struct IDs {
        QHash<QString, objectstore::PersistentIdentifier> categories;
        QHash<QString, objectstore::PersistentIdentifier> books;
        QHash<QString, QString> bookNames;
        std::optional<objectstore::PersistentIdentifier> unassigned;
        QHash<QString, objectstore::PersistentIdentifier> merchants;
    };

    using PictureFacts = legacyimport::PictureFacts;
    using DescribePicture = legacyimport::DescribePicture;

    LegacySource source;
    Mode mode = Mode::firstRun;
    // Each run makes its own snapshot folder under it.
    QString workFolder;
    qint64 batchCount = 100;
    qint64 batchBytes = 52'428'800;
    QLocale defaultsLocale = QLocale();
    // Pictures larger than this are not read (listed as missing).
    qint64 maxPictureBytes = 104'857'600;
    // None: the content type from the bytes' kind alone, one page, no
    // thumbnail.
    DescribePicture describePicture;
    // How many pictures are read and described at once, ahead of the
    // receipt being made; `describePicture` must allow calls from that
    // many threads. More threads than reader processes still pay: a thread
    // hashes its picture and writes it to the library while the others are
    // described.
    int picturesReadAtOnce = defaultPicturesReadAtOnce();
    // How many pictures after the receipt being made may be read before it
    // is made: enough to keep the reading going while a batch is saved.
    int picturesReadAhead = 128;
    // The name of the book for receipts without an account.
    QString unassignedBookName = QStringLiteral("Unassigned");

    LegacyImporter(LegacySource source, Mode mode, QString workFolder);

    // The whole import into `container`: copy, read, check, organise, the
    // receipts in batches, verify and record. Synchronous; `progress` is
    // called on the caller's thread. Between batches `cancel` (when given)
    // is looked at; a stopped run keeps the batches saved so far and records
    // no report, so running it again completes the import.
    foundation::Result<ImportReport, LegacyRunError> run(objectstore::ModelContainer& container,
                                                         const std::function<void(const Progress&)>& progress,
                                                         const std::atomic_bool* cancel = nullptr) const;

    // The organising phase: region and currency, categories, books, the
    // book for receipts without an account, merchants; saved once.
    objectstore::StoreResult<IDs> organize(const LegacyLibrary& library,
                                           objectstore::ModelContainer& container,
                                           ImportReport& report) const;
    // The files of a batch's pictures, written ahead of its save.
    using WrittenAhead = QList<std::shared_ptr<objectstore::ExternalStorage::Prewritten>>;
    // One receipt with its picture, inserted into `context` (not saved);
    // gives the number of picture bytes read. With `writtenAhead`, the
    // picture's bytes (and a large thumbnail) are written to the library's
    // files at once, to be flushed by the save, and their handles are added
    // to it; they must outlive the save.
    // With `picture`, the receipt's picture as read ahead (its files,
    // when written ahead already, are added to `writtenAhead`); without, it
    // is read here.
    qint64 importReceipt(const LegacyReceipt& receipt, const IDs& ids, objectstore::ModelContext& context,
                         ImportReport& report, WrittenAhead* writtenAhead = nullptr,
                         std::optional<ReadPicture> picture = std::nullopt) const;
    // The picture named `name` in the images folder, described when it
    // could be read. With `storage`, an accepted picture's bytes and
    // thumbnail are written to the library's files at once, to be flushed
    // by the save that stores them. Thread-safe when `describePicture` is.
    ReadPicture readPicture(const QString& name, const objectstore::ExternalStorage* storage = nullptr) const;

    // The legacyID of every receipt of the library, Recently Deleted too.
    static objectstore::StoreResult<QSet<QString>>
    existingLegacyReceiptIDs(objectstore::ModelContainer& container);
    // A date, unless it lies within 14 hours of 2001-01-01 (the store's
    // "no date"); those not exactly on it are counted as unusual.
    static std::optional<foundation::Date> usableDate(const std::optional<foundation::Date>& date,
                                                      ImportReport& report);
    static core::RegionProfile chooseRegion(const QLocale& locale, const QStringList& taxIDs);
    // "tax:" and the tax ID's digits, else "name:" and the folded name.
    static std::optional<QString> merchantKey(const std::optional<QString>& name,
                                              const std::optional<QString>& taxID);
    static std::optional<qint64> mostFrequentAutofillMode(const QList<qint64>& modes);
    // The names in the images folder, not hidden, that no receipt names,
    // sorted.
    QStringList orphanImages(const QSet<QString>& referenced) const;
};

// The text unchanged when it holds more than white space; otherwise none.
std::optional<QString> nonBlank(const std::optional<QString>& text);

constexpr auto rawCases(LegacyImporter::Mode)
{
    using foundation::RawCase;
    return std::array{RawCase{LegacyImporter::Mode::firstRun, u"firstRun"},
                      RawCase{LegacyImporter::Mode::merge, u"merge"}};
}

constexpr auto rawCases(LegacyImporter::Phase)
{
    using foundation::RawCase;
    using Phase = LegacyImporter::Phase;
    return std::array{RawCase{Phase::copying, u"copying"}, RawCase{Phase::reading, u"reading"},
                      RawCase{Phase::organizing, u"organizing"}, RawCase{Phase::receipts, u"receipts"},
                      RawCase{Phase::verifying, u"verifying"}};
}

} // namespace qb::legacyimport
