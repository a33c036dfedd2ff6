/*
 * Loads a whole SQLite store into an in-memory PaperlessLibrary. PaperlessLibrary::read opens the
 * database, insists on the ZRECEIPT table and hands over to StoreReader, whose steps run in a
 * fixed order. Lookup tables are gathered first in hashes by key, and the receipts, read last, are
 * joined against those hashes rather than in SQL. The fromRow functions turn single rows into
 * types, fields and collections and refuse rows that lack what they need. A failed query ends the
 * read, and the partly filled library is dropped. PaperlessItem::currencyCode works later, on a
 * finished item alone.
 */
#include "PaperlessLibrary.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace qb::legacyimport {

namespace {

using Row = Database::NamedRow;
using Kind = PaperlessImportError::Kind;

SQLValue at(const Row& row, const char* column)
{
    return row.value(QLatin1String(column));
}

// A value without text and a text that trimmedText turns down both come out as nullopt, so callers
// have one case to test.
std::optional<QString> trimmed(const SQLValue& value)
{
    auto text = value.stringValue();
    return text ? trimmedText(*text) : std::nullopt;
}

// The first UUID text in a store's metadata property list (binary or XML):
// the store UUID, the only one it holds.
std::optional<QString> uuidInMetadata(const SQLValue& value)
{
    // Only a blob is searched; a value stored in another form, even as text, gives nullopt.
    const auto* bytes = std::get_if<QByteArray>(&value.storage());
    if (!bytes)
        return std::nullopt;
    static const QRegularExpression uuid(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
    // Latin-1 maps each byte to one character, so the bytes of a binary property list cannot fail
    // to decode and an ASCII UUID among them can still be matched.
    const QRegularExpressionMatch found = uuid.match(QString::fromLatin1(*bytes));
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured();
}

// The currency codes of the locale data, gathered once.
const QSet<QString>& knownCurrencyCodes()
{
    static const QSet<QString> codes = [] {
        QSet<QString> set;
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
            // The length test keeps out the empty code that a locale without a currency gives.
            if (code.size() == 3)
                set.insert(code);
        }
        return set;
    }();
    return codes;
}

// Folds a database failure into the kind `unreadable` and keeps the database's own message for the
// report.
PaperlessImportError unreadable(const DatabaseError& error)
{
    return PaperlessImportError{Kind::unreadable, error.message};
}

using Failure = std::optional<PaperlessImportError>;

// One read of a Paperless store: the tables the items refer to first, kept
// here by primary key, then the items. Each step gives the first failure.
class StoreReader {
public:
    StoreReader(const Database& db, PaperlessLibrary& library)
        : db_(db)
        , library_(library)
    {}

    Failure read()
    {
        // The order of this list is a rule. readEntities must precede the steps that call
        // entity(), readNames must precede readLinks, which looks up tag names, and
        // readTypesAndFields must precede readValues, which needs the kind of each field.
        // readItems comes last because it draws on the hashes the others fill.
        for (Failure (StoreReader::*step)() :
             {&StoreReader::readUuid, &StoreReader::readEntities, &StoreReader::readNames,
              &StoreReader::readTypesAndFields, &StoreReader::readCollections, &StoreReader::readLinks,
              &StoreReader::readValues, &StoreReader::readLines, &StoreReader::readItems}) {
            // An optional that holds an error is the failure; an empty one lets the loop go on.
            if (Failure failed = (this->*step)())
                return failed;
        }
        return std::nullopt;
    }

private:
    Failure readUuid()
    {
        auto metadata = db_.query(QStringLiteral("SELECT Z_UUID FROM Z_METADATA"));
        if (!metadata)
            return unreadable(metadata.error());
        // An empty metadata table is not a failure: the uuid then keeps its default and the second
        // source is tried.
        if (!metadata->isEmpty()) {
            if (auto uuid = metadata->front().value(0).nonBlankText())
                library_.uuid = *uuid;
        }
        // The field's default text doubles as the mark that Z_UUID gave nothing, so this must
        // match the default in the header. The property list is read only in that case.
        if (library_.uuid == u"unknown") {
            // Core Data writes the store's UUID into its metadata as well: a
            // mark that no edit of an item changes.
            auto plist = db_.rows(QStringLiteral("Z_METADATA"), {QStringLiteral("Z_PLIST")});
            if (!plist)
                return unreadable(plist.error());
            if (!plist->isEmpty()) {
                // Where no UUID is found here either, the uuid stays "unknown" and the read goes
                // on.
                if (auto uuid = uuidInMetadata(at(plist->front(), "Z_PLIST")))
                    library_.uuid = *uuid;
            }
        }
        return std::nullopt;
    }

    // The entity numbers, by name, that the join tables are named by.
    Failure readEntities()
    {
        auto entityRows = db_.query(QStringLiteral("SELECT Z_NAME, Z_ENT FROM Z_PRIMARYKEY"));
        if (!entityRows)
            return unreadable(entityRows.error());
        for (const auto& row : *entityRows) {
            const auto name = row.value(0).stringValue();
            const auto number = row.value(1).intValue();
            // A row lacking its name or number is skipped, and the first row wins where a name
            // repeats.
            if (name && number && !entities_.contains(*name))
                entities_.insert(*name, *number);
        }
        return std::nullopt;
    }
    // A name the store does not list gives nullopt, which is passed on to joinPairs as it is.
    std::optional<qint64> entity(const char* name) const
    {
        const QString key = QLatin1String(name);
        return entities_.contains(key) ? std::optional(entities_.value(key)) : std::nullopt;
    }

    // Categories, subcategories, tags, payment methods and the names of the
    // legacy slots 3 to 6.
    Failure readNames()
    {
        auto categories = db_.names(QStringLiteral("ZCATEGORY"));
        auto subCategories = db_.names(QStringLiteral("ZSUBCATEGORY"));
        auto tagNames = db_.names(QStringLiteral("ZTAG"));
        // All three results are checked before the moves below, which need a value in each of
        // them.
        for (const auto* names : {&categories, &subCategories, &tagNames}) {
            if (!*names)
                return unreadable(names->error());
        }
        categories_ = std::move(*categories);
        subCategories_ = std::move(*subCategories);
        tagNames_ = std::move(*tagNames);

        // Payment rows are kept whole, not as names only, because item() takes both ZTYPE and
        // ZNAME from them.
        auto paymentRows =
            db_.rows(QStringLiteral("ZPAYMENTMETHOD"),
                     {QStringLiteral("Z_PK"), QStringLiteral("ZNAME"), QStringLiteral("ZTYPE")});
        if (!paymentRows)
            return unreadable(paymentRows.error());
        for (const Row& row : *paymentRows) {
            // A row without a key cannot be referred to and is left out; of rows with the same key
            // the first is kept.
            if (const auto pk = at(row, "Z_PK").intValue(); pk && !payments_.contains(*pk))
                payments_.insert(*pk, row);
        }
        return std::nullopt;
    }

    // Fills the library's types and fields in row order. The pairs that link fields to types are
    // read before the field rows, since PaperlessField::fromRow picks each field's types out of
    // them.
    Failure readTypesAndFields()
    {
        auto typeRows =
            db_.rows(QStringLiteral("ZDATATYPE"),
                     {QStringLiteral("Z_PK"), QStringLiteral("ZTYPEID"), QStringLiteral("ZNAME")});
        if (!typeRows)
            return unreadable(typeRows.error());
        for (const Row& row : *typeRows) {
            // A row that fromRow refuses is passed over; it does not fail the step.
            if (auto type = PaperlessType::fromRow(row))
                library_.types.append(*type);
        }

        // The order of the arguments matters: fromRow takes the first number of a pair as the
        // custom item and the second as the data type.
        auto typePairs = db_.joinPairs(entity("CustomItem"), entity("DataType"));
        if (!typePairs)
            return unreadable(typePairs.error());
        auto fieldRows =
            db_.rows(QStringLiteral("ZCUSTOMITEM"), {QStringLiteral("Z_PK"), QStringLiteral("ZCUSTOMID"),
                                                     QStringLiteral("ZTYPE"), QStringLiteral("ZNAME")});
        if (!fieldRows)
            return unreadable(fieldRows.error());
        for (const Row& row : *fieldRows) {
            if (auto field = PaperlessField::fromRow(row, *typePairs)) {
                library_.fields.append(*field);
                // The library lists each accepted row, while this lookup keeps the first one for a
                // key.
                if (!fieldsByPK_.contains(field->pk))
                    fieldsByPK_.insert(field->pk, *field);
            }
        }
        return std::nullopt;
    }

    // Parent keys are stored as found and not checked against the other rows, so a collection may
    // come before its parent in the list or name one that is not there.
    Failure readCollections()
    {
        auto collectionRows = db_.rows(QStringLiteral("ZCOLLECTION"),
                                       {QStringLiteral("Z_PK"), QStringLiteral("ZNAME"),
                                        QStringLiteral("ZTYPE"), QStringLiteral("ZPARENT"),
                                        QStringLiteral("ZSORTINDEX"), QStringLiteral("ZSMARTSEARCH")});
        if (!collectionRows)
            return unreadable(collectionRows.error());
        for (const Row& row : *collectionRows) {
            if (auto collection = PaperlessCollection::fromRow(row))
                library_.collections.append(*collection);
        }
        return std::nullopt;
    }

    // Each item's tags and collections.
    Failure readLinks()
    {
        // Both link queries put the receipt first in the pair, and so the hashes are keyed by
        // receipt.
        auto tagPairs = db_.joinPairs(entity("Receipt"), entity("Tag"));
        if (!tagPairs)
            return unreadable(tagPairs.error());
        for (const auto& [receipt, tag] : *tagPairs) {
            // A tag key that has no name gives an empty string here and is dropped, so no blank
            // tag reaches an item.
            const QString name = tagNames_.value(tag);
            if (!name.isEmpty())
                tagsOf_[receipt].append(name);
        }
        auto collectionPairs = db_.joinPairs(entity("Receipt"), entity("Collection"));
        if (!collectionPairs)
            return unreadable(collectionPairs.error());
        // Collections stay as keys, and whether readCollections accepted the collection is not
        // checked.
        for (const auto& [receipt, collection] : *collectionPairs)
            collectionsOf_[receipt].append(collection);
        return std::nullopt;
    }

    // Assumes: fields read. Each item's custom values, as its field's kind
    // keeps them; empty values are none.
    Failure readValues()
    {
        auto valueRows =
            db_.rows(QStringLiteral("ZCUSTOMRECEIPTITEM"),
                     {QStringLiteral("ZRECEIPT"), QStringLiteral("ZTYPE"), QStringLiteral("ZSTRINGDATA"),
                      QStringLiteral("ZINTEGERDATA"), QStringLiteral("ZDECIMALDATA"),
                      QStringLiteral("ZDATEDATA"), QStringLiteral("ZCHECKBOXDATA")});
        if (!valueRows)
            return unreadable(valueRows.error());
        for (const Row& row : *valueRows) {
            const auto receipt = at(row, "ZRECEIPT").intValue();
            const auto fieldPK = at(row, "ZTYPE").intValue();
            // ZTYPE in this table is the key of a field row, not a kind code as in ZCUSTOMITEM.
            // Values of a field that fromRow refused, such as one with a custom id below 20, are
            // dropped here.
            if (!receipt || !fieldPK || !fieldsByPK_.contains(*fieldPK))
                continue;
            // The insert replaces, so where an item has two values for one field the later row
            // wins.
            if (const std::optional<PaperlessValue> value = valueOf(row, fieldsByPK_.value(*fieldPK).kind))
                valuesOf_[*receipt].insert(*fieldPK, *value);
        }
        return std::nullopt;
    }
    // Picks the column that fits the field's kind and gives nullopt for an empty value, which
    // readValues then does not store.
    static std::optional<PaperlessValue> valueOf(const Row& row, core::CustomFieldKind kind)
    {
        switch (kind) {
        case core::CustomFieldKind::number:
        case core::CustomFieldKind::money:
            // The decimal column goes first and zero counts as empty in both columns. With a
            // decimal of 0 and an integer of 12 the value is 12; with 0 in both there is none.
            if (auto number = at(row, "ZDECIMALDATA").decimalValue(); number && !number->isZero())
                return PaperlessValue{*number};
            else if (auto whole = at(row, "ZINTEGERDATA").intValue(); whole && *whole != 0)
                return PaperlessValue{foundation::Decimal(static_cast<long long>(*whole))};
            break;
        case core::CustomFieldKind::date:
            if (auto date = at(row, "ZDATEDATA").dateValue())
                return PaperlessValue{*date};
            break;
        case core::CustomFieldKind::checkbox:
            // Only 1 makes a value. An unticked box and a null one both give none, so a stored
            // bool is true.
            if (at(row, "ZCHECKBOXDATA").intValue() == 1)
                return PaperlessValue{true};
            break;
        // Text, and any kind not named above, is taken from the string column.
        default:
            if (auto text = at(row, "ZSTRINGDATA").nonBlankText())
                return PaperlessValue{*text};
            break;
        }
        return std::nullopt;
    }

    // Each item's line items, each as one text of its parts.
    Failure readLines()
    {
        auto lineRows = db_.rows(QStringLiteral("ZSUBITEM"),
                                 {QStringLiteral("ZRECEIPT"), QStringLiteral("ZNAME"),
                                  QStringLiteral("ZAMOUNTASSTRING"), QStringLiteral("ZNOTE")});
        if (!lineRows)
            return unreadable(lineRows.error());
        for (const Row& row : *lineRows) {
            const auto receipt = at(row, "ZRECEIPT").intValue();
            if (!receipt)
                continue;
            QStringList parts;
            // Blank parts are left out before joining, so no double spaces arise from them: a name
            // "Coffee", an amount "3.50" and a blank note give "Coffee 3.50".
            for (const char* column : {"ZNAME", "ZAMOUNTASSTRING", "ZNOTE"}) {
                if (auto text = at(row, column).nonBlankText())
                    parts.append(*text);
            }
            // A line whose parts are all blank adds nothing to the item.
            if (!parts.isEmpty())
                linesOf_[*receipt].append(parts.join(u' '));
        }
        return std::nullopt;
    }

    // Assumes: every other step done.
    Failure readItems()
    {
        // For slots 3 to 6, ZCUSTOM3 to ZCUSTOM6 are tables of names as well as columns of
        // ZRECEIPT. The names must be loaded before the item loop, where readLegacySlots looks
        // them up.
        for (int slot = 3; slot <= 6; ++slot) {
            auto names = db_.names(QStringLiteral("ZCUSTOM%1").arg(slot));
            if (!names)
                return unreadable(names.error());
            slotNames_.insert(slot, *names);
        }
        QStringList itemColumns = {QStringLiteral("Z_PK"),          QStringLiteral("ZMERCHANT"),
                                   QStringLiteral("ZDATE"),         QStringLiteral("ZIMPORTDATE"),
                                   QStringLiteral("ZAMOUNT"),       QStringLiteral("ZAMOUNTASSTRING"),
                                   QStringLiteral("ZTAXAMOUNT"),    QStringLiteral("ZTIPAMOUNT"),
                                   QStringLiteral("ZNOTES"),        QStringLiteral("ZOCRRESULT"),
                                   QStringLiteral("ZPATH"),         QStringLiteral("ZORIGINALFILENAME"),
                                   QStringLiteral("ZINBOXVALUE"),   QStringLiteral("ZINTRASHVALUE"),
                                   QStringLiteral("ZREIMBURSABLE"), QStringLiteral("ZCATEGORY"),
                                   QStringLiteral("ZSUBCATEGORY"),  QStringLiteral("ZPAYMENTMETHOD"),
                                   QStringLiteral("ZDATATYPE")};
        // readLegacySlots builds the same six column names again, so the two patterns must stay
        // alike.
        for (int slot = 1; slot <= 6; ++slot)
            itemColumns.append(QStringLiteral("ZCUSTOM%1").arg(slot));
        auto itemRows = db_.rows(QStringLiteral("ZRECEIPT"), itemColumns, QStringLiteral("Z_PK"));
        if (!itemRows)
            return unreadable(itemRows.error());
        for (const Row& row : *itemRows) {
            // A receipt without a key is skipped, since nothing in the hashes could be joined to
            // it.
            if (const auto pk = at(row, "Z_PK").intValue())
                library_.items.append(item(*pk, row));
        }
        return std::nullopt;
    }

    // Builds one item from its own columns, then adds what the earlier steps stored under `pk`.
    // Keys that lead nowhere do not fail the read: a missing reference gives nullopt and a missing
    // hash entry an empty list or map.
    PaperlessItem item(qint64 pk, const Row& row)
    {
        PaperlessItem item;
        item.pk = pk;
        item.merchant = trimmed(at(row, "ZMERCHANT"));
        item.date = at(row, "ZDATE").dateValue();
        item.importDate = at(row, "ZIMPORTDATE").dateValue();
        item.amount = at(row, "ZAMOUNT").decimalValue();
        // Kept as stored, not through nonBlankText, so an empty text may come through;
        // currencyCode tests for that.
        item.amountText = at(row, "ZAMOUNTASSTRING").stringValue();
        item.tax = at(row, "ZTAXAMOUNT").decimalValue();
        item.tip = at(row, "ZTIPAMOUNT").decimalValue();
        item.notes = at(row, "ZNOTES").nonBlankText();
        item.ocrText = at(row, "ZOCRRESULT").nonBlankText();
        item.path = at(row, "ZPATH").nonBlankText();
        item.originalFileName = at(row, "ZORIGINALFILENAME").nonBlankText();
        item.inInbox = at(row, "ZINBOXVALUE").flag();
        item.inTrash = at(row, "ZINTRASHVALUE").flag();
        item.reimbursable = at(row, "ZREIMBURSABLE").flag();
        // A null key, an unknown key and an entry with an empty name all give nullopt.
        auto named = [](const QHash<qint64, QString>& names, const SQLValue& key) -> std::optional<QString> {
            const auto id = key.intValue();
            const QString name = id ? names.value(*id) : QString();
            return name.isEmpty() ? std::nullopt : std::optional(name);
        };
        item.category = named(categories_, at(row, "ZCATEGORY"));
        item.subCategory = named(subCategories_, at(row, "ZSUBCATEGORY"));
        if (const auto payment = at(row, "ZPAYMENTMETHOD").intValue();
            payment && payments_.contains(*payment)) {
            // The contains test above is needed: operator[] on this non-const hash would add an
            // empty row for an unknown key.
            const Row& method = payments_[*payment];
            item.paymentKind = at(method, "ZTYPE").intValue();
            item.paymentName = at(method, "ZNAME").nonBlankText();
        }
        // The type stays a key and is not checked against the types that were read.
        item.typePK = at(row, "ZDATATYPE").intValue();
        item.tags = tagsOf_.value(pk);
        item.collectionPKs = collectionsOf_.value(pk);
        item.values = valuesOf_.value(pk);
        item.lineItems = linesOf_.value(pk);
        readLegacySlots(row, item);
        return item;
    }

    // The six legacy custom texts; those of slots 3 to 6 name an entry of
    // their own table where they hold its key.
    void readLegacySlots(const Row& row, PaperlessItem& item)
    {
        for (int slot = 1; slot <= 6; ++slot) {
            // The temporary behind constData() lives until the end of this statement, which is as
            // long as the lookup needs it. Do not split the pointer off into a variable.
            const auto text =
                at(row, QStringLiteral("ZCUSTOM%1").arg(slot).toLatin1().constData()).stringValue();
            // Trimming serves only this test; the text is stored with its outer spaces.
            if (!text || text->trimmed().isEmpty())
                continue;
            QString value = *text;
            if (slot >= 3) {
                // The text is tried as a key. If slot 4 holds "7" and entry 7 of its table is
                // "Office", the value becomes "Office"; with no such entry, or an empty name, "7"
                // itself is kept.
                if (const auto key = SQLValue(*text).intValue()) {
                    const QString name = slotNames_.value(slot).value(*key);
                    if (!name.isEmpty())
                        value = name;
                }
            }
            item.legacyCustom.insert(slot, value);
            // A slot gets its label only once some item holds a text in it, so unused slots do not
            // show up. Later items write the same label again.
            library_.legacyCustomNames.insert(slot, QStringLiteral("Custom %1").arg(slot));
        }
    }

    // Both references must outlive the reader; `library_` is filled while the steps run.
    const Database& db_;
    PaperlessLibrary& library_;
    QHash<QString, qint64> entities_;
    QHash<qint64, QString> categories_;
    QHash<qint64, QString> subCategories_;
    QHash<qint64, QString> tagNames_;
    QHash<qint64, Row> payments_;
    // Keyed by the row's primary key, which custom values refer to, not by its custom id.
    QHash<qint64, PaperlessField> fieldsByPK_;
    // This hash and the next three are keyed by the receipt's primary key.
    QHash<qint64, QStringList> tagsOf_;
    QHash<qint64, QList<qint64>> collectionsOf_;
    // The inner key is the field's primary key.
    QHash<qint64, QMap<qint64, PaperlessValue>> valuesOf_;
    QHash<qint64, QStringList> linesOf_;
    // The outer key is the slot, 3 to 6, and the inner one the primary key in that slot's table.
    QHash<int, QHash<qint64, QString>> slotNames_;
};

} // namespace

// A type needs a key and a name that is not blank; a missing type id becomes 0 and does not cost
// the row.
std::optional<PaperlessType> PaperlessType::fromRow(const Row& row)
{
    const auto pk = at(row, "Z_PK").intValue();
    const auto name = trimmed(at(row, "ZNAME"));
    if (!pk || !name)
        return std::nullopt;
    return PaperlessType{*pk, at(row, "ZTYPEID").intValue().value_or(0), *name};
}

std::optional<PaperlessField> PaperlessField::fromRow(const Row& row,
                                                      const QList<std::pair<qint64, qint64>>& typePairs)
{
    const auto pk = at(row, "Z_PK").intValue();
    const auto customID = at(row, "ZCUSTOMID").intValue();
    const auto name = trimmed(at(row, "ZNAME"));
    // The lower bound is inclusive: a custom id of 20 is a field, one of 19 is not. A missing id
    // is refused as well.
    if (!pk || !customID || *customID < 20 || !name)
        return std::nullopt;
    PaperlessField field{*pk, *name, core::CustomFieldKind::text, {}};
    // Codes without a case, 4 among them, and a missing code, read as 0, leave the kind at text.
    switch (at(row, "ZTYPE").intValue().value_or(0)) {
    case 1:
    case 2:
        field.kind = core::CustomFieldKind::number;
        break;
    case 3:
        field.kind = core::CustomFieldKind::money;
        break;
    case 5:
        field.kind = core::CustomFieldKind::date;
        break;
    case 6:
        field.kind = core::CustomFieldKind::checkbox;
        break;
    default:
        break;
    }
    // Takes this field's types in pair order: the pairs (4, 1), (5, 1) and (4, 3) give field 4 the
    // types 1 and 3. A field in no pair has an empty list.
    for (const auto& [item, type] : typePairs) {
        if (item == *pk)
            field.typePKs.append(type);
    }
    return field;
}

// Only the key is required here. A collection without a name is kept under a stand-by name, so
// that items and child collections pointing to it still find it.
std::optional<PaperlessCollection> PaperlessCollection::fromRow(const Row& row)
{
    const auto pk = at(row, "Z_PK").intValue();
    if (!pk)
        return std::nullopt;
    PaperlessCollection collection;
    collection.pk = *pk;
    // A search that is present and not null decides first, whatever ZTYPE says. Otherwise 0 means
    // library and anything else plain; a null ZTYPE does not equal 0 and so is plain too.
    if (row.contains(QStringLiteral("ZSMARTSEARCH")) && !at(row, "ZSMARTSEARCH").isNull())
        collection.kind = Kind::smart;
    else
        collection.kind = at(row, "ZTYPE").intValue() == 0 ? Kind::library : Kind::plain;
    collection.name = trimmed(at(row, "ZNAME")).value_or(QStringLiteral("Collection"));
    collection.parentPK = at(row, "ZPARENT").intValue();
    collection.sortIndex = at(row, "ZSORTINDEX").intValue().value_or(0);
    return collection;
}

QString PaperlessItem::currencyCode(const QString& fallback) const
{
    if (!amountText || amountText->isEmpty())
        return fallback;
    // Every code standing alone between non-letters, in order: a text that
    // begins with TOTAL still finds the EUR after it.
    static const QRegularExpression codes(QStringLiteral("(?<!\\p{L})[A-Z]{3}(?!\\p{L})"));
    // Three capitals need not be a currency: in "TAX 4 EUR" the pattern matches TAX first, the
    // locale data does not know it, and the loop goes on to EUR. A digit may touch the code, so
    // "EUR20" counts.
    for (auto match = codes.globalMatch(*amountText); match.hasNext();) {
        const QString code = match.next().captured(0);
        if (knownCurrencyCodes().contains(code))
            return code;
    }
    // The order of the list decides, not the place in the text. CA$ must stay ahead of A$, which
    // it contains: the other way round, "CA$ 5" would give AUD.
    static const QList<std::pair<QString, QString>> symbols = {
        {QStringLiteral("US$"), QStringLiteral("USD")}, {QStringLiteral("CA$"), QStringLiteral("CAD")},
        {QStringLiteral("C$"), QStringLiteral("CAD")},  {QStringLiteral("AU$"), QStringLiteral("AUD")},
        {QStringLiteral("A$"), QStringLiteral("AUD")},  {QStringLiteral("NZ$"), QStringLiteral("NZD")},
        {QStringLiteral("€"), QStringLiteral("EUR")},   {QStringLiteral("£"), QStringLiteral("GBP")},
        {QStringLiteral("¥"), QStringLiteral("JPY")},   {QStringLiteral("₹"), QStringLiteral("INR")},
        {QStringLiteral("₩"), QStringLiteral("KRW")},   {QStringLiteral("₺"), QStringLiteral("TRY")},
        {QStringLiteral("zł"), QStringLiteral("PLN")}};
    for (const auto& [symbol, code] : symbols) {
        if (amountText->contains(symbol))
            return code;
    }
    // A bare dollar sign fits several currencies, so the fallback settles it when it is one of
    // these. "$5" gives CAD with the fallback CAD, but USD with the fallback EUR.
    if (amountText->contains(u'$')) {
        static const QStringList dollars = {
            QStringLiteral("USD"), QStringLiteral("CAD"), QStringLiteral("AUD"), QStringLiteral("NZD"),
            QStringLiteral("MXN"), QStringLiteral("SGD"), QStringLiteral("HKD")};
        return dollars.contains(fallback) ? fallback : QStringLiteral("USD");
    }
    // With no hint in the text the fallback is returned unchecked.
    return fallback;
}

foundation::Result<PaperlessLibrary, PaperlessImportError> PaperlessLibrary::read(const QString& storePath)
{
    auto opened = Database::open(storePath);
    if (!opened)
        return unreadable(opened.error());
    // `db` only refers to the database reached through `opened`, which must therefore stay in
    // scope until the reader is done.
    const Database& db = **opened;
    // Tested before any step runs, so a readable database of another kind is reported as
    // notALibrary, not as a failed query.
    if (!db.hasTable(QStringLiteral("ZRECEIPT")))
        return PaperlessImportError{Kind::notALibrary, {}};
    PaperlessLibrary library;
    if (Failure failed = StoreReader(db, library).read())
        return *failed;
    return library;
}

} // namespace qb::legacyimport
