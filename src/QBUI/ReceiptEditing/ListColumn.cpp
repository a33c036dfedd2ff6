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
    ListColumn column(Kind::custom);
    column.field_ = fieldID;
    return column;
}

QString ListColumn::builtInTitle(Kind kind)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("ReceiptList", text); };
    switch (kind) {
    case Kind::merchant:
        return tr("Merchant");
    case Kind::category:
        return tr("Category");
    case Kind::book:
        return tr("Book");
    case Kind::paidWith:
        return tr("Paid With");
    case Kind::tax:
        return tr("Tax");
    case Kind::notes:
        return tr("Notes");
    case Kind::tags:
        return tr("Tags");
    case Kind::documentType:
        return tr("Type");
    case Kind::total:
        return tr("Total");
    case Kind::date:
        return tr("Date");
    case Kind::payBy:
        return tr("Pay By");
    case Kind::warrantyUntil:
        return tr("Warranty Until");
    case Kind::returnBy:
        return tr("Return By");
    case Kind::custom:
    case Kind::other:
        break;
    }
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
    for (const Kind kind : builtInKinds) {
        if (builtInTitle(kind) == title)
            return named.isEmpty() ? ListColumn(kind) : ListColumn(Kind::other);
    }
    return named.size() == 1 ? custom(named.first()) : ListColumn(Kind::other);
}

std::optional<Date> ListColumn::parseDate(const QString& text, const Locale& locale, Date reference)
{
    return DayText::read(text, locale, reference);
}

} // namespace qb::ui
