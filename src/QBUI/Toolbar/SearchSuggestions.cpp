/*
 * Works out the ready-made search tokens and the titled rows shown for them. suggestedTokens()
 * builds the full list in a fixed order from the date, two settings and the stored cards and
 * document types; rows() then drops those the search already has and adds titles. Nothing is
 * cached, so each call fetches the cards and types again.
 */
#include "SearchSuggestions.h"

#include "TokenTitles.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/Foundation/Defaults/Defaults.h"

namespace qb::ui::SearchSuggestions {

namespace {

using Token = core::ReceiptFilter::Token;

const QString payByKey = QStringLiteral("payBy");

// Whether the pay-by field shows on some receipt: on receipts without a
// type unless hidden there, else on a type that does not hide it.
bool payByCanShow(LibraryModel& model, const QList<std::shared_ptr<core::DocumentType>>& types)
{
    const QString hidden = core::LibraryDefault(core::LibraryDefaults::fieldLayoutHiddenKey.toString(),
                                                model.defaultsSuffix(), model.defaults())
                               .value();
    // The setting is a comma-separated list compared by whole names: "notes,payBy" hides the
    // field, "payByX" does not. An empty setting hides nothing.
    if (!hidden.split(QLatin1Char(','), Qt::SkipEmptyParts).contains(payByKey))
        return true;
    // Receipts without a type hide the field, so one type that shows it is enough. With no types
    // at all, or after a failed fetch, the answer is false.
    for (const auto& type : types) {
        if (!type->hiddenFields().contains(payByKey))
            return true;
    }
    return false;
}

} // namespace

QList<Token> suggestedTokens(LibraryModel& model, foundation::Date now, const foundation::Calendar& calendar)
{
    // Year tokens are given Gregorian numbers. Under a Buddhist calendar the year 2025 would
    // otherwise come out as 2568.
    const foundation::Calendar gregorian = calendar.gregorianEquivalent();
    // A failed fetch offers none of those objects rather than no suggestions.
    auto fetchedTypes = core::DocumentTypes::allTypes(model.mainContext());
    const QList<std::shared_ptr<core::DocumentType>> types =
        fetchedTypes ? *fetchedTypes : QList<std::shared_ptr<core::DocumentType>>();
    auto fetchedCards = core::PaymentCards::allCards(model.mainContext());

    QList<Token> tokens;
    tokens.append(Token::relativeMonth(0, now, calendar));
    tokens.append(Token::relativeMonth(-1, now, calendar));
    const qint64 year = gregorian.components(now).year;
    tokens.append(Token::year(year));
    tokens.append(Token::year(year - 1));
    tokens.append(Token::business(true));
    tokens.append(Token::business(false));
    tokens.append(Token::paymentMethod(core::PaymentMethod::card));
    tokens.append(Token::paymentMethod(core::PaymentMethod::cash));
    if (fetchedCards) {
        for (const auto& card : std::as_const(*fetchedCards)) {
            // Cards without last digits are left out.
            if (!card->lastFours().isEmpty())
                tokens.append(Token::card(card->id()));
        }
    }
    tokens.append(Token::uncategorized());
    // Return tokens are offered only while the library's return tracking setting is on.
    if (model.defaults().boolReading(core::ReturnTracking::showsKey.toString())) {
        tokens.append(Token::returnState(core::ReturnState::deciding));
        tokens.append(Token::returnState(core::ReturnState::toReturn));
        tokens.append(Token::returnState(core::ReturnState::returned));
        tokens.append(Token::returnOverdue());
    }
    // To-pay tokens would find little use when neither untyped receipts nor any type shows the
    // pay-by field.
    if (payByCanShow(model, types)) {
        tokens.append(Token::toPay());
        tokens.append(Token::paymentOverdue());
    }
    for (const auto& type : types)
        tokens.append(Token::documentType(type->id()));
    return tokens;
}

QList<Row> rows(LibraryModel& model, foundation::Date now, const foundation::Calendar& calendar)
{
    QList<Row> shown;
    const QList<Token>& present = model.tokens();
    for (const Token& token : suggestedTokens(model, now, calendar)) {
        // Compared by whole token, so having this year among the tokens still leaves last year on
        // offer. The order of the suggestions is kept.
        if (!present.contains(token))
            shown.append(Row{token, TokenTitles::title(token, &model)});
    }
    return shown;
}

} // namespace qb::ui::SearchSuggestions
