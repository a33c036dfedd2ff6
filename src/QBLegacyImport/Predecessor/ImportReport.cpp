/*
 * Turns the outcome of an import into JSON and back, and sums or compares its book rows. toJson()
 * and fromJson() mirror each other key by key, so a key added to one needs its counterpart in the
 * other. Reading goes through Reader, whose getters note a missing or wrong value in one flag and
 * hand back an empty one, so fromJson() can read on and judge the flag at the end. Input that
 * fails gives no report at all, not a partly filled one.
 */
#include "ImportReport.h"

#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/RawEnum.h"

#include <algorithm>

namespace qb::legacyimport {

namespace {

using foundation::Decimal;
using foundation::JsonValue;

// An empty list becomes an empty array rather than a missing key, since Reader::texts() requires
// the key to be there.
JsonValue strings(const QStringList& list)
{
    JsonValue::Array array;
    for (const QString& text : list)
        array.emplace_back(text);
    return array;
}

// Reading back: every listed key must be there with its kind.
struct Reader {
    // A reference, not a copy: the parsed document must outlive the reader and the pointers that
    // member() and optional() return into it.
    const JsonValue& object;
    // Goes to false on the first fault and is not set back, so one look after the last read covers
    // the reads before it.
    bool ok = true;

    // An absent key and a value of another kind count the same: both clear ok and give null, so
    // callers test the pointer before using it.
    const JsonValue* member(QStringView key, JsonValue::Type type)
    {
        const JsonValue* value = object.find(key);
        if (!value || value->type() != type) {
            ok = false;
            return nullptr;
        }
        return value;
    }
    qint64 integer(QStringView key)
    {
        const JsonValue* value = member(key, JsonValue::Type::number);
        if (!value)
            return 0;
        bool good = false;
        // Parses the number's own text instead of a double, which holds whole numbers exactly only
        // up to 2^53. A fraction such as 3.5 or a value beyond 64 bits fails the parse and clears
        // ok.
        const qint64 number = QString::fromStdString(value->numberText()).toLongLong(&good);
        // Combined with the old value, so that a good number cannot hide an earlier fault.
        ok = ok && good;
        return number;
    }
    Decimal decimal(QStringView key)
    {
        const JsonValue* value = member(key, JsonValue::Type::number);
        if (!value)
            return Decimal();
        // The digits as written go straight to Decimal; by way of a double, an amount such as 0.1
        // would lose its exact value.
        auto number = Decimal::fromString(std::string_view(value->numberText()));
        if (!number) {
            ok = false;
            return Decimal();
        }
        return *number;
    }
    QString text(QStringView key)
    {
        const JsonValue* value = member(key, JsonValue::Type::string);
        // An empty text comes back both for a stored empty text and for a fault; only ok tells
        // them apart.
        return value ? value->toString() : QString();
    }
    QStringList texts(QStringView key)
    {
        QStringList list;
        const JsonValue* value = member(key, JsonValue::Type::array);
        if (!value)
            return list;
        for (const JsonValue& element : value->array()) {
            if (element.type() != JsonValue::Type::string) {
                // One element of another kind spoils the list: what was gathered so far is
                // dropped, so ["a", 1] gives an empty list and clears ok.
                ok = false;
                return {};
            }
            list.append(element.toString());
        }
        return list;
    }
    // Missing and null both give none; another kind makes the report bad.
    const JsonValue* optional(QStringView key, JsonValue::Type type)
    {
        const JsonValue* value = object.find(key);
        if (!value || value->isNull())
            return nullptr;
        if (value->type() != type) {
            ok = false;
            return nullptr;
        }
        return value;
    }
};

// Gives none when the number's text does not parse as a double; the caller then rejects the report
// at once.
std::optional<double> seconds(const JsonValue& value)
{
    bool ok = false;
    const double number = QString::fromStdString(value.numberText()).toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace

bool ImportReport::BookRow::matches() const
{
    // Both other sides are compared with the legacy side, which makes all three equal. With counts
    // 3, 3 and 2 the row fails even if the totals agree.
    return importedCount == legacyCount && importedTotal == legacyTotal && sourceCount == legacyCount &&
           sourceTotal == legacyTotal;
}

bool ImportReport::allBooksMatch() const
{
    return std::all_of(books.begin(), books.end(), [](const BookRow& row) { return row.matches(); });
}

// Summed from the rows on each call, so it is 0 until books is filled.
qint64 ImportReport::legacyReceiptCount() const
{
    qint64 count = 0;
    for (const BookRow& row : books)
        count += row.legacyCount;
    return count;
}

foundation::Decimal ImportReport::legacyGrandTotal() const
{
    Decimal total;
    for (const BookRow& row : books)
        total = total + row.legacyTotal;
    return total;
}

QByteArray ImportReport::toJson() const
{
    JsonValue json = JsonValue::Object{};
    json.insert(QStringLiteral("modelVersion"), static_cast<long long>(modelVersion));
    json.insert(QStringLiteral("mode"), foundation::rawValue(mode));
    json.insert(QStringLiteral("startedAt"),
                JsonValue::fromDouble(startedAt.timeIntervalSinceReferenceDate()));
    // Left out when unset, as are region and autofillMode below; fromJson() reads a missing key as
    // none.
    if (finishedAt)
        json.insert(QStringLiteral("finishedAt"),
                    JsonValue::fromDouble(finishedAt->timeIntervalSinceReferenceDate()));
    json.insert(QStringLiteral("currencyCode"), currencyCode);
    if (region)
        json.insert(QStringLiteral("region"), foundation::rawValue(*region));
    JsonValue::Array rows;
    for (const BookRow& row : books) {
        JsonValue object = JsonValue::Object{};
        object.insert(QStringLiteral("name"), row.name);
        object.insert(QStringLiteral("legacyCount"), static_cast<long long>(row.legacyCount));
        object.insert(QStringLiteral("importedCount"), static_cast<long long>(row.importedCount));
        // Stored as a Decimal, not through fromDouble() as the dates are, so that matches() gives
        // the same answer after reading back.
        object.insert(QStringLiteral("legacyTotal"), row.legacyTotal);
        object.insert(QStringLiteral("importedTotal"), row.importedTotal);
        object.insert(QStringLiteral("sourceCount"), static_cast<long long>(row.sourceCount));
        object.insert(QStringLiteral("sourceTotal"), row.sourceTotal);
        object.insert(QStringLiteral("bucket"), row.bucket);
        rows.push_back(std::move(object));
    }
    json.insert(QStringLiteral("books"), std::move(rows));
    json.insert(QStringLiteral("booksCreated"), static_cast<long long>(booksCreated));
    json.insert(QStringLiteral("renamedBooks"), strings(renamedBooks));
    json.insert(QStringLiteral("categoriesCreated"), static_cast<long long>(categoriesCreated));
    json.insert(QStringLiteral("categoriesMerged"), static_cast<long long>(categoriesMerged));
    json.insert(QStringLiteral("merchantsCreated"), static_cast<long long>(merchantsCreated));
    json.insert(QStringLiteral("templatesConverted"), static_cast<long long>(templatesConverted));
    json.insert(QStringLiteral("receiptsImported"), static_cast<long long>(receiptsImported));
    json.insert(QStringLiteral("receiptsAlreadyPresent"), static_cast<long long>(receiptsAlreadyPresent));
    json.insert(QStringLiteral("unassignedReceipts"), static_cast<long long>(unassignedReceipts));
    json.insert(QStringLiteral("attachmentsImported"), static_cast<long long>(attachmentsImported));
    json.insert(QStringLiteral("missingAttachments"), strings(missingAttachments));
    json.insert(QStringLiteral("orphanImages"), strings(orphanImages));
    json.insert(QStringLiteral("receiptsWithoutAmount"), static_cast<long long>(receiptsWithoutAmount));
    json.insert(QStringLiteral("amountsWithMoreThanTwoDecimals"),
                static_cast<long long>(amountsWithMoreThanTwoDecimals));
    json.insert(QStringLiteral("unusualDefaultDates"), static_cast<long long>(unusualDefaultDates));
    if (autofillMode)
        json.insert(QStringLiteral("autofillMode"), static_cast<long long>(*autofillMode));
    return foundation::json::write(json);
}

std::optional<ImportReport> ImportReport::fromJson(const QByteArray& bytes)
{
    auto parsed = foundation::json::parse(bytes);
    if (!parsed || parsed->type() != JsonValue::Type::object)
        return std::nullopt;
    // Only the keys asked for are looked up, so an unknown extra key is ignored.
    Reader in{*parsed};
    ImportReport report;
    report.modelVersion = in.integer(u"modelVersion");
    const auto mode = foundation::fromRaw<LegacyImporter::Mode>(in.text(u"mode"));
    // A missing mode comes back as an empty text, which names neither case, so it ends here
    // without a look at ok.
    if (!mode)
        return std::nullopt;
    report.mode = *mode;
    // When the key is missing the block is skipped, but ok is already false, so the default start
    // date does not get out.
    if (const JsonValue* started = in.member(u"startedAt", JsonValue::Type::number)) {
        const auto value = seconds(*started);
        if (!value)
            return std::nullopt;
        report.startedAt = foundation::Date(*value);
    }
    if (const JsonValue* finished = in.optional(u"finishedAt", JsonValue::Type::number)) {
        const auto value = seconds(*finished);
        if (!value)
            return std::nullopt;
        report.finishedAt = foundation::Date(*value);
    }
    report.currencyCode = in.text(u"currencyCode");
    if (const JsonValue* region = in.optional(u"region", JsonValue::Type::string)) {
        report.region = foundation::fromRaw<core::RegionProfile>(region->toString());
        // The key may be absent, but a region that is there must be a known one; an unknown name
        // is not quietly read as none.
        if (!report.region)
            return std::nullopt;
    }
    if (const JsonValue* rows = in.member(u"books", JsonValue::Type::array)) {
        for (const JsonValue& object : rows->array()) {
            if (object.type() != JsonValue::Type::object)
                return std::nullopt;
            // Each row has its own reader and flag, since the outer one watches only the top-level
            // object; the check of row.ok below must therefore run for every row.
            Reader row{object};
            BookRow book;
            book.name = row.text(u"name");
            book.legacyCount = row.integer(u"legacyCount");
            book.importedCount = row.integer(u"importedCount");
            book.legacyTotal = row.decimal(u"legacyTotal");
            book.importedTotal = row.decimal(u"importedTotal");
            book.sourceCount = row.integer(u"sourceCount");
            book.sourceTotal = row.decimal(u"sourceTotal");
            // Rows without a bucket are accepted and keep an empty one, while the other seven keys
            // are required.
            if (const JsonValue* bucket = row.optional(u"bucket", JsonValue::Type::string))
                book.bucket = bucket->toString();
            if (!row.ok)
                return std::nullopt;
            report.books.append(std::move(book));
        }
    }
    report.booksCreated = in.integer(u"booksCreated");
    report.renamedBooks = in.texts(u"renamedBooks");
    report.categoriesCreated = in.integer(u"categoriesCreated");
    report.categoriesMerged = in.integer(u"categoriesMerged");
    report.merchantsCreated = in.integer(u"merchantsCreated");
    report.templatesConverted = in.integer(u"templatesConverted");
    report.receiptsImported = in.integer(u"receiptsImported");
    report.receiptsAlreadyPresent = in.integer(u"receiptsAlreadyPresent");
    report.unassignedReceipts = in.integer(u"unassignedReceipts");
    report.attachmentsImported = in.integer(u"attachmentsImported");
    report.missingAttachments = in.texts(u"missingAttachments");
    report.orphanImages = in.texts(u"orphanImages");
    report.receiptsWithoutAmount = in.integer(u"receiptsWithoutAmount");
    report.amountsWithMoreThanTwoDecimals = in.integer(u"amountsWithMoreThanTwoDecimals");
    report.unusualDefaultDates = in.integer(u"unusualDefaultDates");
    // Parsed here because integer() would treat a missing key as a fault.
    if (const JsonValue* autofill = in.optional(u"autofillMode", JsonValue::Type::number)) {
        bool good = false;
        report.autofillMode = QString::fromStdString(autofill->numberText()).toLongLong(&good);
        if (!good)
            return std::nullopt;
    }
    // The faults of the top-level reads take effect here; without this check a report with zeros
    // in place of missing counts would pass as real.
    if (!in.ok)
        return std::nullopt;
    return report;
}

} // namespace qb::legacyimport
