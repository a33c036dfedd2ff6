/*
 * Counts receipts and adds up their amounts per account with a single query that bypasses
 * LegacyModel and the record types, so that a mistake there shows up as a difference in the totals
 * check.
 */
#include "RawLegacyCheck.h"

#include "QBLegacyImport/Store/Database.h"

namespace qb::legacyimport::RawLegacyCheck {

foundation::Result<std::map<std::optional<qint64>, Bucket>, LegacyImportError>
buckets(const QString& storePath)
{
    using Kind = LegacyImportError::Kind;
    auto opened = Database::open(storePath);
    if (!opened)
        return LegacyImportError{Kind::unreadable, QStringLiteral("sqlite open")};
    std::map<std::optional<qint64>, Bucket> result;
    // The key is taken from the joined account and not from the receipt. A receipt with ZACCOUNT 9
    // but no account 9 thus gets a null key and shares the bucket of receipts without an account.
    auto done = (*opened)->forEachRow(
        QStringLiteral(
            "SELECT a.Z_PK, r.ZPOSO\nFROM ZAPODIKSEIS r LEFT JOIN ZACCOUNTS a ON a.Z_PK = r.ZACCOUNT"),
        [&](const QList<SQLValue>& row) {
            const std::optional<qint64> key = row.value(0).isNull() ? std::nullopt : row.value(0).intValue();
            Bucket& bucket = result[key];
            ++bucket.count;
            // A row without a readable amount adds 0 but is still counted.
            bucket.total += row.value(1).exactDecimalValue().value_or(foundation::Decimal(0));
        });
    if (!done) {
        return LegacyImportError{Kind::unreadable, done.error().stage == DatabaseError::Stage::step
                                                       ? QStringLiteral("sqlite step")
                                                       : QStringLiteral("sqlite prepare")};
    }
    return result;
}

} // namespace qb::legacyimport::RawLegacyCheck
