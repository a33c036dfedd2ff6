/*
 * Ties card numbers found in text to the cards of a library. Each lookup and assignment first
 * reduces its text with lastFour(), so they agree on what counts as a number. Callers get the list
 * from allCards() and hand it on; its order matters, since the first card holding a number wins.
 */
#include "PaymentCards.h"
#include "QBCore/Model/SortOrders.h"

#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <algorithm>
#include <limits>

namespace qb::core::PaymentCards {

// Gathers the digits across any separators and then keeps the end: "12-34 5" gives "12345" and so
// "2345", while "x123" gives nothing.
std::optional<QString> lastFour(const std::optional<QString>& text)
{
    QString digits;
    if (text) {
        for (const QChar c : *text) {
            // Exactly the ASCII digits: other scripts' and full-width digits
            // are no card numbers.
            if (c >= u'0' && c <= u'9')
                digits.append(c);
        }
    }
    if (digits.size() < 4)
        return std::nullopt;
    return digits.right(4);
}

objectstore::StoreResult<QList<std::shared_ptr<PaymentCard>>> allCards(objectstore::ModelContext& context)
{
    using objectstore::FetchDescriptor;
    using objectstore::SortDescriptor;
    return context.fetch<PaymentCard>(
        FetchDescriptor::of<PaymentCard>(std::nullopt, {SortDescriptor{QStringLiteral("sortOrder"), true},
                                                        SortDescriptor{QStringLiteral("createdAt"), true}}));
}

QHash<QString, QString> namesByDigits(const QList<std::shared_ptr<PaymentCard>>& cards)
{
    QHash<QString, QString> names;
    for (const std::shared_ptr<PaymentCard>& each : cards) {
        const QString name = each->name();
        for (const QString& digits : each->lastFours()) {
            // insert() would replace an earlier entry, so this check is what lets the first card
            // keep a number that two cards hold.
            if (!names.contains(digits))
                names.insert(digits, name);
        }
    }
    return names;
}

std::optional<QString> cardName(const std::optional<QString>& text, const QHash<QString, QString>& names)
{
    const std::optional<QString> digits = lastFour(text);
    if (!digits)
        return std::nullopt;
    const auto found = names.constFind(*digits);
    if (found == names.constEnd())
        return std::nullopt;
    return *found;
}

// Takes the first holder, as namesByDigits() does, so for the same list this card and the name
// from cardName() belong together.
std::shared_ptr<PaymentCard> card(const std::optional<QString>& text,
                                  const QList<std::shared_ptr<PaymentCard>>& cards)
{
    const std::optional<QString> digits = lastFour(text);
    if (!digits)
        return nullptr;
    for (const std::shared_ptr<PaymentCard>& each : cards) {
        if (each->lastFours().contains(*digits))
            return each;
    }
    return nullptr;
}

bool assignDigits(const std::optional<QString>& text, const std::shared_ptr<PaymentCard>& receiving,
                  const QList<std::shared_ptr<PaymentCard>>& cards)
{
    Q_ASSERT(receiving);
    // Settled before any card is touched, so a text without four digits changes nothing.
    const std::optional<QString> digits = lastFour(text);
    if (!digits)
        return false;
    for (const std::shared_ptr<PaymentCard>& other : cards) {
        // Skipping the receiving card leaves a number it already holds in its place; taking it out
        // and adding it again would move it to the end.
        if (other == receiving)
            continue;
        QStringList kept = other->lastFours();
        // Written only when something goes, so untouched cards stay unchanged.
        if (kept.removeAll(*digits) > 0)
            other->setLastFours(kept);
    }
    QStringList own = receiving->lastFours();
    if (!own.contains(*digits)) {
        own.append(*digits);
        receiving->setLastFours(own);
    }
    return true;
}

objectstore::StoreResult<std::shared_ptr<PaymentCard>>
createCard(const QString& name, const std::optional<QString>& digits, objectstore::ModelContext& context)
{
    // Fetched before the new card is made, so the list holds only the others: the next sort order
    // is worked out from them, and assignDigits() takes the number away from them.
    auto existing = allCards(context);
    if (!existing)
        return existing.error();

    std::shared_ptr<PaymentCard> created = PaymentCard::make(foundation::text::trimmedWhiteSpace(name), {});
    created->setSortOrder(SortOrders::next(*existing));
    context.insert(created);
    // The result is not looked at: when the text has fewer than four digits, the card is still
    // created, just without a number.
    if (digits)
        assignDigits(digits, created, *existing);
    return created;
}

} // namespace qb::core::PaymentCards
