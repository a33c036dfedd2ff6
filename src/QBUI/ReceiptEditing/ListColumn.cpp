/*
 * Translates between header titles and the receipt fields behind them, and reads the dates typed
 * into such columns. forTitle() compares a title with what builtInTitle() returns for the entries
 * of builtInKinds, then weighs the result against the names of the custom fields. Both directions
 * so share one set of translated strings. Titles are translated anew at every call, so a lookup
 * follows the language in force at that moment.
 */
#include "ListColumn.h"

#include "QBUI/Shared/DayText.h"

#include "QBCore/Model/CustomField.h"

#include <QCoreApplication>

#include <array>

namespace qb::ui {

using foundation::Date;
using foundation::Locale;

namespace {

// The built-in kinds in the order their titles are compared.
constexpr std::array builtInKinds{
    ListColumn::Kind::merchant, ListColumn::Kind::category,     ListColumn::Kind::book,
    ListColumn::Kind::paidWith, ListColumn::Kind::tax,          ListColumn::Kind::notes,
    ListColumn::Kind::tags,     ListColumn::Kind::documentType, ListColumn::Kind::total,
    ListColumn::Kind::date,     ListColumn::Kind::payBy,        ListColumn::Kind::warrantyUntil,
    ListColumn::Kind::returnBy,
};

} // namespace

ListColumn ListColumn::custom(const QUuid& fieldID)
{
    // All custom columns share one kind, so the id is what keeps two of them unequal in
    // operator==.
    ListColumn column(Kind::custom);
    column.field_ = fieldID;
    return column;
}

QString ListColumn::builtInTitle(Kind kind)
{
    // The context of the list's own column titles: cells are told apart by these very titles.
    switch (kind) {
    case Kind::merchant:
        return QCoreApplication::translate("ReceiptList", "Merchant");
    case Kind::category:
        return QCoreApplication::translate("ReceiptList", "Category");
    case Kind::book:
        return QCoreApplication::translate("ReceiptList", "Book");
    case Kind::paidWith:
        return QCoreApplication::translate("ReceiptList", "Paid With");
    case Kind::tax:
        return QCoreApplication::translate("ReceiptList", "Tax");
    case Kind::notes:
        return QCoreApplication::translate("ReceiptList", "Notes");
    case Kind::tags:
        return QCoreApplication::translate("ReceiptList", "Tags");
    case Kind::documentType:
        return QCoreApplication::translate("ReceiptList", "Type");
    case Kind::total:
        return QCoreApplication::translate("ReceiptList", "Total");
    case Kind::date:
        return QCoreApplication::translate("ReceiptList", "Date");
    case Kind::payBy:
        return QCoreApplication::translate("ReceiptList", "Pay By");
    case Kind::warrantyUntil:
        return QCoreApplication::translate("ReceiptList", "Warranty Until");
    case Kind::returnBy:
        return QCoreApplication::translate("ReceiptList", "Return By");
    case Kind::custom:
    case Kind::other:
        break;
    }
    // Both kinds without a title are left out of builtInKinds, so forTitle() never compares a
    // header with this empty text.
    return {};
}

ListColumn ListColumn::forTitle(const QString& title,
                                const QList<std::shared_ptr<core::CustomField>>& customFields)
{
    QList<QUuid> named;
    for (const auto& field : customFields) {
        if (field->name() == title)
            named.append(field->id());
    }
    // A custom field named like a built-in column makes the title ambiguous: with a field called
    // "Notes", the title "Notes" gives `other`, not either of the two. A kind absent from
    // builtInKinds is not recognised here, even if builtInTitle() has a title for it.
    for (const Kind kind : builtInKinds) {
        if (builtInTitle(kind) == title)
            return named.isEmpty() ? ListColumn(kind) : ListColumn(Kind::other);
    }
    // Two custom fields with the same name are as useless as none, since the title cannot say
    // which one is meant.
    return named.size() == 1 ? custom(named.first()) : ListColumn(Kind::other);
}

std::optional<Date> ListColumn::parseDate(const QString& text, const Locale& locale, Date reference)
{
    return DayText::read(text, locale, reference);
}

} // namespace qb::ui
