/*
 * Turns each stored receipt state into its translated label with one switch per enum. States that
 * mean "nothing set" break out to the return after the switch, which also catches a value outside
 * the enumerators. The switches have no default, so a compiler that warns about unhandled
 * enumerators can point out a new one.
 */
#include "StateTitles.h"

#include <QCoreApplication>

namespace qb::ui::StateTitles {

namespace {

QString tr(const char* text)
{
    // The context is part of the lookup key; if it differs from the translation files, the English
    // text is shown.
    return QCoreApplication::translate("qb::ui::StateTitles", text);
}

} // namespace

QString paymentMethod(core::PaymentMethod method)
{
    using core::PaymentMethod;
    switch (method) {
    case PaymentMethod::cash:
        return tr("Cash");
    case PaymentMethod::card:
        return tr("Card");
    case PaymentMethod::bankTransfer:
        return tr("Bank Transfer");
    case PaymentMethod::other:
        return tr("Other");
    case PaymentMethod::unknown:
        break;
    }
    return tr("Not set");
}

QString returnState(core::ReturnState state)
{
    using core::ReturnState;
    switch (state) {
    case ReturnState::none:
        break;
    case ReturnState::deciding:
        return tr("Deciding");
    case ReturnState::toReturn:
        return tr("To Return");
    case ReturnState::returned:
        return tr("Awaiting Refund");
    case ReturnState::refunded:
        return tr("Refunded");
    }
    return tr("Not Returning");
}

QString reimbursement(core::Reimbursement state)
{
    using core::Reimbursement;
    switch (state) {
    case Reimbursement::none:
        break;
    case Reimbursement::pending:
        return tr("To Be Reimbursed");
    case Reimbursement::reimbursed:
        return tr("Reimbursed");
    }
    return tr("Not Reimbursable");
}

} // namespace qb::ui::StateTitles
