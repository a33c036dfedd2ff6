#pragma once

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Reimbursement.h"
#include "QBCore/Model/ReturnState.h"
#include "QBCore/Vocabulary/CustomValueChange.h"
#include "QBCore/Vocabulary/NotesChange.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace qb::core {

// How to change some fields of many receipts at once
// (LibraryActions::applyBulkChange). Every field is independent: one left
// unset (absent, or an empty set or map) leaves that part of every receipt
// as it is, so a change can file receipts into a category and tag them
// without touching anything else. A caller starts from the empty change,
// BulkChange{}, and sets what it wants.
//
// The two three-state fields, `categoryID` and `documentTypeID`, are an
// optional of an optional UUID: absent means unset, present around an absent
// id means clear, both present means set.
//
// A plain value, copyable on purpose. Equality compares every field, sets
// and the map without regard to order and amounts by value. Safe to use
// from any thread.
struct BulkChange {
    // Clear: every receipt loses its category; an id: every receipt gets
    // that category (or loses its own when no category has the id).
    std::optional<std::optional<QUuid>> categoryID;
    // The book of every receipt; a book cannot be cleared this way.
    std::optional<QUuid> bookID;
    std::optional<PaymentMethod> paymentMethod;
    // The business flag. Unset, a new category sets the flag from its tax
    // line.
    std::optional<bool> isBusiness;
    std::optional<Reimbursement> reimbursement;
    // Tags to add to, and to take off, every receipt; an id in both sets
    // ends up on the receipts.
    QSet<QUuid> addTagIDs;
    QSet<QUuid> removeTagIDs;
    // As `categoryID`, for the document type.
    std::optional<std::optional<QUuid>> documentTypeID;
    std::optional<ReturnState> returnState;
    // Plain folders to put every receipt in.
    QSet<QUuid> addFolderIDs;
    // For each custom field's id, its new value on every receipt.
    QHash<QUuid, CustomValueChange> customValues;
    // The merchant name, and the merchant it links to; a blank name changes
    // nothing.
    std::optional<QString> merchantName;
    std::optional<NotesChange> notes;
    // The purchase date; it cannot be cleared this way.
    std::optional<foundation::Date> purchaseDate;
    // The total, exactly as given; it cannot be cleared this way.
    std::optional<foundation::Decimal> total;
    // Folders to take every receipt out of; applied after `addFolderIDs`, so
    // an id in both sets ends up without the receipts.
    QSet<QUuid> removeFolderIDs;
    // The paying card's digits as given (also an empty text); makes the
    // payment method card, whatever `paymentMethod` says.
    std::optional<QString> cardLastFour;

    // True when the change equals the empty change: applying it changes
    // nothing.
    bool isEmpty() const { return *this == BulkChange{}; }

    friend bool operator==(const BulkChange&, const BulkChange&) = default;
};

} // namespace qb::core
