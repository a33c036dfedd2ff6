/*
 * Derives the entity lists of store versions 1 to 3 from today's descriptions and joins them with
 * version 4 into one migration plan. Entities that an older version declares separately are copies
 * of today's description, filtered by field name; the other entries point at today's description
 * itself. Version 2 extends version 1's list, while version 3 starts from version 4's and swaps
 * one entry. A field added to a current entity therefore shows up in these older layouts too,
 * unless it is filtered out here.
 */
#include "SchemaVersions.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/MigrationState.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReadingRule.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/DynamicModel.h"

#include <deque>

namespace qb::core {

using objectstore::EntityDescription;
using objectstore::PropertyDescription;
using objectstore::Schema;

namespace {

// An earlier declaration of an entity: today's fields in today's order, less
// those that later versions added. Descriptions live as long as the process.
const EntityDescription* earlier(const EntityDescription& current, const QStringList& addedLater)
{
    // A deque keeps its elements in place when it grows at the end, so pointers handed out earlier
    // stay valid; a vector could move them. Nothing here locks it: the calls all come from the
    // one-time initialisation in Version1::get().
    static std::deque<EntityDescription> storage;
    std::vector<PropertyDescription> properties;
    // Names are matched exactly, and one that matches no property is passed over silently, so a
    // misspelt entry leaves the later field in the old layout.
    for (const PropertyDescription& p : current.properties()) {
        if (!addedLater.contains(p.name))
            properties.push_back(p);
    }
    // The factory needs the description it belongs to, which exists only
    // once it is made; it finds it through this slot.
    static std::deque<const EntityDescription*> self;
    // The slot holds null until the description is stored in it below, so the factory must not run
    // before then.
    const EntityDescription** slot = &self.emplace_back(nullptr);
    const EntityDescription& made = storage.emplace_back(current.name(), std::move(properties), [slot] {
        return objectstore::DynamicModel::makeForRecord(**slot);
    });
    *slot = &made;
    return &made;
}

QStringList receiptFieldsOfVersion3()
{
    // These are the names to leave out of today's receipt, not the fields it had.
    return {QStringLiteral("returnStateRaw"), QStringLiteral("returnBy"),     QStringLiteral("returnedAt"),
            QStringLiteral("refundedAt"),     QStringLiteral("refundOf"),     QStringLiteral("refunds"),
            QStringLiteral("documentType"),   QStringLiteral("customValues"), QStringLiteral("folders"),
            QStringLiteral("payBy"),          QStringLiteral("paidAt")};
}

// The version-1 declarations, listed by versions 1 and 2 (and the reading
// rule by 3 as well).
struct Version1 {
    const EntityDescription* book;
    const EntityDescription* receipt;
    const EntityDescription* attachment;
    const EntityDescription* blob;
    const EntityDescription* category;
    const EntityDescription* merchant;
    const EntityDescription* tag;
    const EntityDescription* readingRule;

    static const Version1& get()
    {
        // The initialisers are matched to the members by position, and as these share one pointer
        // type, the compiler would not notice two swapped entries. An empty list still makes a
        // separate description, with DynamicModel objects.
        static const Version1 declarations{
            earlier(Book::schemaMetadata(), {QStringLiteral("defaultForTypes")}),
            earlier(Receipt::schemaMetadata(), receiptFieldsOfVersion3()),
            earlier(ReceiptAttachment::schemaMetadata(), {}),
            earlier(AttachmentBlob::schemaMetadata(), {}),
            earlier(ReceiptCategory::schemaMetadata(), {QStringLiteral("defaultForTypes")}),
            earlier(Merchant::schemaMetadata(), {}),
            earlier(ReceiptTag::schemaMetadata(), {}),
            earlier(ReadingRule::schemaMetadata(), {QStringLiteral("targetRaw")}),
        };
        return declarations;
    }
};

} // namespace

namespace SchemaV1 {

QVersionNumber versionIdentifier()
{
    static const QVersionNumber version(1, 0, 0);
    return version;
}

std::vector<const EntityDescription*> models()
{
    const Version1& v1 = Version1::get();
    return {v1.book,
            v1.receipt,
            v1.attachment,
            v1.blob,
            v1.category,
            v1.merchant,
            v1.tag,
            &MigrationState::schemaMetadata(),
            &LibrarySettings::schemaMetadata(),
            &SavedSearch::schemaMetadata(),
            v1.readingRule};
}

const Schema& schema()
{
    static const Schema schema(versionIdentifier().toString(), models());
    return schema;
}

} // namespace SchemaV1

namespace SchemaV2 {

QVersionNumber versionIdentifier()
{
    static const QVersionNumber version(2, 0, 0);
    return version;
}

std::vector<const EntityDescription*> models()
{
    // PaymentCard lands in twelfth place here but is sixteenth in version 4, so an entity's
    // position does not carry over between versions.
    std::vector<const EntityDescription*> list = SchemaV1::models();
    list.push_back(&PaymentCard::schemaMetadata());
    return list;
}

const Schema& schema()
{
    static const Schema schema(versionIdentifier().toString(), models());
    return schema;
}

} // namespace SchemaV2

namespace SchemaV3 {

QVersionNumber versionIdentifier()
{
    static const QVersionNumber version(3, 0, 0);
    return version;
}

std::vector<const EntityDescription*> models()
{
    // Version 4's list with the version-1 reading rule in fifteenth place.
    std::vector<const EntityDescription*> list = SchemaV4::models();
    // Index 14 must stay the reading rule in SchemaV4::models(); an entity inserted before it
    // there would be overwritten here, leaving two reading rules.
    list[14] = Version1::get().readingRule;
    return list;
}

const Schema& schema()
{
    static const Schema schema(versionIdentifier().toString(), models());
    return schema;
}

} // namespace SchemaV3

namespace QuillbinMigrationPlan {

std::vector<const Schema*> schemas()
{
    // Oldest first; the pointers refer to function-local statics, so they stay valid after the
    // call.
    return {&SchemaV1::schema(), &SchemaV2::schema(), &SchemaV3::schema(), &SchemaV4::schema()};
}

std::vector<objectstore::MigrationPlan::Stage> stages()
{
    return plan().stages();
}

const objectstore::MigrationPlan& plan()
{
    static const objectstore::MigrationPlan plan{schemas()};
    return plan;
}

} // namespace QuillbinMigrationPlan

} // namespace qb::core
