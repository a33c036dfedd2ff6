/*
 * Reads the values an agent sends and finds the library objects they name. The readers differ in
 * how strict they are: some return nothing for a value of the wrong type, others throw
 * AgentFailure with a text that tells the agent what is expected. Lookups by name run through
 * findByNameOrID, which works on plain identifier and name pairs and returns an index; receipts
 * are found by identifier alone. Numbers pass through their written text on the way to a Decimal,
 * and dates become noon of the given day.
 */
#include "AgentReaders.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/TextMatching.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>

namespace qb::ui::AgentCommands {

using foundation::JsonValue;
using Type = foundation::JsonValue::Type;

namespace {

// Fetches all objects of one class and turns a failed fetch into an AgentFailure, so callers see
// an empty list only when there are no such objects.
template <typename Model>
QList<std::shared_ptr<Model>> candidates(LibraryModel& model)
{
    auto fetched = model.mainContext().fetch<Model>(objectstore::FetchDescriptor::of<Model>());
    if (!fetched)
        throw AgentFailure{fetched.error().description()};
    return std::move(*fetched);
}

// The pairs are built in the order of the fetched list, so the index findByNameOrID returns fits
// both lists. It throws when nothing matches, so `at` gets a valid index.
template <typename Model>
std::shared_ptr<Model> named(const QString& text, LibraryModel& model, const QString& kind,
                             const QString& kinds)
{
    const QList<std::shared_ptr<Model>> list = candidates<Model>(model);
    QList<NamedItem> items;
    items.reserve(list.size());
    for (const auto& object : list)
        items.append({object->id(), object->name()});
    return list.at(findByNameOrID(text, items, kind, kinds));
}

QString trimmedSpaces(const QString& text)
{
    // White space but not line breaks, as the value readers trim.
    qsizetype begin = 0;
    qsizetype end = text.size();
    // QChar::isSpace also accepts line breaks, so each of them is excluded by name.
    const auto isSpace = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) &&
               c != u'\v' && c != u'\f' && c != QChar(0x85);
    };
    // For a text of nothing but spaces, begin runs up to end, the second loop doesn't start and
    // the result is empty.
    while (begin < end && isSpace(text.at(begin)))
        ++begin;
    while (end > begin && isSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// Nothing means the key is absent or its value isn't text; blank text comes back as an empty
// string. Callers that treat blank as absent have to check for both.
std::optional<QString> optionalString(const JsonValue& arguments, QStringView key)
{
    const JsonValue* value = arguments.find(key);
    if (!value || value->type() != Type::string)
        return std::nullopt;
    return value->toString().trimmed();
}

// The strict form of optionalString: a value of another type is refused instead of being taken for
// a missing one.
std::optional<QString> typedString(const JsonValue& arguments, QStringView key)
{
    const JsonValue* value = arguments.find(key);
    if (value && value->type() != Type::string)
        throw AgentFailure{QStringLiteral("“%1” needs text.").arg(key)};
    return optionalString(arguments, key);
}

QStringList stringList(const JsonValue& arguments, QStringView key)
{
    const JsonValue* value = arguments.find(key);
    if (!value || value->type() != Type::array)
        return {};
    QStringList list;
    for (const JsonValue& element : value->array()) {
        // One element that isn't text empties the whole list, so ["a", 3] gives no entries rather
        // than just “a”. Elements aren't trimmed.
        if (element.type() != Type::string)
            return {};
        list << element.toString();
    }
    return list;
}

QUuid receiptID(const QString& text)
{
    if (const std::optional<QUuid> id = foundation::uuid::fromString(text))
        return *id;
    throw AgentFailure{QStringLiteral("“%1” isn't a receipt ID.").arg(text)};
}

std::shared_ptr<core::Receipt> receiptByID(const QString& text, LibraryModel& model)
{
    const QUuid id = receiptID(text);
    // The predicate lets the store pick out the one receipt instead of loading them all. A text
    // that isn't an identifier has already been refused by receiptID.
    auto fetched = model.mainContext().fetch<core::Receipt>(
        objectstore::FetchDescriptor::of<core::Receipt>(core::Receipt::idPredicate(id)));
    if (!fetched)
        throw AgentFailure{fetched.error().description()};
    if (fetched->isEmpty())
        throw AgentFailure{QStringLiteral("There's no receipt %1.").arg(text)};
    return fetched->first();
}

// For commands that must not touch a deleted receipt; receiptByID itself returns deleted ones too.
std::shared_ptr<core::Receipt> liveReceipt(const QString& text, LibraryModel& model)
{
    auto receipt = receiptByID(text, model);
    if (receipt->deletedAt()) {
        throw AgentFailure{
            QStringLiteral("Receipt %1 is in Recently Deleted. Put it back with restore_receipts first.")
                .arg(text)};
    }
    return receipt;
}

// Returns an index into `candidates`. An identifier wins over a name, and a name must match
// exactly one candidate after folding. `kind` and `kinds` are the singular and plural used in the
// refusals.
qsizetype findByNameOrID(const QString& text, const QList<NamedItem>& candidates, const QString& kind,
                         const QString& kinds)
{
    // Both sides are lowered, so an identifier is found whichever case its letters are sent in.
    const QString lowered = text.toLower();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (foundation::uuid::toString(candidates.at(i).id).toLower() == lowered)
            return i;
    }
    const QString folded = core::foldForMatching(text);
    QList<qsizetype> matches;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (core::foldForMatching(candidates.at(i).name) == folded)
            matches.append(i);
    }
    if (matches.size() == 1)
        return matches.first();
    if (matches.size() > 1) {
        QStringList ids;
        for (const qsizetype i : matches)
            ids << foundation::uuid::toString(candidates.at(i).id);
        // Several candidates share the name, so picking one would be a guess; the refusal lists
        // their identifiers for the agent to choose from. All the texts go into one arg call,
        // which keeps a “%4” inside a name from being filled in as a placeholder.
        throw AgentFailure{
            QStringLiteral("%1 %2 are called “%3”. Use an ID: %4.")
                .arg(QString::number(matches.size()), kinds, text, ids.join(QStringLiteral(", ")))};
    }
    if (candidates.isEmpty())
        throw AgentFailure{
            QStringLiteral("There's no %1 “%2”, and the library has none yet.").arg(kind, text)};
    QStringList names;
    // Names at most the first 40 candidates, which keeps the refusal short in a large library.
    for (qsizetype i = 0; i < candidates.size() && i < 40; ++i)
        names << candidates.at(i).name;
    throw AgentFailure{QStringLiteral("There's no %1 “%2”. There are: %3.")
                           .arg(kind, text, names.join(QStringLiteral(", ")))};
}

// This and the lookups for books, categories, tags and document types supply only the class and
// the words for the refusals; `named` does the work.
std::shared_ptr<core::Folder> folderNamed(const QString& text, LibraryModel& model)
{
    return named<core::Folder>(text, model, QStringLiteral("folder"), QStringLiteral("folders"));
}

std::shared_ptr<core::Book> bookNamed(const QString& text, LibraryModel& model)
{
    return named<core::Book>(text, model, QStringLiteral("book"), QStringLiteral("books"));
}

std::shared_ptr<core::ReceiptCategory> categoryNamed(const QString& text, LibraryModel& model)
{
    return named<core::ReceiptCategory>(text, model, QStringLiteral("category"),
                                        QStringLiteral("categories"));
}

std::shared_ptr<core::ReceiptTag> tagNamed(const QString& text, LibraryModel& model)
{
    return named<core::ReceiptTag>(text, model, QStringLiteral("tag"), QStringLiteral("tags"));
}

std::shared_ptr<core::DocumentType> documentTypeNamed(const QString& text, LibraryModel& model)
{
    return named<core::DocumentType>(text, model, QStringLiteral("document type"),
                                     QStringLiteral("document types"));
}

// Gives a value back for quoting in a refusal: text as it is, without JSON quotes, and anything
// else as JSON, such as true or [1,2].
QString valueText(const JsonValue& value)
{
    if (value.type() == Type::string)
        return value.toString();
    return QString::fromUtf8(foundation::json::write(value));
}

QString numberText(const JsonValue& number)
{
    const std::string& text = number.numberText();
    // A number without point or exponent keeps its digits as sent. Going through a double would
    // change long ones: 9007199254740993 has no exact double.
    if (text.find_first_of(".eE") == std::string::npos)
        return QString::fromStdString(text);
    const double value = std::strtod(text.c_str(), nullptr);
    QString shortest = QString::fromStdString(JsonValue::fromDouble(value).numberText());
    // A whole value drops its fraction, so 20.0 reads as “20” and not “20.0”.
    if (shortest.endsWith(QLatin1String(".0")))
        shortest.chop(2);
    return shortest;
}

// Goes by how the number is written, not by its value: 5 is accepted, while 5.0 and 5e0 are not. A
// number outside the range of qint64 gives nothing, because toLongLong reports the overflow
// through `ok`.
std::optional<qint64> wholeNumber(const JsonValue& value)
{
    if (value.type() != Type::number)
        return std::nullopt;
    const std::string& text = value.numberText();
    if (text.find_first_of(".eE") != std::string::npos)
        return std::nullopt;
    bool ok = false;
    const qint64 number = QString::fromStdString(text).toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// Null and blank text both give nothing. A number is accepted as text, so 42 becomes “42”; a
// boolean, array or object is refused.
std::optional<QString> textValue(const JsonValue& value, const QString& key)
{
    switch (value.type()) {
    case Type::null:
        return std::nullopt;
    case Type::string: {
        const QString trimmed = value.toString().trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    }
    case Type::number:
        return numberText(value);
    default:
        throw AgentFailure{QStringLiteral("“%1” needs text.").arg(key)};
    }
}

QString nameOrID(const JsonValue& value, const QString& key)
{
    // Only the check trims; the text is returned as it was sent.
    if (value.type() != Type::string || value.toString().trimmed().isEmpty())
        throw AgentFailure{QStringLiteral("“%1” needs a name or ID.").arg(key)};
    return value.toString();
}

// Accepts a JSON number or a number written as text, and returns nothing for the rest; the refusal
// is left to the caller, who knows the key.
std::optional<foundation::Decimal> numberValue(const JsonValue& value)
{
    if (value.type() == Type::number)
        return foundation::Decimal::fromString(numberText(value));
    if (value.type() != Type::string)
        return std::nullopt;
    // Digits with an optional minus and an optional point that has digits on both sides: “-12.50”
    // fits, while “1,234.50”, “+5”, “.5” and “1e3” don't. The text goes straight to Decimal,
    // without a double in between.
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    const QString text = trimmedSpaces(value.toString());
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    return foundation::Decimal::fromString(text);
}

foundation::Decimal moneyValue(const JsonValue& value, const QString& key, const QString& currencyCode)
{
    const std::optional<foundation::Decimal> amount = numberValue(value);
    if (!amount || amount->isNaN()) {
        throw AgentFailure{QStringLiteral("“%1” needs a number with a point, such as 19.99, not “%2”.")
                               .arg(key, valueText(value))};
    }
    // An amount that rounding would change is refused rather than quietly altered. In a currency
    // with two decimals 19.99 stays equal to its rounded form, but 19.999 doesn't.
    if (core::Money::rounded(*amount, currencyCode) != *amount) {
        throw AgentFailure{QStringLiteral("“%1” has more decimals than %2 uses: %3.")
                               .arg(key, currencyCode, amount->toString())};
    }
    return *amount;
}

// Nothing is converted: 1, 0 and the text “true” are all refused.
bool flagValue(const JsonValue& value, const QString& key)
{
    if (value.type() == Type::boolean)
        return value.toBool();
    throw AgentFailure{QStringLiteral("“%1” is true or false, not “%2”.").arg(key, valueText(value))};
}

foundation::Date dateValue(const JsonValue& value, const QString& key)
{
    // Builds the failure without throwing it, so each check below can throw the same text.
    const auto refuse = [&] {
        return AgentFailure{QStringLiteral("“%1” needs a date such as 2026-03-14, and “%2” isn't one.")
                                .arg(key, valueText(value))};
    };
    if (value.type() != Type::string)
        throw refuse();
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(trimmedSpaces(value.toString()));
    if (!match.hasMatch())
        throw refuse();
    // The pattern checks only the shape: “2026-02-30” fits it but is no real day, and isValid
    // catches that. “2026-3-14” has already failed the pattern.
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!day.isValid())
        throw refuse();
    // The Gregorian calendar gives the year, month and day their ISO meaning even if the user's
    // own calendar is another one; its time zone decides which moment is noon.
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    // Noon is hours away from midnight on both sides, so a daylight saving change of an hour
    // doesn't push the moment onto a neighbouring day.
    const QDateTime noon(day, QTime(12, 0), calendar.timeZone());
    if (!noon.isValid())
        throw refuse();
    return foundation::Date::fromDateTime(noon);
}

// A filter whose scope is needsReview includes these receipts whatever the argument says, since it
// would otherwise exclude what it asks for. Apart from that only a true counts; a value of another
// type is taken as false, not refused.
bool includesNeedsReview(const JsonValue& arguments, const core::ReceiptFilter& filter)
{
    if (filter.scope.kind() == core::ReceiptFilter::Scope::Kind::needsReview)
        return true;
    const JsonValue* value = arguments.find(u"include_needs_review");
    return value && value->type() == Type::boolean && value->toBool();
}

} // namespace qb::ui::AgentCommands
