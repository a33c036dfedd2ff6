/*
 * Renders the entity descriptions of schema versions 1 to 4 as text, one line per field, and
 * compares that with expected text held in constants. describe() produces the actual side through
 * typeText, defaultText and valueText, and lines() gives the expected side the same shape, so a
 * plain string comparison is enough. Versions share the constants of entities that did not change
 * between them, so editing one of those affects several tests at once. expectLayout settles the
 * entity names and their order first, because it then walks both lists by one index. A separate
 * test tries an extra order index on the current schema.
 */
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Model/SchemaVersions.h"

#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace qb::core {
namespace {

using objectstore::AttributeType;
using objectstore::AttributeValue;
using objectstore::DefaultValue;
using objectstore::DeleteRule;
using objectstore::EntityDescription;
using objectstore::OrderIndex;
using objectstore::PropertyDescription;
using objectstore::Schema;

// Every schema version's stored layout, pinned as text. Stores written by
// earlier releases are read through these descriptions, so any difference
// here is a change of file format, not a refactoring.

std::string typeText(AttributeType type)
{
    // There is no default case, so a value outside these enumerators falls through to the marker
    // at the end. No pinned layout contains that marker, so such a field makes its comparison
    // fail.
    switch (type) {
    case AttributeType::uuid:
        return "uuid";
    case AttributeType::string:
        return "string";
    case AttributeType::boolean:
        return "boolean";
    case AttributeType::integer64:
        return "integer64";
    case AttributeType::double_:
        return "double";
    case AttributeType::decimal:
        return "decimal";
    case AttributeType::date:
        return "date";
    case AttributeType::binary:
        return "binary";
    }
    return "<unknown type>";
}

// The value with the alternative it is held as, so that a default of the
// right text but the wrong type shows.
std::string valueText(const AttributeValue& value)
{
    // The lambda's explicit return type is needed because std::visit wants one result type for
    // every alternative. Without it the branches that return only a literal would yield const
    // char* and the others std::string.
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            // V is the alternative without const and reference; comparing decltype(v) directly
            // would match no branch. The matches are exact, so a bool is not taken for a qint64.
            // The final else takes whatever remains and calls toStdString() on it, which is how a
            // byte array holding [] becomes binary:[]. Doubles are printed with 17 significant
            // digits, enough to tell any two different values apart.
            if constexpr (std::is_same_v<V, std::monostate>)
                return "<nothing>";
            else if constexpr (std::is_same_v<V, QUuid>)
                return "uuid:" + v.toString(QUuid::WithoutBraces).toStdString();
            else if constexpr (std::is_same_v<V, QString>)
                return "string:\"" + v.toStdString() + "\"";
            else if constexpr (std::is_same_v<V, bool>)
                return v ? "boolean:true" : "boolean:false";
            else if constexpr (std::is_same_v<V, qint64>)
                return "integer64:" + std::to_string(v);
            else if constexpr (std::is_same_v<V, double>)
                return "double:" + QString::number(v, 'g', 17).toStdString();
            else if constexpr (std::is_same_v<V, objectstore::Decimal>)
                return "decimal:" + v.toString().toStdString();
            else if constexpr (std::is_same_v<V, objectstore::Date>)
                return "date:" + QString::number(v.timeIntervalSinceReferenceDate(), 'g', 17).toStdString();
            else
                return "binary:" + v.toStdString();
        },
        value);
}

// An explicit value is shown by valueText alone, with no kind in front, so a default of integer 0
// reads integer64:0. The other kinds show their own name, followed by any value that is held
// alongside it.
std::string defaultText(const DefaultValue& value)
{
    // Stays empty if the kind matches none of the cases, which leaves nothing after "default=" and
    // so matches no pinned line.
    std::string kind;
    switch (value.kind) {
    case DefaultValue::Kind::absent:
        kind = "absent";
        break;
    case DefaultValue::Kind::newUUID:
        kind = "newUUID";
        break;
    case DefaultValue::Kind::now:
        kind = "now";
        break;
    case DefaultValue::Kind::value:
        // Returns here rather than breaking, because for this kind a held value is expected and
        // must not reach the leftover check below.
        return valueText(value.value);
    }
    // The other three kinds should hold no value. One that does turns "now" into something like
    // "now <with integer64:0>", which no pinned line contains.
    if (!objectstore::isAbsent(value.value))
        kind += " <with " + valueText(value.value) + ">";
    return kind;
}

// One line per stored field, every member of its description spelled out:
//   name type required|optional default=absent|newUUID|now|alternative:value [external] [lazy]
//   name toOne|toMany Destination.inverse nullify|cascade [declaresDetails]
// Members that belong to the other kind of field must keep their neutral
// values; the line says so when one does not.
std::string describe(const EntityDescription& entity)
{
    // A default-constructed description supplies the neutral values, so the checks below follow
    // the type's own defaults instead of repeating them here.
    const PropertyDescription neutral;
    std::string out;
    // Lines come out in the order of properties(), so moving a field within an entity fails the
    // comparison just as changing it does.
    for (const PropertyDescription& p : entity.properties()) {
        std::string line = p.name.toStdString();
        if (p.isAttribute()) {
            // For example, an optional integer64 attribute named year with no default gives "year
            // integer64 optional default=absent".
            line += " " + typeText(p.type) + (p.optional ? " optional" : " required");
            line += " default=" + defaultText(p.defaultValue);
            // External is written before lazy, and the pinned lines must keep that order, as in
            // "thumbnail binary optional default=absent external lazy".
            if (p.externalStorage)
                line += " external";
            if (p.loadsLazily)
                line += " lazy";
            // An attribute has no destination, inverse or details flag, and its delete rule stays
            // at the default. The marker names no particular member, so a failure showing it means
            // looking at all four.
            if (!p.destination.isEmpty() || !p.inverse.isEmpty() || p.deleteRule != neutral.deleteRule ||
                p.declaresDetails)
                line += " <relationship members set>";
        } else {
            // Only two outcomes are told apart here and for the delete rule: whatever is not toOne
            // prints as toMany, and whatever is not cascade prints as nullify. A further
            // enumerator in either would need its own text to be visible in the layouts.
            line += p.kind == PropertyDescription::Kind::toOne ? " toOne " : " toMany ";
            // The inverse is joined to the destination with a dot, so a link named book to Book
            // with inverse receipts reads "book toOne Book.receipts nullify". An empty inverse
            // would leave a bare trailing dot.
            line += p.destination.toStdString() + "." + p.inverse.toStdString();
            line += p.deleteRule == DeleteRule::cascade ? " cascade" : " nullify";
            if (p.declaresDetails)
                line += " declaresDetails";
            // Type and optionality have no empty state, so they are compared with the neutral
            // description. The default needs two checks, because its kind and its held value can
            // be set independently of each other.
            if (p.type != neutral.type || p.optional != neutral.optional ||
                p.defaultValue.kind != neutral.defaultValue.kind ||
                !objectstore::isAbsent(p.defaultValue.value) || p.externalStorage || p.loadsLazily)
                line += " <attribute members set>";
        }
        // Every line ends in a newline, the last one included. lines() does the same, and the
        // comparison depends on both agreeing.
        out += line + "\n";
    }
    return out;
}

// Joins pinned lines into the form describe() returns. An empty list gives an empty string, which
// is also what describe() gives for an entity without properties.
std::string lines(std::initializer_list<const char*> list)
{
    std::string out;
    // The conversion to std::string is what makes + concatenate; a char pointer and a literal
    // cannot be added.
    for (const char* line : list)
        out += std::string(line) + "\n";
    return out;
}

// Today's declarations (version 4).
const std::string book = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "ownerName string optional default=absent",
    "year integer64 optional default=absent",
    "targetAmount decimal optional default=absent",
    "targetRuleRaw string required default=string:\"all\"",
    "notes string optional default=absent",
    "validatesTaxID boolean required default=boolean:false",
    "keepUntil date optional default=absent",
    "isArchived boolean required default=boolean:false",
    "sortOrder integer64 required default=integer64:0",
    "createdAt date required default=now",
    "legacyID string optional default=absent",
    "defaultCategory toOne ReceiptCategory.defaultForBooks nullify",
    "receipts toMany Receipt.book nullify declaresDetails",
    "defaultForMerchants toMany Merchant.defaultBook nullify declaresDetails",
    "defaultForTypes toMany DocumentType.defaultBook nullify declaresDetails",
});

// The first 34 lines are identical to receiptOfVersion1, and the eleven from returnStateRaw on
// follow them. That is why attributes and links are mixed towards the end; sorting them would
// break the match with properties(). The links refundOf and refunds are each other's inverse
// within this one entity. Only attachments and customValues cascade; the other links nullify.
const std::string receipt = lines({
    "id uuid required default=newUUID",
    "merchantName string optional default=absent",
    "merchantTaxID string optional default=absent",
    "documentNumber string optional default=absent",
    "purchaseDate date optional default=absent",
    "createdAt date required default=now",
    "notes string optional default=absent",
    "total decimal required default=decimal:0",
    "currencyCode string required default=string:\"USD\"",
    "taxRate decimal optional default=absent",
    "taxAmountEntered decimal optional default=absent",
    "tipAmount decimal optional default=absent",
    "paymentMethodRaw string required default=string:\"unknown\"",
    "cardLastFour string optional default=absent",
    "isBusiness boolean required default=boolean:false",
    "reimbursementRaw string required default=string:\"none\"",
    "reimbursedAt date optional default=absent",
    "warrantyUntil date optional default=absent",
    "externalReference string optional default=absent",
    "qrPayload string optional default=absent",
    "recognizedText string optional default=absent lazy",
    "reviewStateRaw integer64 required default=integer64:0",
    "billPeriod string optional default=absent",
    "importedAt date optional default=absent",
    "extractionStateRaw string required default=string:\"none\"",
    "extractionData binary optional default=absent lazy",
    "deletedAt date optional default=absent",
    "contentHash string optional default=absent",
    "legacyID string optional default=absent",
    "book toOne Book.receipts nullify",
    "category toOne ReceiptCategory.receipts nullify",
    "merchant toOne Merchant.receipts nullify",
    "tags toMany ReceiptTag.receipts nullify declaresDetails",
    "attachments toMany ReceiptAttachment.receipt cascade declaresDetails",
    "returnStateRaw string required default=string:\"none\"",
    "returnBy date optional default=absent",
    "returnedAt date optional default=absent",
    "refundedAt date optional default=absent",
    "refundOf toOne Receipt.refunds nullify",
    "refunds toMany Receipt.refundOf nullify declaresDetails",
    "documentType toOne DocumentType.receipts nullify",
    "customValues toMany CustomFieldValue.receipt cascade declaresDetails",
    "folders toMany Folder.receipts nullify declaresDetails",
    "payBy date optional default=absent",
    "paidAt date optional default=absent",
});

// The blob link cascades, as does Receipt.attachments, so the declared rules lead from a receipt
// through its attachments to their blobs. In the other direction both links nullify. The crop
// fields are optional without a default, which keeps an unset value distinct from 0, while
// pageCount starts at 1.
const std::string receiptAttachment = lines({
    "id uuid required default=newUUID",
    "originalFilename string optional default=absent",
    "contentType string required default=string:\"public.jpeg\"",
    "pageCount integer64 required default=integer64:1",
    "sha256 string optional default=absent",
    "sortOrder integer64 required default=integer64:0",
    "rotationQuarterTurns integer64 required default=integer64:0",
    "cropX double optional default=absent",
    "cropY double optional default=absent",
    "cropWidth double optional default=absent",
    "cropHeight double optional default=absent",
    "createdAt date required default=now",
    "thumbnail binary optional default=absent external lazy",
    "blob toOne AttachmentBlob.attachment cascade declaresDetails",
    "receipt toOne Receipt.attachments nullify",
});

// This entity has no id of its own, only the data and the link back to its attachment. In this
// one-to-one pair the attachment's side carries declaresDetails and the cascade, so neither
// belongs on this line.
const std::string attachmentBlob = lines({
    "data binary optional default=absent external lazy",
    "attachment toOne ReceiptAttachment.blob nullify",
});

// The three links named defaultFor... are the far ends of the defaultCategory links in Book,
// Merchant and DocumentType, and each must name its partner exactly. The last of them exists only
// where DocumentType does, in versions 3 and 4.
const std::string receiptCategory = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "symbolName string required default=string:\"tag\"",
    "colorHex string required default=string:\"#8E8E93\"",
    "taxLineRaw string optional default=absent",
    "deductiblePercent decimal required default=decimal:100",
    "sortOrder integer64 required default=integer64:0",
    "isArchived boolean required default=boolean:false",
    "seedKey string optional default=absent",
    "legacyID string optional default=absent",
    "receipts toMany Receipt.category nullify declaresDetails",
    "defaultForBooks toMany Book.defaultCategory nullify declaresDetails",
    "defaultForMerchants toMany Merchant.defaultCategory nullify declaresDetails",
    "defaultForTypes toMany DocumentType.defaultCategory nullify declaresDetails",
});

// All four versions use this layout, so a change to it shows up in every version test. The
// required binary lists default to the two characters [] rather than to no bytes, so an empty
// default would not match.
const std::string merchant = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "taxID string optional default=absent",
    "defaultTaxRate decimal optional default=absent",
    "defaultNotes string optional default=absent",
    "defaultAmount decimal optional default=absent",
    "defaultIsBusiness boolean optional default=absent",
    "isPinned boolean required default=boolean:false",
    "legacyID string optional default=absent",
    "defaultCategory toOne ReceiptCategory.defaultForMerchants nullify",
    "defaultBook toOne Book.defaultForMerchants nullify",
    "repeatMonths integer64 required default=integer64:0",
    "repeatsFrom date optional default=absent",
    "repeatsUntil date optional default=absent",
    "expectedDay integer64 optional default=absent",
    "otherNames binary required default=binary:[]",
    "declinedNames binary required default=binary:[]",
    "skippedPeriods binary required default=binary:[]",
    "receipts toMany Receipt.merchant nullify declaresDetails",
});

// Both ends of this link are toMany, and only Receipt.tags carries declaresDetails. The same holds
// throughout the pinned layouts: exactly one side of each pair of inverse links declares it.
const std::string receiptTag = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "colorHex string optional default=absent",
    "receipts toMany Receipt.tags nullify",
});

// Expected in versions 3 and 4 only. The links to categories, books, receipts and custom fields
// each need a matching line in the other entity's layout, so renaming one means editing both ends.
const std::string documentType = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "symbolName string required default=string:\"doc.text\"",
    "colorHex string optional default=absent",
    "hiddenFields binary required default=binary:[]",
    "fieldOrder binary required default=binary:[]",
    "sourceID string optional default=absent",
    "defaultCategory toOne ReceiptCategory.defaultForTypes nullify",
    "defaultBook toOne Book.defaultForTypes nullify",
    "sortOrder integer64 required default=integer64:0",
    "createdAt date required default=now",
    "receipts toMany Receipt.documentType nullify declaresDetails",
    "fields toMany CustomField.documentTypes nullify declaresDetails",
});

// Deleting a field is declared to cascade to its values, while its document types are only
// unlinked. showsWithoutType is one of the few booleans here that default to true.
const std::string customField = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "kindRaw string required default=string:\"text\"",
    "choices binary required default=binary:[]",
    "sortOrder integer64 required default=integer64:0",
    "isArchived boolean required default=boolean:false",
    "showsWithoutType boolean required default=boolean:true",
    "sourceID string optional default=absent",
    "createdAt date required default=now",
    "documentTypes toMany DocumentType.fields nullify",
    "values toMany CustomFieldValue.field cascade declaresDetails",
});

// Text, number, date and flag are separate optional attributes with no default, so an unset flag
// differs from false and an unset number from 0. Both links nullify on this side, while
// CustomField.values and Receipt.customValues cascade towards it.
const std::string customFieldValue = lines({
    "id uuid required default=newUUID",
    "text string optional default=absent",
    "number decimal optional default=absent",
    "date date optional default=absent",
    "flag boolean optional default=absent",
    "currencyCode string optional default=absent",
    "modifiedAt date required default=now",
    "field toOne CustomField.values nullify",
    "receipt toOne Receipt.customValues nullify",
});

// Folders form a tree through parent and children, two links of the same entity that are each
// other's inverse. Both nullify, so the declared rules do not carry a deletion down to subfolders
// or receipts. filterData is optional and absent by default, unlike the required binary lists
// elsewhere that start as [].
const std::string folder = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "symbolName string required default=string:\"folder\"",
    "colorHex string optional default=absent",
    "descriptionText string optional default=absent",
    "sourceID string optional default=absent",
    "sortOrder integer64 required default=integer64:0",
    "createdAt date required default=now",
    "filterData binary optional default=absent",
    "parent toOne Folder.children nullify",
    "children toMany Folder.parent nullify declaresDetails",
    "receipts toMany Receipt.folders nullify",
});

// Has neither an id nor any link to another entity, and the same layout is expected in all four
// versions.
const std::string migrationState = lines({
    "createdAt date required default=now",
    "legacyImportedAt date optional default=absent",
    "legacyModelVersion integer64 optional default=absent",
    "reportData binary optional default=absent",
});

// Also without an id or links. The region and currency have concrete string defaults, whereas the
// seeding date stays absent until something sets it.
const std::string librarySettings = lines({
    "createdAt date required default=now",
    "regionRaw string required default=string:\"US\"",
    "baseCurrencyCode string required default=string:\"USD\"",
    "defaultCategoriesSeededAt date optional default=absent",
});

// The same in all four versions. The query is optional binary data with no default, so an unset
// query is not the same as an empty one.
const std::string savedSearch = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "queryData binary optional default=absent",
    "sortOrder integer64 required default=integer64:0",
});

// The category and book are held as optional uuid attributes, not as links, so they have no
// inverse and no delete rule, and nothing in this layout clears them when their target goes. The
// last line, targetRaw, is the only difference from readingRuleOfVersion1.
const std::string readingRule = lines({
    "id uuid required default=newUUID",
    "text string required default=string:\"\"",
    "merchantName string optional default=absent",
    "categoryID uuid optional default=absent",
    "bookID uuid optional default=absent",
    "isEnabled boolean required default=boolean:true",
    "sortOrder integer64 required default=integer64:0",
    "createdAt date required default=now",
    "targetRaw string required default=string:\"text\"",
});

// Expected from version 2 onwards; version 1 does not list this entity.
const std::string paymentCard = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "lastFours binary required default=binary:[]",
    "sortOrder integer64 required default=integer64:0",
    "createdAt date required default=now",
});

// The version-1 declarations of the entities that later versions changed.
const std::string bookOfVersion1 = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "ownerName string optional default=absent",
    "year integer64 optional default=absent",
    "targetAmount decimal optional default=absent",
    "targetRuleRaw string required default=string:\"all\"",
    "notes string optional default=absent",
    "validatesTaxID boolean required default=boolean:false",
    "keepUntil date optional default=absent",
    "isArchived boolean required default=boolean:false",
    "sortOrder integer64 required default=integer64:0",
    "createdAt date required default=now",
    "legacyID string optional default=absent",
    "defaultCategory toOne ReceiptCategory.defaultForBooks nullify",
    "receipts toMany Receipt.book nullify declaresDetails",
    "defaultForMerchants toMany Merchant.defaultBook nullify declaresDetails",
});

// Expected in versions 1 and 2. It stops after attachments, so it has no links to DocumentType,
// CustomFieldValue or Folder, which those versions do not declare.
const std::string receiptOfVersion1 = lines({
    "id uuid required default=newUUID",
    "merchantName string optional default=absent",
    "merchantTaxID string optional default=absent",
    "documentNumber string optional default=absent",
    "purchaseDate date optional default=absent",
    "createdAt date required default=now",
    "notes string optional default=absent",
    "total decimal required default=decimal:0",
    "currencyCode string required default=string:\"USD\"",
    "taxRate decimal optional default=absent",
    "taxAmountEntered decimal optional default=absent",
    "tipAmount decimal optional default=absent",
    "paymentMethodRaw string required default=string:\"unknown\"",
    "cardLastFour string optional default=absent",
    "isBusiness boolean required default=boolean:false",
    "reimbursementRaw string required default=string:\"none\"",
    "reimbursedAt date optional default=absent",
    "warrantyUntil date optional default=absent",
    "externalReference string optional default=absent",
    "qrPayload string optional default=absent",
    "recognizedText string optional default=absent lazy",
    "reviewStateRaw integer64 required default=integer64:0",
    "billPeriod string optional default=absent",
    "importedAt date optional default=absent",
    "extractionStateRaw string required default=string:\"none\"",
    "extractionData binary optional default=absent lazy",
    "deletedAt date optional default=absent",
    "contentHash string optional default=absent",
    "legacyID string optional default=absent",
    "book toOne Book.receipts nullify",
    "category toOne ReceiptCategory.receipts nullify",
    "merchant toOne Merchant.receipts nullify",
    "tags toMany ReceiptTag.receipts nullify declaresDetails",
    "attachments toMany ReceiptAttachment.receipt cascade declaresDetails",
});

// Expected in versions 1 and 2. It equals the current layout without defaultForTypes, whose
// destination DocumentType first appears in version 3.
const std::string receiptCategoryOfVersion1 = lines({
    "id uuid required default=newUUID",
    "name string required default=string:\"\"",
    "symbolName string required default=string:\"tag\"",
    "colorHex string required default=string:\"#8E8E93\"",
    "taxLineRaw string optional default=absent",
    "deductiblePercent decimal required default=decimal:100",
    "sortOrder integer64 required default=integer64:0",
    "isArchived boolean required default=boolean:false",
    "seedKey string optional default=absent",
    "legacyID string optional default=absent",
    "receipts toMany Receipt.category nullify declaresDetails",
    "defaultForBooks toMany Book.defaultCategory nullify declaresDetails",
    "defaultForMerchants toMany Merchant.defaultCategory nullify declaresDetails",
});

// Despite the name, this layout holds for versions 1, 2 and 3; only version 4 adds the target.
const std::string readingRuleOfVersion1 = lines({
    "id uuid required default=newUUID",
    "text string required default=string:\"\"",
    "merchantName string optional default=absent",
    "categoryID uuid optional default=absent",
    "bookID uuid optional default=absent",
    "isEnabled boolean required default=boolean:true",
    "sortOrder integer64 required default=integer64:0",
    "createdAt date required default=now",
});

// One row of a version's table. The rows must be listed in the schema's own entity order, since
// they are matched by position.
struct Expected {
    const char* entity;
    // Held by reference, so it must refer to a string that outlives the table. The constants above
    // do; a temporary such as the result of calling lines() in the row would be gone before it is
    // compared.
    const std::string& layout;
};

// The schema's entities in order, each with its pinned layout: one equality
// per entity, so a failure names the entity and shows the lines that differ.
void expectLayout(const Schema& schema, const char* version, const std::vector<Expected>& expected)
{
    // The left side is a std::string, so this compares the text and not two pointers.
    EXPECT_EQ(schema.versionIdentifier().toStdString(), version);
    // The schema's own check must report nothing. The reported problems are joined into the
    // failure message, so one run shows all of them.
    EXPECT_TRUE(schema.problems().isEmpty()) << schema.problems().join(QStringLiteral("; ")).toStdString();
    // Names are collected before any layout is compared, so a missing, added or moved entity
    // appears as a difference between two lists rather than as a run of mismatched layouts.
    std::vector<std::string> names;
    for (const EntityDescription* entity : schema.entities())
        names.push_back(entity->name().toStdString());
    std::vector<std::string> expectedNames;
    for (const Expected& e : expected)
        expectedNames.push_back(e.entity);
    // This has to be an ASSERT: it leaves the function on a mismatch, and equal lists guarantee
    // equal lengths. Without that the loop below could index past the end of the schema's
    // entities.
    ASSERT_EQ(names, expectedNames) << version;
    // EXPECT lets the loop continue after a failure, so every entity that differs is reported in
    // one run.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(describe(*schema.entities()[i]), expected[i].layout)
            << version << " " << expected[i].entity;
}

// Rebuilds the current schema with one more order index on Receipt and expects no problems. Its
// first field, book, is a toOne link and not an attribute, which is the case being tested.
TEST(SchemaLayout, anOrderIndexMayNameAToOneLink)
{
    const Schema& today = SchemaV4::schema();
    const auto withIndex = [&](QStringList fields) {
        // Copies the list, so the extra index goes into the copy and the shared schema used by the
        // other tests stays as it is.
        std::vector<OrderIndex> indexes = today.orderIndexes();
        indexes.push_back(OrderIndex{QStringLiteral("Receipt"), std::move(fields)});
        // Everything but the order indexes is passed on unchanged, so a reported problem points to
        // the added index. The Schema is a temporary, but the lambda returns its result by value,
        // so the list remains valid after the Schema is gone.
        return Schema(today.versionIdentifier(), today.entities(), indexes, today.searchIndexes()).problems();
    };
    // (A schema with problems stops at its construction where assertions
    // are on, so only an index the check accepts is made here.)
    EXPECT_TRUE(withIndex({QStringLiteral("book"), QStringLiteral("-purchaseDate")}).isEmpty());
}

// The only test that expects readingRule with its targetRaw line; the other fifteen rows are the
// same as for version 3.
TEST(SchemaLayout, version4DeclaresTodaysSixteenEntities)
{
    expectLayout(SchemaV4::schema(), "4.0.0",
                 {{"Book", book},
                  {"Receipt", receipt},
                  {"ReceiptAttachment", receiptAttachment},
                  {"AttachmentBlob", attachmentBlob},
                  {"ReceiptCategory", receiptCategory},
                  {"Merchant", merchant},
                  {"ReceiptTag", receiptTag},
                  {"DocumentType", documentType},
                  {"CustomField", customField},
                  {"CustomFieldValue", customFieldValue},
                  {"Folder", folder},
                  {"MigrationState", migrationState},
                  {"LibrarySettings", librarySettings},
                  {"SavedSearch", savedSearch},
                  {"ReadingRule", readingRule},
                  {"PaymentCard", paymentCard}});
}

// Lists the same sixteen entities as version 4 in the same order, so the difference between the
// two versions rests entirely on the ReadingRule row.
TEST(SchemaLayout, version3HasTheReadingRuleWithoutItsTarget)
{
    expectLayout(SchemaV3::schema(), "3.0.0",
                 {{"Book", book},
                  {"Receipt", receipt},
                  {"ReceiptAttachment", receiptAttachment},
                  {"AttachmentBlob", attachmentBlob},
                  {"ReceiptCategory", receiptCategory},
                  {"Merchant", merchant},
                  {"ReceiptTag", receiptTag},
                  {"DocumentType", documentType},
                  {"CustomField", customField},
                  {"CustomFieldValue", customFieldValue},
                  {"Folder", folder},
                  {"MigrationState", migrationState},
                  {"LibrarySettings", librarySettings},
                  {"SavedSearch", savedSearch},
                  {"ReadingRule", readingRuleOfVersion1},
                  {"PaymentCard", paymentCard}});
}

// Twelve entities, with PaymentCard last. DocumentType, CustomField, CustomFieldValue and Folder
// are missing between ReceiptTag and MigrationState; version 3 puts them there, which makes 12 + 4
// = 16. Book, Receipt and ReceiptCategory therefore use their older layouts, without links to
// those four.
TEST(SchemaLayout, version2AddsThePaymentCardToVersion1)
{
    expectLayout(SchemaV2::schema(), "2.0.0",
                 {{"Book", bookOfVersion1},
                  {"Receipt", receiptOfVersion1},
                  {"ReceiptAttachment", receiptAttachment},
                  {"AttachmentBlob", attachmentBlob},
                  {"ReceiptCategory", receiptCategoryOfVersion1},
                  {"Merchant", merchant},
                  {"ReceiptTag", receiptTag},
                  {"MigrationState", migrationState},
                  {"LibrarySettings", librarySettings},
                  {"SavedSearch", savedSearch},
                  {"ReadingRule", readingRuleOfVersion1},
                  {"PaymentCard", paymentCard}});
}

// These eleven rows match the first eleven of version 2 in both layout and order, so a change to a
// constant used here also affects that test.
TEST(SchemaLayout, version1DeclaresElevenEntities)
{
    expectLayout(SchemaV1::schema(), "1.0.0",
                 {{"Book", bookOfVersion1},
                  {"Receipt", receiptOfVersion1},
                  {"ReceiptAttachment", receiptAttachment},
                  {"AttachmentBlob", attachmentBlob},
                  {"ReceiptCategory", receiptCategoryOfVersion1},
                  {"Merchant", merchant},
                  {"ReceiptTag", receiptTag},
                  {"MigrationState", migrationState},
                  {"LibrarySettings", librarySettings},
                  {"SavedSearch", savedSearch},
                  {"ReadingRule", readingRuleOfVersion1}});
}

} // namespace
} // namespace qb::core
