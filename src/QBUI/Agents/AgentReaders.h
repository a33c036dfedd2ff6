#pragma once

#include "AgentFailure.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/JsonValue.h"
#include "Platform/Foundation/RawEnum.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qb::core {
class Book;
class DocumentType;
class Folder;
class Receipt;
class ReceiptCategory;
class ReceiptTag;
struct ReceiptFilter;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The small readers every agent command reads its arguments with: texts,
// identifiers, lookups by name or identifier and single values. Each refusal
// is an AgentFailure whose message the agent reads word for word. GUI thread
// only (the lookups read the library's main context).
namespace AgentCommands {

// The text of `key` trimmed of white space and line breaks, when present and
// text; none otherwise. The trimmed text may be empty.
std::optional<QString> optionalString(const foundation::JsonValue& arguments, QStringView key);
// optionalString(), but a present value that is not text is refused with a
// sentence naming the key, so a wrongly typed argument is never dropped.
std::optional<QString> typedString(const foundation::JsonValue& arguments, QStringView key);
// The argument when it is an array of texts only; an empty list otherwise.
QStringList stringList(const foundation::JsonValue& arguments, QStringView key);

// The identifier `text` spells (canonical form, either letter case).
QUuid receiptID(const QString& text);
std::shared_ptr<core::Receipt> receiptByID(const QString& text, LibraryModel& model);
// receiptByID(), refusing a receipt in Recently Deleted.
std::shared_ptr<core::Receipt> liveReceipt(const QString& text, LibraryModel& model);

// One candidate of a lookup: its identifier and name.
struct NamedItem {
    QUuid id;
    QString name;
};
// The candidate `text` names: by identifier first (letter case free, no
// trimming), then by folded name; refuses none or several. `kind` and
// `kinds` are the words of the refusals ("book", "books").
qsizetype findByNameOrID(const QString& text, const QList<NamedItem>& candidates, const QString& kind,
                         const QString& kinds);

std::shared_ptr<core::Folder> folderNamed(const QString& text, LibraryModel& model);
std::shared_ptr<core::Book> bookNamed(const QString& text, LibraryModel& model);
std::shared_ptr<core::ReceiptCategory> categoryNamed(const QString& text, LibraryModel& model);
std::shared_ptr<core::ReceiptTag> tagNamed(const QString& text, LibraryModel& model);
std::shared_ptr<core::DocumentType> documentTypeNamed(const QString& text, LibraryModel& model);

// A JSON value written into a refusal: a string as received, anything else
// as its JSON text.
QString valueText(const foundation::JsonValue& value);
// The decimal text of a JSON number: whole numbers in their digits, others
// in the shortest text of their double.
QString numberText(const foundation::JsonValue& number);
// A JSON number without fraction or exponent that fits 64 bits.
std::optional<qint64> wholeNumber(const foundation::JsonValue& value);

std::optional<QString> textValue(const foundation::JsonValue& value, const QString& key);
QString nameOrID(const foundation::JsonValue& value, const QString& key);
std::optional<foundation::Decimal> numberValue(const foundation::JsonValue& value);
foundation::Decimal moneyValue(const foundation::JsonValue& value, const QString& key,
                               const QString& currencyCode);
bool flagValue(const foundation::JsonValue& value, const QString& key);
// Noon of the given day, local time, in the person's calendar.
foundation::Date dateValue(const foundation::JsonValue& value, const QString& key);

// The case whose raw value `value` is exactly.
template <typename E>
E caseValue(const foundation::JsonValue& value, const QString& key)
{
    QStringList raws;
    for (const E candidate : foundation::allCases<E>())
        raws << foundation::rawValue(candidate);
    if (value.type() == foundation::JsonValue::Type::string) {
        if (const std::optional<E> found = foundation::fromRaw<E>(value.toString()))
            return *found;
    }
    throw AgentFailure{QStringLiteral("“%1” can be: %2. Not “%3”.")
                           .arg(key, raws.join(QStringLiteral(", ")), valueText(value))};
}

// Whether receipts that still need review take part: always in the
// needs_review scope, else when "include_needs_review" is true.
bool includesNeedsReview(const foundation::JsonValue& arguments, const core::ReceiptFilter& filter);

} // namespace AgentCommands

} // namespace qb::ui
