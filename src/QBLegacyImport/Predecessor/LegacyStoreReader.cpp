/*
 * Turns a store snapshot into lists of plain records. The model version is detected first, because
 * it decides which table, columns and attribute kinds each entity has. readEntity() then selects
 * an entity's columns in the order of its shape, and ObjectRow finds each value by its position in
 * that same order. The records are built inside the row callbacks and finally sorted by primary
 * key. A failure at any step returns an error in place of a partly filled library.
 */
#include "LegacyLibrary.h"

#include "QBLegacyImport/Store/Database.h"

#include <algorithm>
#include <limits>

namespace qb::legacyimport {

namespace {

using Kind = LegacyImportError::Kind;

// One row of an entity's table, read by the names of the version's model.
class ObjectRow {
public:
    ObjectRow(const LegacyEntityShape& shape, const QString& storeID, const QList<SQLValue>& values)
        : shape_(shape)
        , storeID_(storeID)
        , values_(values)
    {}

    // Relies on the shape listing the primary key as its first column. Key 7 gives a text ending
    // in "/p7"; a key that is no integer is taken as 0.
    QString uri() const { return uriOf(shape_.entity, values_.value(0).intValue().value_or(0)); }

    // Needs both the model and the stored value to be text. A null gives none, while an empty text
    // stays a present value.
    std::optional<QString> text(const QString& name) const
    {
        if (shape_.attribute(name) != LegacyAttributeKind::text)
            return std::nullopt;
        const SQLValue value = column(name);
        if (const auto* text = std::get_if<QString>(&value.storage()))
            return *text;
        return std::nullopt;
    }
    std::optional<qint64> integer(const QString& name) const
    {
        return isNumber(name) ? column(name).intValue() : std::nullopt;
    }
    // SQLite can keep a whole number as an integer even where fractions are allowed, so both
    // storage types are accepted: a stored 1200 gives 1200.0.
    std::optional<double> real(const QString& name) const
    {
        if (!isNumber(name))
            return std::nullopt;
        const SQLValue value = column(name);
        if (const auto* integer = std::get_if<qint64>(&value.storage()))
            return static_cast<double>(*integer);
        if (const auto* real = std::get_if<double>(&value.storage()))
            return *real;
        return std::nullopt;
    }
    // Goes through real(), so 0 is false, any other number is true, and a null or an attribute
    // unknown to the model stays none.
    std::optional<bool> flag(const QString& name) const
    {
        if (auto number = real(name))
            return *number != 0;
        return std::nullopt;
    }
    // Asks only that the model has the attribute, of whatever kind. RawLegacyCheck converts
    // amounts with the same exactDecimalValue(), which the totals check depends on.
    std::optional<foundation::Decimal> decimal(const QString& name) const
    {
        if (!shape_.attribute(name))
            return std::nullopt;
        return column(name).exactDecimalValue();
    }
    std::optional<foundation::Date> date(const QString& name) const
    {
        if (shape_.attribute(name) != LegacyAttributeKind::date)
            return std::nullopt;
        return column(name).dateValue();
    }
    // The column holds just the target's primary key; the entity comes from the model. Whether the
    // target row exists is not checked.
    std::optional<QString> toOne(const QString& name) const
    {
        const auto target = shape_.relationshipTarget(name);
        if (!target)
            return std::nullopt;
        const auto key = column(name).intValue();
        if (!key)
            return std::nullopt;
        return uriOf(*target, *key);
    }

private:
    // Used for a row's own identifier and for links alike, so that a link equals its target's
    // legacyID character for character.
    QString uriOf(const QString& entity, qint64 key) const
    {
        return QStringLiteral("x-coredata://") + storeID_ + u'/' + entity + QStringLiteral("/p") +
               QString::number(key);
    }
    // Every kind but text and date counts as a number; an attribute the model lacks does not.
    bool isNumber(const QString& name) const
    {
        const auto kind = shape_.attribute(name);
        return kind && *kind != LegacyAttributeKind::text && *kind != LegacyAttributeKind::date;
    }
    SQLValue column(const QString& name) const
    {
        // The attribute "eponimia" is looked up as "ZEPONIMIA". The position in the shape is also
        // the position in the row, because readEntity() selects the columns in this order. An
        // unknown name gives a null value.
        const qsizetype index = shape_.columns().indexOf(QStringLiteral("Z") + name.toUpper());
        return index < 0 ? SQLValue() : values_.value(index);
    }

    // References only: a row object is valid just inside the callback it is handed to, as
    // Database::forEachRow refills the same list for the next row.
    const LegacyEntityShape& shape_;
    const QString& storeID_;
    const QList<SQLValue>& values_;
};

// Calls `each` once per row. If reading breaks off midway, earlier rows have already been
// delivered, so the caller must drop what it collected.
DatabaseResult<bool> readEntity(const Database& db, LegacyModelVersion version, const QString& entity,
                                const QString& storeID, const std::function<void(const ObjectRow&)>& each)
{
    const LegacyEntityShape& shape = LegacyModel::entity(version, entity);
    QStringList columns;
    for (const QString& column : shape.columns())
        columns.append(Database::quoted(column));
    return db.forEachRow(QStringLiteral("SELECT %1 FROM %2 ORDER BY \"Z_PK\"")
                             .arg(columns.join(QStringLiteral(", ")), Database::quoted(shape.table())),
                         [&](const QList<SQLValue>& values) { each(ObjectRow(shape, storeID, values)); });
}

// Compares the numbers, so "p9" comes before "p10", which text order would reverse. Records whose
// key cannot be read go last and keep their order among themselves.
template <typename Record>
void sortByKey(QList<Record>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return legacyPrimaryKey(a.legacyID) < legacyPrimaryKey(b.legacyID);
    });
}

} // namespace

// Takes the last part of the URI, drops its first character without checking it, and reads the
// rest as a number: ".../p12" gives 12. Text that holds no such number gives the largest qint64,
// so that it sorts last.
qint64 legacyPrimaryKey(QStringView uri)
{
    constexpr qint64 none = std::numeric_limits<qint64>::max();
    const auto parts = uri.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return none;
    const QStringView rest = parts.last().mid(1);
    if (rest.isEmpty())
        return none;
    // One sign is allowed, so "p-3" gives -3, while "p", "p+" and "p1a" give no key. isDigit()
    // also accepts digits of other scripts, hence the limit to ASCII.
    const QStringView digits = (rest.startsWith(u'-') || rest.startsWith(u'+')) ? rest.mid(1) : rest;
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return none;
    // Digits alone do not ensure a fit: a number beyond 64 bits fails here and counts as no key.
    bool ok = false;
    const qint64 key = rest.toLongLong(&ok);
    return ok ? key : none;
}

foundation::Result<LegacyLibrary, LegacyImportError> LegacyLibrary::read(const LegacySnapshot& snapshot)
{
    auto version = LegacyModel::detect(snapshot.storePath);
    if (!version)
        return version.error();
    auto opened = Database::open(snapshot.storePath);
    if (!opened)
        return LegacyImportError{Kind::unreadable, opened.error().message};
    const Database& db = **opened;
    // The store's UUID is part of every identifier built below, so a store without a metadata row
    // is refused as unreadable.
    auto metadata = db.query(QStringLiteral("SELECT Z_UUID FROM Z_METADATA"));
    if (!metadata || metadata->isEmpty())
        return LegacyImportError{Kind::unreadable, metadata ? QString() : metadata.error().message};
    const QString storeID = metadata->front().value(0).stringValue().value_or(QString());

    LegacyLibrary library;
    library.version = *version;
    auto failed = [](const DatabaseError& error) {
        return LegacyImportError{Kind::unreadable, error.message};
    };

    // The names are the predecessor's attribute names and must stay as its model spells them. One
    // that this version's model lacks leaves its field empty and is no error.
    auto books = readEntity(db, *version, LegacyModel::accounts, storeID, [&](const ObjectRow& row) {
        LegacyBook book;
        book.legacyID = row.uri();
        book.name = row.text(QStringLiteral("name"));
        book.firstName = row.text(QStringLiteral("onoma"));
        book.lastName = row.text(QStringLiteral("eponimo"));
        book.notes = row.text(QStringLiteral("sxolio"));
        book.year = row.integer(QStringLiteral("etos"));
        book.autofillMode = row.integer(QStringLiteral("autoComplete"));
        book.targetRaw = row.real(QStringLiteral("stoxos"));
        book.validatesTaxID = row.flag(QStringLiteral("elegxosAfm"));
        book.defaultCategoryID = row.toOne(QStringLiteral("defaultKatigoria"));
        library.books.append(std::move(book));
    });
    if (!books)
        return failed(books.error());
    auto categories = readEntity(db, *version, LegacyModel::categories, storeID, [&](const ObjectRow& row) {
        library.categories.append(LegacyCategory{row.uri(), row.text(QStringLiteral("name"))});
    });
    if (!categories)
        return failed(categories.error());
    auto templates = readEntity(db, *version, LegacyModel::templates, storeID, [&](const ObjectRow& row) {
        LegacyTemplate preset;
        preset.legacyID = row.uri();
        preset.merchantName = row.text(QStringLiteral("eponimia"));
        preset.taxID = row.text(QStringLiteral("afm"));
        preset.notes = row.text(QStringLiteral("perigrafi"));
        preset.amount = row.decimal(QStringLiteral("poso"));
        preset.vatPercent = row.decimal(QStringLiteral("vatPercent"));
        preset.categoryID = row.toOne(QStringLiteral("katigoria"));
        library.templates.append(std::move(preset));
    });
    if (!templates)
        return failed(templates.error());
    auto receipts = readEntity(db, *version, LegacyModel::receipts, storeID, [&](const ObjectRow& row) {
        LegacyReceipt receipt;
        receipt.legacyID = row.uri();
        receipt.merchantName = row.text(QStringLiteral("eponimia"));
        receipt.merchantTaxID = row.text(QStringLiteral("afm"));
        receipt.documentNumber = row.text(QStringLiteral("arithmos"));
        receipt.notes = row.text(QStringLiteral("perigrafi"));
        receipt.purchaseDateRaw = row.date(QStringLiteral("hmniaParast"));
        receipt.createdAtRaw = row.date(QStringLiteral("hminiaKatax"));
        receipt.amount = row.decimal(QStringLiteral("poso"));
        receipt.vatPercent = row.decimal(QStringLiteral("vatPercent"));
        receipt.imageName = row.text(QStringLiteral("imageName"));
        receipt.bookID = row.toOne(QStringLiteral("account"));
        receipt.categoryID = row.toOne(QStringLiteral("katigoria"));
        library.receipts.append(std::move(receipt));
    });
    if (!receipts)
        return failed(receipts.error());

    sortByKey(library.books);
    sortByKey(library.categories);
    sortByKey(library.templates);
    sortByKey(library.receipts);
    return library;
}

} // namespace qb::legacyimport
