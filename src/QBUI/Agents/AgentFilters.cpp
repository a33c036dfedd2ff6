/*
 * Turns an agent's filter arguments into one ReceiptFilter. parseFilters settles the base first,
 * from a scope name or a folder, then lays the search text and the tokens of the other arguments
 * over it, and last has payment cards resolved to their last-four digits through cardNumbers.
 * Books, categories, tags and document types are looked up by name or ID and enter the filter as
 * identifiers. A wrong argument throws AgentFailure on the spot, so no half-read filter reaches
 * the caller.
 */
#include "AgentFilters.h"

#include "AgentReaders.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/ReturnState.h"

#include "QBAgent/Catalog/AgentCatalog.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QRegularExpression>

namespace qb::ui::AgentCommands {

using foundation::JsonValue;
using Scope = core::ReceiptFilter::Scope;
using Token = core::ReceiptFilter::Token;

namespace {

// In the order of the catalogue's scope names.
const QList<std::pair<QString, Scope>>& scopeNames()
{
    // Built on the first call and shared by later ones. The names are matched exactly, so “All”
    // with a capital isn't found.
    static const QList<std::pair<QString, Scope>> names{
        {QStringLiteral("all"), Scope::all()},
        {QStringLiteral("needs_review"), Scope::needsReview()},
        {QStringLiteral("not_reimbursed"), Scope::notReimbursed()},
        {QStringLiteral("missing_attachment"), Scope::missingAttachment()},
        {QStringLiteral("warranties"), Scope::warranties()},
        {QStringLiteral("returns"), Scope::returns()},
        {QStringLiteral("uncategorized"), Scope::uncategorized()},
        {QStringLiteral("recently_deleted"), Scope::recentlyDeleted()},
    };
    return names;
}

// Missing ends of a date range: far enough out to hold every receipt.
constexpr double earliestUnixSeconds = -4'000'000'000.0;
// In calendar years the two ends lie around 1843 and 2984.
constexpr double latestUnixSeconds = 32'000'000'000.0;

} // namespace

QStringList cardNumbers(const QUuid& cardID, const QList<std::shared_ptr<core::PaymentCard>>& cards)
{
    for (const auto& card : cards) {
        if (card->id() == cardID)
            return card->lastFours();
    }
    return {};
}

// The order of the blocks matters: a folder can replace the whole filter, so it has to be read
// before anything is added to it.
core::ReceiptFilter parseFilters(const JsonValue& arguments, LibraryModel& model)
{
    core::ReceiptFilter filter;

    // A blank scope counts as absent and leaves the filter's default scope.
    if (const std::optional<QString> scope = typedString(arguments, u"scope"); scope && !scope->isEmpty()) {
        bool found = false;
        for (const auto& [name, value] : scopeNames()) {
            if (name == *scope) {
                filter.scope = value;
                found = true;
                break;
            }
        }
        if (!found) {
            throw AgentFailure{QStringLiteral("“scope” can be: %1. Not “%2”.")
                                   .arg(agent::AgentCatalog::scopes().join(QStringLiteral(", ")), *scope)};
        }
    }

    if (const std::optional<QString> folderText = typedString(arguments, u"folder");
        folderText && !folderText->isEmpty()) {
        // The key alone is enough for this refusal, even when its text is blank, because scope and
        // folder both set the base of the filter.
        if (arguments.find(u"scope"))
            throw AgentFailure{QStringLiteral("Give scope or folder, not both.")};
        const std::shared_ptr<core::Folder> folder = folderNamed(*folderText, model);
        if (folder->filterData()) {
            // A folder with filter data is one that stores a filter of its own. Data that can't be
            // read as a filter is refused, since going on without it would return receipts the
            // folder doesn't hold.
            const std::optional<core::ReceiptFilter> stored = folder->filter();
            if (!stored)
                throw AgentFailure{
                    QStringLiteral("“%1” was made by a newer Tallyworth.").arg(folder->name())};
            // Replaces everything read so far. The tokens below are appended to the stored ones,
            // and a search text takes the place of the stored text.
            filter = *stored;
        } else {
            filter.scope = Scope::folder(folder->id());
        }
    }

    // Unlike the other texts, a blank search is refused instead of ignored. A value that isn't
    // text ends here too, because optionalString gives nothing for it.
    if (arguments.find(u"search")) {
        const std::optional<QString> search = optionalString(arguments, u"search");
        if (!search || search->isEmpty())
            throw AgentFailure{QStringLiteral("search is blank. Leave it out to get every receipt.")};
        filter.text = *search;
    }

    // For these arguments blank text means no filter, while a name that matches nothing, or more
    // than one item, is refused by the lookup.
    if (const auto text = typedString(arguments, u"book"); text && !text->isEmpty())
        filter.tokens.append(Token::book(bookNamed(*text, model)->id()));
    if (const auto text = typedString(arguments, u"category"); text && !text->isEmpty())
        filter.tokens.append(Token::category(categoryNamed(*text, model)->id()));
    if (const auto text = typedString(arguments, u"tag"); text && !text->isEmpty())
        filter.tokens.append(Token::tag(tagNamed(*text, model)->id()));
    if (const auto text = typedString(arguments, u"document_type"); text && !text->isEmpty())
        filter.tokens.append(Token::documentType(documentTypeNamed(*text, model)->id()));
    // The merchant isn't looked up; the trimmed text itself goes into the token.
    if (const auto text = typedString(arguments, u"merchant"); text && !text->isEmpty())
        filter.tokens.append(Token::merchant(*text));

    if (const JsonValue* year = arguments.find(u"year")) {
        // wholeNumber accepts 2026 but neither 2026.0 nor the text "2026". Both 1900 and 2200 are
        // still allowed.
        const std::optional<qint64> value = wholeNumber(*year);
        if (!value || *value < 1900 || *value > 2200)
            throw AgentFailure{QStringLiteral("“year” needs a year such as 2026.")};
        filter.tokens.append(Token::year(*value));
    }

    if (const JsonValue* month = arguments.find(u"month")) {
        const auto refuse = [](const QString& text) {
            return AgentFailure{
                QStringLiteral("“month” needs YYYY-MM, such as 2026-03, not “%1”.").arg(text)};
        };
        if (month->type() != JsonValue::Type::string)
            throw refuse(valueText(*month));
        const QString text = month->toString().trimmed();
        if (!text.isEmpty()) {
            static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})$"));
            const QRegularExpressionMatch match = pattern.match(text);
            // A text that doesn't fit the pattern becomes month 0, so one range check refuses both
            // kinds of error: “2026-3” gives 0 and “2026-13” gives 13, while “2026-03” passes as
            // year 2026, month 3.
            const int monthNumber = match.hasMatch() ? match.captured(2).toInt() : 0;
            if (monthNumber < 1 || monthNumber > 12)
                throw refuse(text);
            filter.tokens.append(Token::month(match.captured(1).toInt(), monthNumber));
        }
    }

    const JsonValue* from = arguments.find(u"date_from");
    const JsonValue* to = arguments.find(u"date_to");
    if (from || to) {
        // Both dates go into a single range condition. With only date_from given, the range runs
        // from that day to latestUnixSeconds; with only date_to, it starts at earliestUnixSeconds.
        core::SmartCondition range(core::SmartCondition::Field::date,
                                   core::SmartCondition::Operator::inRange);
        range.date = from ? dateValue(*from, QStringLiteral("date_from"))
                          : foundation::Date::fromUnixSeconds(earliestUnixSeconds);
        range.date2 = to ? dateValue(*to, QStringLiteral("date_to"))
                         : foundation::Date::fromUnixSeconds(latestUnixSeconds);
        filter.tokens.append(Token::condition(range));
    }

    if (const JsonValue* value = arguments.find(u"total_min")) {
        const auto amount = numberValue(*value);
        // A value that parses but isn't a number in the arithmetic sense is refused as well, since
        // no total could be compared with it.
        if (!amount || amount->isNaN())
            throw AgentFailure{QStringLiteral("“total_min” needs a number.")};
        filter.tokens.append(Token::minimumTotal(*amount));
    }
    if (const JsonValue* value = arguments.find(u"total_max")) {
        const auto amount = numberValue(*value);
        if (!amount || amount->isNaN())
            throw AgentFailure{QStringLiteral("“total_max” needs a number.")};
        filter.tokens.append(Token::maximumTotal(*amount));
    }
    // A false is a filter too: the token carries the flag, so true and false each narrow the
    // result.
    if (const JsonValue* value = arguments.find(u"business"))
        filter.tokens.append(Token::business(flagValue(*value, QStringLiteral("business"))));
    if (const JsonValue* value = arguments.find(u"payment_method"))
        filter.tokens.append(
            Token::paymentMethod(caseValue<core::PaymentMethod>(*value, QStringLiteral("payment_method"))));
    if (const JsonValue* value = arguments.find(u"return_state"))
        filter.tokens.append(
            Token::returnState(caseValue<core::ReturnState>(*value, QStringLiteral("return_state"))));
    // Here false adds no token, the same as leaving the argument out, but a value that isn't a
    // boolean is still refused.
    if (const JsonValue* value = arguments.find(u"to_pay")) {
        if (flagValue(*value, QStringLiteral("to_pay")))
            filter.tokens.append(Token::toPay());
    }

    // The cards are fetched once, ahead of the resolving, so the callback doesn't go to the store
    // for each identifier.
    auto cards =
        model.mainContext().fetch<core::PaymentCard>(objectstore::FetchDescriptor::of<core::PaymentCard>());
    if (!cards)
        throw AgentFailure{cards.error().description()};
    const QList<std::shared_ptr<core::PaymentCard>> cardList = std::move(*cards);
    // The callback refers to the local cardList, so it may be called only while this function
    // runs.
    return filter.resolvingCards([&cardList](const QUuid& id) { return cardNumbers(id, cardList); });
}

} // namespace qb::ui::AgentCommands
