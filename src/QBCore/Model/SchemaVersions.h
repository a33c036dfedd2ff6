#pragma once

#include "Platform/ObjectStore/MigrationPlan.h"
#include "Platform/ObjectStore/Schema.h"

#include <QVersionNumber>

#include <vector>

// The earlier layouts of a library store and the plan that brings a store of
// any of them to the current one (SchemaV4). Stores of versions 1 to 3 were
// written by earlier releases of this program.
//
//   1.0.0  eleven entities: Book, Receipt, ReceiptAttachment, AttachmentBlob,
//          ReceiptCategory, Merchant, ReceiptTag, MigrationState,
//          LibrarySettings, SavedSearch, ReadingRule
//   2.0.0  adds PaymentCard
//   3.0.0  adds DocumentType, CustomField, CustomFieldValue and Folder; the
//          receipt gains its return, refund, document type, custom value,
//          folder and payment fields, books and categories `defaultForTypes`
//   4.0.0  the reading rule gains `targetRaw`
//
// The entities an earlier version declares differently from today are
// described here by their stored fields alone (their objects are
// DynamicModel): nothing but migrations and their tests reads them. Each
// schema is built once (thread-safe) and immutable; any thread may read it.
namespace qb::core {

namespace SchemaV1 {
QVersionNumber versionIdentifier();
const objectstore::Schema& schema();
// Its entities in order; a new list on each call.
std::vector<const objectstore::EntityDescription*> models();
} // namespace SchemaV1

namespace SchemaV2 {
QVersionNumber versionIdentifier();
const objectstore::Schema& schema();
std::vector<const objectstore::EntityDescription*> models();
} // namespace SchemaV2

namespace SchemaV3 {
QVersionNumber versionIdentifier();
const objectstore::Schema& schema();
std::vector<const objectstore::EntityDescription*> models();
} // namespace SchemaV3

// SchemaV1 to SchemaV4 in order, with three lightweight stages between them.
namespace QuillbinMigrationPlan {
const objectstore::MigrationPlan& plan();
std::vector<const objectstore::Schema*> schemas();
// 1.0.0 to 2.0.0, 2.0.0 to 3.0.0, 3.0.0 to 4.0.0; each lightweight.
std::vector<objectstore::MigrationPlan::Stage> stages();
} // namespace QuillbinMigrationPlan

} // namespace qb::core
