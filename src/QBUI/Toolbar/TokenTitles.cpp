/*
 * Builds the translated words shown for search tokens and for the parts of smart-folder rules.
 * title() switches on a token's kind and reads the payload type that goes with that kind; months,
 * amounts and object names go through helpers, the last of these through the model's name cache.
 * Nothing is stored here, so a result follows the locale, the translation and the cached names as
 * they are at the time of the call. The switches have no default label, and a value that matches
 * no case ends in an empty string.
 */
#include "TokenTitles.h"

#include "QBUI/Shared/StateTitles.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Locale.h"

#include <QCoreApplication>
#include <QLocale>

namespace qb::ui::TokenTitles {

namespace {

using Token = core::ReceiptFilter::Token;
using Kind = Token::Kind;

// A free function has no tr() of its own, so this one fixes the translation context. The plural
// calls in title() name the same context and must change together with it.
QString tr(const char* text)
{
    return QCoreApplication::translate("qb::ui::TokenTitles", text);
}

// The current name of the object a name-bearing token points at.
QString nameOf(const Token& token, LibraryModel* model)
{
    // Stays empty without a model, so a missing model and an object without a cached name both end
    // in the same word.
    std::optional<QString> name;
    if (model)
        name = model->cachedName(token.payload<QUuid>());
    return name ? *name : tr("Deleted");
}

} // namespace

QString monthTitle(qint64 year, qint64 month)
{
    // The token's year and month are used as Gregorian numbers, so a person's calendar with other
    // years or months must not interpret them.
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    const std::optional<foundation::Date> first = calendar.date(year, month, 1);
    QString text;
    // The calendar that formed the first of the month also supplies the time zone for formatting.
    // In a zone further west, midnight on 1 March would still be February.
    if (first)
        text = foundation::formatDate(first->toDateTime(), u"yMMMM", foundation::Locale::current(),
                                      calendar.timeZone());
    // Covers both a date that could not be formed and a formatter that returned nothing. Year 2024
    // and month 3 give "2024-3", without a padding zero.
    if (text.isEmpty())
        return QString::number(year) + QLatin1Char('-') + QString::number(month);
    return text;
}

// Works on the decimal's text rather than through a double, so no digit is rounded. Sign, grouping
// and decimal point come from the locale, while the digits stay as toString() writes them.
QString plainAmount(const foundation::Decimal& amount)
{
    // The text of a NaN has no digits to group and would be cut up by the steps below.
    if (amount.isNaN())
        return amount.toString();
    const QLocale locale(foundation::Locale::current().identifier());
    QString digits = amount.toString();
    // The sign comes off before grouping, otherwise it would count as a digit: "-123" would get a
    // separator right after its minus.
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    if (!(locale.numberOptions() & QLocale::OmitGroupSeparator)) {
        // Goes from right to left so that an insertion does not shift the positions still to come.
        // "1234567" gets separators at 4 and then 1, giving "1,234,567" with a comma as separator;
        // "123" starts at 0 and gets none.
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, locale.groupSeparator());
    }
    QString text = negative ? locale.negativeSign() + whole : whole;
    if (!fraction.isEmpty())
        text += locale.decimalPoint() + fraction;
    return text;
}

// The payload type asked for in each case must be the one stored for that kind. Only the kinds
// that go through nameOf() use `model`.
QString title(const Token& token, LibraryModel* model)
{
    switch (token.kind()) {
    case Kind::year:
        // QString::number() writes the year without a group separator, so 2024 does not become
        // "2,024".
        return QString::number(token.payload<qint64>());
    case Kind::month: {
        const auto& month = token.payload<Token::Month>();
        return monthTitle(month.year, month.month);
    }
    case Kind::quarter: {
        const auto& quarter = token.payload<Token::Quarter>();
        return tr("Quarter %1, %2").arg(quarter.quarter).arg(QString::number(quarter.year));
    }
    case Kind::lastDays: {
        const qint64 days = token.payload<qint64>();
        // Two lengths have words of their own; others show their number, so 30 gives "Last 30
        // Days".
        if (days == 1)
            return tr("Today");
        if (days == 365)
            return tr("Last 12 Months");
        const int count = static_cast<int>(days);
        // Called directly because the local tr() takes no count. `count` picks the plural form of
        // the translation, and arg() puts in the number shown.
        return QCoreApplication::translate("qb::ui::TokenTitles", "Last %1 Days", nullptr, count).arg(days);
    }
    case Kind::yesterday:
        return tr("Yesterday");
    case Kind::business:
        return token.payload<bool>() ? tr("Business") : tr("Personal");
    case Kind::paymentMethod:
        return StateTitles::paymentMethod(token.payload<core::PaymentMethod>());
    case Kind::minimumTotal:
        return tr("At least %1").arg(plainAmount(token.payload<foundation::Decimal>()));
    case Kind::maximumTotal:
        return tr("At most %1").arg(plainAmount(token.payload<foundation::Decimal>()));
    case Kind::returnState:
        return StateTitles::returnState(token.payload<core::ReturnState>());
    case Kind::merchant:
        return tr("Merchant contains “%1”").arg(token.payload<QString>());
    case Kind::category:
        return tr("Category: %1").arg(nameOf(token, model));
    case Kind::book:
        return tr("Book: %1").arg(nameOf(token, model));
    case Kind::tag:
        return tr("Tag: %1").arg(nameOf(token, model));
    case Kind::documentType:
        return tr("Type: %1").arg(nameOf(token, model));
    case Kind::card:
        return tr("Card: %1").arg(nameOf(token, model));
    case Kind::cardDigits: {
        QStringList pieces;
        // Digits "1234" and "5678" become "•1234 •5678".
        for (const QString& digits : token.payload<QStringList>())
            pieces.append(QStringLiteral("•") + digits);
        return pieces.join(QLatin1Char(' '));
    }
    case Kind::condition: {
        const auto& rule = token.payload<core::SmartCondition>();
        // Names only the field and the operator, as in "Total is greater than"; the rule's value
        // is not part of the title. Both texts go in with one arg() call, so a percent sign in the
        // first is not taken for a placeholder.
        return tr("%1 %2").arg(conditionField(rule.field), conditionOperator(rule.op));
    }
    case Kind::anyOf: {
        // Counts the direct members only: a nested group among them counts as one rule.
        const int rules = static_cast<int>(token.payload<QList<Token>>().size());
        return QCoreApplication::translate("qb::ui::TokenTitles", "Any of %1 rules", nullptr, rules)
            .arg(rules);
    }
    case Kind::receipts:
        return tr("Possible Duplicates");
    case Kind::uncategorized:
        return tr("Uncategorized");
    case Kind::returnOverdue:
        return tr("Return Overdue");
    case Kind::toPay:
        return tr("To Pay");
    case Kind::paymentOverdue:
        return tr("Payment Overdue");
    }
    return {};
}

// The result is the first half of a condition's title and is followed by the words of
// conditionOperator(), so the two must read as one phrase.
QString conditionField(core::SmartCondition::Field field)
{
    using F = core::SmartCondition::Field;
    switch (field) {
    case F::text:
        return tr("Any text");
    case F::merchant:
        return tr("Merchant");
    case F::notes:
        return tr("Notes");
    case F::receiptNumber:
        return tr("Receipt number");
    case F::category:
        return tr("Category");
    case F::book:
        return tr("Book");
    case F::tag:
        return tr("Tag");
    case F::documentType:
        return tr("Type");
    case F::card:
        return tr("Card");
    case F::paidWith:
        return tr("Paid with");
    case F::returnState:
        return tr("Return");
    case F::reimbursement:
        return tr("Reimbursement");
    case F::business:
        return tr("Business expense");
    case F::needsReview:
        return tr("Needs review");
    case F::hasAttachment:
        return tr("Has an attachment");
    case F::hasWarranty:
        return tr("Has a warranty");
    case F::total:
        return tr("Total");
    case F::tax:
        return tr("Tax");
    case F::date:
        return tr("Date");
    case F::added:
        return tr("Date added");
    case F::payBy:
        return tr("Pay by");
    case F::toPay:
        return tr("To pay");
    case F::custom:
        return tr("Custom field");
    }
    return {};
}

QString conditionOperator(core::SmartCondition::Operator op)
{
    using O = core::SmartCondition::Operator;
    switch (op) {
    case O::contains:
        return tr("contains");
    case O::doesNotContain:
        return tr("does not contain");
    case O::is:
        return tr("is");
    case O::isNot:
        return tr("is not");
    case O::isEmpty:
        return tr("is empty");
    case O::isNotEmpty:
        return tr("is not empty");
    case O::greaterThan:
        return tr("is greater than");
    case O::lessThan:
        return tr("is less than");
    case O::inRange:
        return tr("is in the range");
    case O::before:
        return tr("is before");
    case O::after:
        return tr("is after");
    case O::inLast:
        return tr("is in the last");
    // The yes-or-no operators complete a field's name, as in "Needs review is yes".
    case O::isTrue:
        return tr("is yes");
    case O::isFalse:
        return tr("is no");
    }
    return {};
}

} // namespace qb::ui::TokenTitles
