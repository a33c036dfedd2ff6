/*
 * Compares an import with its source by counting receipts and adding up amounts per book on three
 * sides: the legacy records, the receipts now in the library, and the rows counted directly in the
 * store. verify() brings all three to one key, the book's legacyID, and builds a report row for
 * each. record() then keeps the finished report in the library's migration state.
 */
#include "LegacyVerify.h"

#include "LegacyLibrary.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/MigrationState.h"
#include "QBCore/Model/Receipt.h"

#include "Platform/ObjectStore/ModelContext.h"

namespace qb::legacyimport::LegacyVerify {

namespace {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;

const QString unassignedKey = QStringLiteral("quillbin2:unassigned");
const QString noBookKey = QStringLiteral("(none)");

using Buckets = QHash<QString, RawLegacyCheck::Bucket>;

// The first use of a key creates its bucket, so a key is present only when something was added
// under it; verify() relies on that when it decides on the extra rows.
void add(Buckets& buckets, const QString& key, const foundation::Decimal& amount, qint64 count = 1)
{
    RawLegacyCheck::Bucket& bucket = buckets[key];
    bucket.count += count;
    bucket.total += amount;
}

ImportReport::BookRow rowOf(const QString& name, const QString& key, const Buckets& legacy,
                            const Buckets& imported, const Buckets& source)
{
    ImportReport::BookRow row;
    row.name = name;
    row.bucket = key;
    // value() returns an empty bucket for an unknown key and inserts nothing, so a side without
    // receipts shows 0 and the later contains() checks stay true.
    const auto l = legacy.value(key);
    const auto i = imported.value(key);
    const auto s = source.value(key);
    row.legacyCount = l.count;
    row.legacyTotal = l.total;
    row.importedCount = i.count;
    row.importedTotal = i.total;
    row.sourceCount = s.count;
    row.sourceTotal = s.total;
    return row;
}

} // namespace

objectstore::StoreResult<QList<ImportReport::BookRow>>
verify(const QList<LegacyBook>& books, const QList<LegacyReceipt>& receipts,
       const std::map<std::optional<qint64>, RawLegacyCheck::Bucket>& raw, const LegacyImporter::IDs& ids,
       objectstore::ModelContainer& container, const QString& unassignedName)
{
    // Limits the imported side to receipts of this source; others in the library that carry a
    // legacyID are left out.
    QSet<QString> receiptIDs;
    for (const LegacyReceipt& receipt : receipts)
        receiptIDs.insert(receipt.legacyID);
    QSet<QString> bookIDs;
    for (const LegacyBook& book : books)
        bookIDs.insert(book.legacyID);

    Buckets legacy;
    // A link to a book that is not in the list counts as unassigned. A missing amount still counts
    // the receipt: amounts of 10.50 and none give count 2 and total 10.50.
    for (const LegacyReceipt& receipt : receipts) {
        const QString key =
            receipt.bookID && bookIDs.contains(*receipt.bookID) ? *receipt.bookID : unassignedKey;
        add(legacy, key, receipt.amount.value_or(foundation::Decimal(0)));
    }

    ModelContext context(container);
    auto bookValues =
        context.fetchFieldValues(FetchDescriptor::of<core::Book>(), {QStringLiteral("legacyID")});
    if (!bookValues)
        return bookValues.error();
    // A fetched receipt names its book by the library's own primary key, so this leads from that
    // key back to the legacyID. Books without one are left out, and their receipts fall under
    // noBookKey.
    QHash<qint64, QString> bookLegacyIDs;
    for (const auto& row : *bookValues) {
        if (const auto* id = std::get_if<QString>(&row.values.front()))
            bookLegacyIDs.insert(row.id.primaryKey, *id);
    }
    auto receiptValues = context.fetchFieldValues(
        FetchDescriptor::of<core::Receipt>(
            Expression::notNil(Expression::root().member(QStringLiteral("legacyID")))),
        {QStringLiteral("legacyID"), QStringLiteral("total"), QStringLiteral("book")});
    if (!receiptValues)
        return receiptValues.error();
    Buckets imported;
    for (const auto& row : *receiptValues) {
        const auto* id = std::get_if<QString>(&row.values[0]);
        if (!id || !receiptIDs.contains(*id))
            continue;
        QString key = noBookKey;
        if (const auto* book = std::get_if<qint64>(&row.values[2]); book && bookLegacyIDs.contains(*book))
            key = bookLegacyIDs.value(*book);
        const auto* total = std::get_if<foundation::Decimal>(&row.values[1]);
        add(imported, key, total ? *total : foundation::Decimal(0));
    }

    // The raw side knows accounts only by number. If two books give the same key, the first one
    // keeps it.
    QHash<qint64, QString> bookByKey;
    for (const LegacyBook& book : books) {
        const qint64 key = legacyPrimaryKey(book.legacyID);
        if (!bookByKey.contains(key))
            bookByKey.insert(key, book.legacyID);
    }
    Buckets source;
    // The bucket without an account and those of unknown accounts all merge into the unassigned
    // one, which is why counts are added and not set.
    for (const auto& [key, bucket] : raw) {
        const QString bookKey = key && bookByKey.contains(*key) ? bookByKey.value(*key) : unassignedKey;
        add(source, bookKey, bucket.total, bucket.count);
    }

    QList<ImportReport::BookRow> rows;
    for (const LegacyBook& book : books) {
        // Prefers the name the importer recorded for the book, then the legacy name, then an empty
        // text.
        const QString name = ids.bookNames.value(book.legacyID, book.name.value_or(QString()));
        rows.append(rowOf(name, book.legacyID, legacy, imported, source));
    }
    if (legacy.contains(unassignedKey) || source.contains(unassignedKey))
        rows.append(rowOf(unassignedName, unassignedKey, legacy, imported, source));
    // The other two sides do not use this key, so the row shows 0 for them and makes receipts that
    // ended up without a book stand out.
    if (imported.contains(noBookKey))
        rows.append(rowOf(QStringLiteral("(no book)"), noBookKey, legacy, imported, source));
    return rows;
}

objectstore::StoreStatus record(const ImportReport& report, objectstore::ModelContainer& container)
{
    ModelContext context(container);
    // Nothing is to reach the store before save() below, which writes all changes together.
    context.setAutosaveEnabled(false);
    auto oldest = core::MigrationState::fetchOldest(context);
    if (!oldest)
        return oldest.error();
    std::shared_ptr<core::MigrationState> state = *oldest;
    // An existing state is reused; a new one is made only when the library has none.
    if (!state) {
        state = core::MigrationState::make();
        context.insert(state);
    }
    // The version and the report are stored either way, so a failed check can be looked up later.
    // A mismatch leaves an earlier import date as it was.
    if (report.allBooksMatch())
        state->setLegacyImportedAt(report.finishedAt);
    state->setLegacyModelVersion(report.modelVersion);
    state->setReportData(report.toJson());
    return context.save();
}

} // namespace qb::legacyimport::LegacyVerify
