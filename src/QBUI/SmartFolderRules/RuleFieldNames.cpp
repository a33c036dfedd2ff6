/*
 * Works out the texts that tell the entries of a rule's field picker apart, and the list of its
 * built-in entries. A built-in field is first mapped to an inspector field, whose key finds its
 * own names in the maps given to the naming step. A custom field goes through the same naming step
 * and may get a suffix as well. Nothing is kept between calls, so a result depends on the
 * arguments alone.
 */
#include "RuleFieldNames.h"

namespace qb::ui::RuleFieldNames {

using F = core::SmartCondition::Field;

QList<F> pickerFields()
{
    return {F::text,        F::merchant,      F::notes,        F::receiptNumber, F::category,
            F::book,        F::tag,           F::documentType, F::card,          F::paidWith,
            F::returnState, F::reimbursement, F::business,     F::needsReview,   F::hasAttachment,
            F::hasWarranty, F::toPay,         F::total,        F::tax,           F::date,
            F::added,       F::payBy};
}

std::optional<ReceiptField> inspectorKey(F field)
{
    switch (field) {
    case F::merchant:
        return ReceiptField::merchant;
    case F::notes:
        return ReceiptField::notes;
    case F::receiptNumber:
        return ReceiptField::receiptNumber;
    case F::category:
        return ReceiptField::category;
    case F::book:
        return ReceiptField::book;
    case F::tag:
        return ReceiptField::tags;
    case F::documentType:
        return ReceiptField::documentType;
    case F::paidWith:
        return ReceiptField::paidWith;
    case F::returnState:
        return ReceiptField::returns;
    case F::reimbursement:
        return ReceiptField::reimbursement;
    case F::business:
        return ReceiptField::business;
    case F::total:
        return ReceiptField::total;
    case F::tax:
        return ReceiptField::tax;
    case F::date:
        return ReceiptField::date;
    case F::payBy:
        return ReceiptField::payBy;
    default:
        return std::nullopt;
    }
}

QString displayName(const QString& title, const QString& key, const QList<QHash<QString, QString>>& maps)
{
    QStringList alternatives;
    for (const auto& map : maps) {
        const auto own = map.constFind(key);
        // A name equal to the title or already collected adds nothing, so two maps that both say
        // "Sum" for "Total" yield one alternative.
        if (own != map.cend() && *own != title && !alternatives.contains(*own))
            alternatives.append(*own);
    }
    if (alternatives.isEmpty())
        return title;
    if (alternatives.size() == 1) {
        bool everywhere = true;
        // value() reads a missing key as an empty string, so contains() tells it from a stored
        // empty name. For the title "Total", "Sum" in all three of three maps gives "Sum", but in
        // only two of them "Total (Sum)".
        for (const auto& map : maps)
            everywhere = everywhere && map.value(key) == alternatives.first() && map.contains(key);
        if (everywhere)
            return alternatives.first();
    }
    return title + QStringLiteral(" (") + alternatives.join(QStringLiteral(", ")) + QStringLiteral(")");
}

std::optional<QString> suffix(qsizetype position, const QList<Field>& fields)
{
    if (position < 0 || position >= fields.size())
        return std::nullopt;
    const Field& field = fields.at(position);
    QList<qsizetype> group;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields.at(i).key == field.key)
            group.append(i);
    }
    if (group.size() < 2)
        return std::nullopt;
    // Types or choices tell a field apart only when no other field of the group has the same list
    // in the same order.
    const auto unique = [&](auto member) {
        for (qsizetype other : group) {
            if (other != position && member(fields.at(other)) == member(field))
                return false;
        }
        return true;
    };
    if (!field.types.isEmpty() && unique([](const Field& f) { return f.types; }))
        return field.types.join(QStringLiteral(", "));
    if (!field.choices.isEmpty() && unique([](const Field& f) { return f.choices; })) {
        QString text = field.choices.mid(0, 3).join(QStringLiteral(", "));
        if (field.choices.size() >= 4)
            text += QStringLiteral(", ") + QChar(0x2026);
        return text;
    }
    // Counts from one within the group: in the group {1, 4} the field at position 4 gets "2".
    return QString::number(group.indexOf(position) + 1);
}

} // namespace qb::ui::RuleFieldNames
