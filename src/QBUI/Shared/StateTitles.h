#pragma once

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"

#include <QString>

// The words shown for a receipt's stored states, in the current language.
// They are not the raw values: a return state `returned` reads "Awaiting
// Refund". GUI thread (translations).
namespace qb::ui::StateTitles {

QString paymentMethod(core::PaymentMethod method);
QString returnState(core::ReturnState state);
QString reimbursement(core::Reimbursement state);

} // namespace qb::ui::StateTitles
