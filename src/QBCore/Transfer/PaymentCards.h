#pragma once

#include "QBCore/Model/PaymentCard.h"

#include "Platform/ObjectStore/SqliteDatabase.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

// The rules every caller shares for payment cards: which four digits a text
// stands for, the cards in list order, the card (or card name) for a text,
// giving a number to exactly one card, and creating a card at the end of the
// list. Callers fetch the list once with allCards() and pass it to the others.
//
// lastFour() is pure and may run anywhere. The others read or change cards and
// run on the thread of the cards' context. Nothing here saves.
namespace qb::core::PaymentCards {

// The last four ASCII digits (0-9) of `text`, in order, as a string; nothing
// when the text (absent counts as "") has fewer than four. Every other
// character, including digits of other scripts and full-width digits, is
// dropped.
std::optional<QString> lastFour(const std::optional<QString>& text);

// Every card, sorted by ascending `sortOrder`, then ascending `createdAt`.
// A failed fetch is returned as is.
objectstore::StoreResult<QList<std::shared_ptr<PaymentCard>>> allCards(objectstore::ModelContext& context);

// Each four-digit string of the cards' `lastFours` mapped to the name of the
// first card in `cards` that holds it.
QHash<QString, QString> namesByDigits(const QList<std::shared_ptr<PaymentCard>>& cards);

// The name `names` (from namesByDigits) gives lastFour(text); nothing when the
// text has no four digits or no card holds them.
std::optional<QString> cardName(const std::optional<QString>& text, const QHash<QString, QString>& names);

// The first card of `cards` whose `lastFours` holds lastFour(text); nullptr
// when the text has no four digits or no card holds them.
std::shared_ptr<PaymentCard> card(const std::optional<QString>& text,
                                  const QList<std::shared_ptr<PaymentCard>>& cards);

// Gives lastFour(text) to `receiving`: every other card of `cards` (other by
// object, not by `id`) loses every entry equal to it, keeping its other
// entries in order, and `receiving` gains it at the end unless it holds it
// already. False, changing nothing, when the text has no four digits; true
// otherwise, also when nothing had to change.
// Requires: `receiving` is not null.
bool assignDigits(const std::optional<QString>& text, const std::shared_ptr<PaymentCard>& receiving,
                  const QList<std::shared_ptr<PaymentCard>>& cards);

// Creates a card named `name` trimmed of white space at both ends (an empty
// name is accepted), with `sortOrder` one above the largest existing one (0
// for the first card; stays at the largest value when that is already the
// maximum), inserts it into `context` and, when `digits` is given, assigns its
// four digits to it. A failed fetch of the existing cards is returned before
// anything is created.
objectstore::StoreResult<std::shared_ptr<PaymentCard>>
createCard(const QString& name, const std::optional<QString>& digits, objectstore::ModelContext& context);

} // namespace qb::core::PaymentCards
