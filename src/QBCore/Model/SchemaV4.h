#pragma once

#include "Platform/ObjectStore/Schema.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <vector>

#include <optional>

// Schema version 4 of the library store: the sixteen entities a library holds
// today, in their fixed order, and the stored form of list attributes. The
// schema is built once on first use (thread-safe) and is immutable; any thread
// may read it.
namespace qb::core::SchemaV4 {

// The entities Book, Receipt, ReceiptAttachment, AttachmentBlob,
// ReceiptCategory, Merchant, ReceiptTag, DocumentType, CustomField,
// CustomFieldValue, Folder, MigrationState, LibrarySettings, SavedSearch,
// ReadingRule and PaymentCard, in this order, as version "4.0.0".
const objectstore::Schema& schema();

// 4.0.0, made once.
QVersionNumber versionIdentifier();
// The entities in order; a new list on each call.
std::vector<const objectstore::EntityDescription*> models();

// Ordered lists of strings kept in one attribute (a merchant's other names, a
// document type's field keys, a custom field's choices, a card's last fours).
// The store has no list type, so such a field is a required binary attribute
// holding the list as a compact JSON array of strings, "[]" when empty. The
// list reads back exactly as written, order and duplicates included; absent
// or undecodable data reads as the empty list (and stays stored until the
// field is written). Predicates cannot look inside such a field.
QByteArray encodeStringList(const QStringList& values);
QStringList decodeStringList(const std::optional<QByteArray>& stored);

} // namespace qb::core::SchemaV4
