/*
 * Pins down the model classes without opening a store: what their schema descriptions say, what a
 * new object holds, and how typed and derived members relate to the raw fields beneath them. Most
 * tests run a table of cases through one object or a fresh one per case and print the case on
 * failure. Descriptions are turned into text lines so that a difference reads as a diff. The
 * helper fieldsRead records which stored fields an accessor touches, since change observation
 * depends on it. The last tests cover list encoding, payment card matching and recurring bill
 * values.
 */
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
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
#include "QBCore/Model/StoredStringList.h"
#include "QBCore/Reader/RecurringBills.h"
#include "QBCore/Transfer/PaymentCards.h"

#include "Platform/Foundation/JsonCoding.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/ChangeHub.h"

#include "DecimalText.h"

#include <gtest/gtest.h>

#include "ScopedLocale.h"

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::allCases;
using foundation::Date;
using foundation::Decimal;
using foundation::fromRaw;
using foundation::rawValue;
using objectstore::AttributeValue;
using objectstore::ChangeHub;
using objectstore::DefaultValue;
using objectstore::EntityDescription;
using objectstore::PropertyDescription;
using testsupport::dec;
namespace json = foundation::json;

// Decodes UTF-8 explicitly, for texts with characters outside ASCII.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Only for failure messages: an absent text prints as a marker, so it can't be mistaken for one
// that is present and empty.
std::string str(const std::optional<QString>& text)
{
    return text ? text->toStdString() : std::string("<none>");
}

// Converts to standard strings, which the test framework prints readably when a comparison fails.
std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

using qb::testsupport::ScopedLocale;

// Descriptions and change tracking identify a field by its integer position, while the classes
// name it by enumerator; this cast joins the two and works for the Field enum of each class.
template <typename E>
int idx(E field)
{
    return static_cast<int>(field);
}

// The fields of `object` that `read` registers with the observation.
std::set<int> fieldsRead(const objectstore::PersistentModel* object, const std::function<void()>& read)
{
    // Reads are collected while this object lives, so it has to exist before the accessor runs and
    // be asked before it goes out of scope.
    ChangeHub::Tracking tracking;
    read();
    std::set<int> fields;
    for (const ChangeHub::Change& change : tracking.accessed()) {
        // An accessor may touch other objects too; only reads on the given one count. The set
        // drops repeats and order, so callers compare which fields were read, not how often or in
        // what sequence.
        if (change.object == object)
            fields.insert(change.property);
    }
    return fields;
}

// ---------------------------------------------------------------------------
// Schema description

std::string describeDefault(const DefaultValue& value)
{
    // A new id and the current time differ for each object, so they appear as markers instead of
    // values. An absent default adds nothing to the line, and a fixed value leaves the switch to
    // be formatted below.
    switch (value.kind) {
    case DefaultValue::Kind::absent:
        return {};
    case DefaultValue::Kind::newUUID:
        return " =new-uuid";
    case DefaultValue::Kind::now:
        return " =now";
    case DefaultValue::Kind::value:
        break;
    }
    const AttributeValue& v = value.value;
    // Each get_if matches exactly one alternative of the variant, so a boolean is not taken for an
    // integer. Strings are quoted, which keeps the text \"0\" apart from the number 0 in the
    // expected lines.
    if (const auto* s = std::get_if<QString>(&v))
        return " =\"" + s->toStdString() + "\"";
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? " =true" : " =false";
    if (const auto* i = std::get_if<qint64>(&v))
        return " =" + std::to_string(*i);
    if (const auto* d = std::get_if<Decimal>(&v))
        return " =" + d->toStdString();
    // List fields store JSON bytes, so their default of no entries prints as =[] without quotes.
    if (const auto* bytes = std::get_if<QByteArray>(&v))
        return " =" + bytes->toStdString();
    // No expected line contains this marker, so a default of a type not handled above makes the
    // comparison fail instead of passing unnoticed.
    return " =<other>";
}

std::string describeType(objectstore::AttributeType type)
{
    using objectstore::AttributeType;
    // There is no default label, so a compiler that checks switches over enums can point out a
    // type that has no case yet. The question mark after the switch is reached only by a value
    // that matches none of them.
    switch (type) {
    case AttributeType::uuid:
        return "uuid";
    case AttributeType::string:
        return "string";
    case AttributeType::boolean:
        return "bool";
    case AttributeType::integer64:
        return "int64";
    case AttributeType::double_:
        return "double";
    case AttributeType::decimal:
        return "decimal";
    case AttributeType::date:
        return "date";
    case AttributeType::binary:
        return "bytes";
    }
    return "?";
}

// One line per stored field:
//   name type req|opt [=default] [ext] [lazy]
//   name -> Destination.inverse [rule]      (to-one; the rule only on the declaring side)
//   name ->> Destination.inverse [rule]     (to-many)
std::string describe(const EntityDescription& entity)
{
    std::string out;
    // Properties come in the order they were declared, and the text keeps it, so moving a field
    // fails the comparison even if nothing else changes.
    for (const PropertyDescription& p : entity.properties()) {
        std::string line = p.name.toStdString();
        // Attributes and relationships use separate formats. For an attribute the parts follow in
        // a fixed order, as in \"thumbnail bytes opt ext lazy\": name, type, optionality, default
        // if there is one, then the storage flags.
        if (p.isAttribute()) {
            line +=
                " " + describeType(p.type) + (p.optional ? " opt" : " req") + describeDefault(p.defaultValue);
            if (p.externalStorage)
                line += " ext";
            if (p.loadsLazily)
                line += " lazy";
        } else {
            line += p.kind == PropertyDescription::Kind::toOne ? " -> " : " ->> ";
            // The inverse is printed with the destination, so a pair can be checked from both
            // ends: Book has \"receipts ->> Receipt.book nullify\" and Receipt has \"book ->
            // Book.receipts\".
            line += p.destination.toStdString() + "." + p.inverse.toStdString();
            if (p.declaresDetails)
                line += p.deleteRule == objectstore::DeleteRule::cascade ? " cascade" : " nullify";
            else if (p.deleteRule != objectstore::DeleteRule::nullify)
                line += " <undeclared side without nullify>";
        }
        // Each line ends with a line break, the last one included; the helper lines builds the
        // expected text the same way.
        out += line + "\n";
    }
    return out;
}

// Joins the expected lines in the form describe produces, so the two strings can be compared
// whole.
std::string lines(std::initializer_list<const char*> list)
{
    std::string out;
    for (const char* line : list)
        out += std::string(line) + "\n";
    return out;
}

// The position of an entity matters beyond this test, because the migration tests pick entities by
// index.
TEST(ModelSchema, listsTheSixteenEntitiesInOrderAsVersion4)
{
    const objectstore::Schema& schema = SchemaV4::schema();
    std::vector<std::string> names;
    for (const EntityDescription* entity : schema.entities())
        names.push_back(entity->name().toStdString());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Book", "Receipt", "ReceiptAttachment", "AttachmentBlob",
                                        "ReceiptCategory", "Merchant", "ReceiptTag", "DocumentType",
                                        "CustomField", "CustomFieldValue", "Folder", "MigrationState",
                                        "LibrarySettings", "SavedSearch", "ReadingRule", "PaymentCard"}));
    EXPECT_EQ(schema.versionIdentifier().toStdString(), "4.0.0");
    EXPECT_EQ(SchemaV4::versionIdentifier(), QVersionNumber(4, 0, 0));
    EXPECT_EQ(SchemaV4::schema().versionIdentifier(), QStringLiteral("4.0.0"));
    // Repeated calls must return the same object, as the migration plan and its tests identify a
    // schema by address.
    EXPECT_EQ(&SchemaV4::schema(), &schema);
    // The schema must hold the class's own description and not a copy of it, so this compares
    // pointers.
    EXPECT_EQ(schema.entity(QStringLiteral("Receipt")), &Receipt::schemaMetadata());
    EXPECT_EQ(Receipt::schemaMetadata().tableName().toStdString(), "ZRECEIPT");
}

// The full written record of the current layout. Changing a name, type, default, delete rule or
// position of a field shows up here as a changed line, a sign that existing stores may need a
// migration stage. Four relationships cascade: a receipt to its attachments and custom values, an
// attachment to its blob, and a custom field to its values. The other declared rules are nullify.
TEST(ModelSchema, everyEntityDescribesItsFieldsInDeclarationOrder)
{
    struct Case {
        // Held by reference, so the case describes the live description and not a copy.
        const EntityDescription& entity;
        std::string expected;
    };
    const Case table[] = {
        {Book::schemaMetadata(),
         lines({"id uuid req =new-uuid", "name string req =\"\"", "ownerName string opt", "year int64 opt",
                "targetAmount decimal opt", "targetRuleRaw string req =\"all\"", "notes string opt",
                "validatesTaxID bool req =false", "keepUntil date opt", "isArchived bool req =false",
                "sortOrder int64 req =0", "createdAt date req =now", "legacyID string opt",
                "defaultCategory -> ReceiptCategory.defaultForBooks", "receipts ->> Receipt.book nullify",
                "defaultForMerchants ->> Merchant.defaultBook nullify",
                "defaultForTypes ->> DocumentType.defaultBook nullify"})},
        {Receipt::schemaMetadata(), lines({"id uuid req =new-uuid",
                                           "merchantName string opt",
                                           "merchantTaxID string opt",
                                           "documentNumber string opt",
                                           "purchaseDate date opt",
                                           "createdAt date req =now",
                                           "notes string opt",
                                           "total decimal req =0",
                                           "currencyCode string req =\"USD\"",
                                           "taxRate decimal opt",
                                           "taxAmountEntered decimal opt",
                                           "tipAmount decimal opt",
                                           "paymentMethodRaw string req =\"unknown\"",
                                           "cardLastFour string opt",
                                           "isBusiness bool req =false",
                                           "reimbursementRaw string req =\"none\"",
                                           "reimbursedAt date opt",
                                           "warrantyUntil date opt",
                                           "externalReference string opt",
                                           "qrPayload string opt",
                                           "recognizedText string opt lazy",
                                           "reviewStateRaw int64 req =0",
                                           "billPeriod string opt",
                                           "importedAt date opt",
                                           "extractionStateRaw string req =\"none\"",
                                           "extractionData bytes opt lazy",
                                           "deletedAt date opt",
                                           "contentHash string opt",
                                           "legacyID string opt",
                                           "book -> Book.receipts",
                                           "category -> ReceiptCategory.receipts",
                                           "merchant -> Merchant.receipts",
                                           "tags ->> ReceiptTag.receipts nullify",
                                           "attachments ->> ReceiptAttachment.receipt cascade",
                                           "returnStateRaw string req =\"none\"",
                                           "returnBy date opt",
                                           "returnedAt date opt",
                                           "refundedAt date opt",
                                           "refundOf -> Receipt.refunds",
                                           "refunds ->> Receipt.refundOf nullify",
                                           "documentType -> DocumentType.receipts",
                                           "customValues ->> CustomFieldValue.receipt cascade",
                                           "folders ->> Folder.receipts nullify",
                                           "payBy date opt",
                                           "paidAt date opt"})},
        {ReceiptAttachment::schemaMetadata(),
         lines({"id uuid req =new-uuid", "originalFilename string opt",
                "contentType string req =\"public.jpeg\"", "pageCount int64 req =1", "sha256 string opt",
                "sortOrder int64 req =0", "rotationQuarterTurns int64 req =0", "cropX double opt",
                "cropY double opt", "cropWidth double opt", "cropHeight double opt",
                "createdAt date req =now", "thumbnail bytes opt ext lazy",
                "blob -> AttachmentBlob.attachment cascade", "receipt -> Receipt.attachments"})},
        {AttachmentBlob::schemaMetadata(),
         lines({"data bytes opt ext lazy", "attachment -> ReceiptAttachment.blob"})},
        {ReceiptCategory::schemaMetadata(),
         lines({"id uuid req =new-uuid", "name string req =\"\"", "symbolName string req =\"tag\"",
                "colorHex string req =\"#8E8E93\"", "taxLineRaw string opt",
                "deductiblePercent decimal req =100", "sortOrder int64 req =0", "isArchived bool req =false",
                "seedKey string opt", "legacyID string opt", "receipts ->> Receipt.category nullify",
                "defaultForBooks ->> Book.defaultCategory nullify",
                "defaultForMerchants ->> Merchant.defaultCategory nullify",
                "defaultForTypes ->> DocumentType.defaultCategory nullify"})},
        {Merchant::schemaMetadata(),
         lines({"id uuid req =new-uuid", "name string req =\"\"", "taxID string opt",
                "defaultTaxRate decimal opt", "defaultNotes string opt", "defaultAmount decimal opt",
                "defaultIsBusiness bool opt", "isPinned bool req =false", "legacyID string opt",
                "defaultCategory -> ReceiptCategory.defaultForMerchants",
                "defaultBook -> Book.defaultForMerchants", "repeatMonths int64 req =0",
                "repeatsFrom date opt", "repeatsUntil date opt", "expectedDay int64 opt",
                "otherNames bytes req =[]", "declinedNames bytes req =[]", "skippedPeriods bytes req =[]",
                "receipts ->> Receipt.merchant nullify"})},
        {ReceiptTag::schemaMetadata(), lines({"id uuid req =new-uuid", "name string req =\"\"",
                                              "colorHex string opt", "receipts ->> Receipt.tags"})},
        {DocumentType::schemaMetadata(),
         lines({"id uuid req =new-uuid", "name string req =\"\"", "symbolName string req =\"doc.text\"",
                "colorHex string opt", "hiddenFields bytes req =[]", "fieldOrder bytes req =[]",
                "sourceID string opt", "defaultCategory -> ReceiptCategory.defaultForTypes",
                "defaultBook -> Book.defaultForTypes", "sortOrder int64 req =0", "createdAt date req =now",
                "receipts ->> Receipt.documentType nullify",
                "fields ->> CustomField.documentTypes nullify"})},
        {CustomField::schemaMetadata(),
         lines({"id uuid req =new-uuid", "name string req =\"\"", "kindRaw string req =\"text\"",
                "choices bytes req =[]", "sortOrder int64 req =0", "isArchived bool req =false",
                "showsWithoutType bool req =true", "sourceID string opt", "createdAt date req =now",
                "documentTypes ->> DocumentType.fields", "values ->> CustomFieldValue.field cascade"})},
        {CustomFieldValue::schemaMetadata(),
         lines({"id uuid req =new-uuid", "text string opt", "number decimal opt", "date date opt",
                "flag bool opt", "currencyCode string opt", "modifiedAt date req =now",
                "field -> CustomField.values", "receipt -> Receipt.customValues"})},
        {Folder::schemaMetadata(),
         lines({"id uuid req =new-uuid", "name string req =\"\"", "symbolName string req =\"folder\"",
                "colorHex string opt", "descriptionText string opt", "sourceID string opt",
                "sortOrder int64 req =0", "createdAt date req =now", "filterData bytes opt",
                "parent -> Folder.children", "children ->> Folder.parent nullify",
                "receipts ->> Receipt.folders"})},
        {MigrationState::schemaMetadata(), lines({"createdAt date req =now", "legacyImportedAt date opt",
                                                  "legacyModelVersion int64 opt", "reportData bytes opt"})},
        {LibrarySettings::schemaMetadata(),
         lines({"createdAt date req =now", "regionRaw string req =\"US\"",
                "baseCurrencyCode string req =\"USD\"", "defaultCategoriesSeededAt date opt"})},
        {SavedSearch::schemaMetadata(), lines({"id uuid req =new-uuid", "name string req =\"\"",
                                               "queryData bytes opt", "sortOrder int64 req =0"})},
        {ReadingRule::schemaMetadata(),
         lines({"id uuid req =new-uuid", "text string req =\"\"", "merchantName string opt",
                "categoryID uuid opt", "bookID uuid opt", "isEnabled bool req =true",
                "sortOrder int64 req =0", "createdAt date req =now", "targetRaw string req =\"text\""})},
        {PaymentCard::schemaMetadata(),
         lines({"id uuid req =new-uuid", "name string req =\"\"", "lastFours bytes req =[]",
                "sortOrder int64 req =0", "createdAt date req =now"})},
    };
    // The whole entity is compared as one string, so a single failure shows every differing line,
    // with the entity name beside it.
    for (const Case& c : table)
        EXPECT_EQ(describe(c.entity), c.expected) << c.entity.name().toStdString();
}

// The Field enum and the description are two lists that must run in step, because an enumerator is
// used directly as a property index. If they drift apart, an accessor works on the wrong field.
TEST(ModelSchema, fieldIndicesNameTheirProperties)
{
    struct Case {
        const EntityDescription& entity;
        const char* name;
        int index;
    };
    // Apart from two of the Receipt rows, each row names the last field of its entity, so an
    // enumerator missing or added anywhere before it shifts the number. In Receipt, legacyID is at
    // 28, returnStateRaw at 34 and paidAt at 44.
    const Case table[] = {
        {Book::schemaMetadata(), "defaultForTypes", idx(Book::Field::defaultForTypes)},
        {Receipt::schemaMetadata(), "legacyID", idx(Receipt::Field::legacyID)},
        {Receipt::schemaMetadata(), "returnStateRaw", idx(Receipt::Field::returnStateRaw)},
        {Receipt::schemaMetadata(), "paidAt", idx(Receipt::Field::paidAt)},
        {ReceiptAttachment::schemaMetadata(), "receipt", idx(ReceiptAttachment::Field::receipt)},
        {AttachmentBlob::schemaMetadata(), "attachment", idx(AttachmentBlob::Field::attachment)},
        {ReceiptCategory::schemaMetadata(), "defaultForTypes", idx(ReceiptCategory::Field::defaultForTypes)},
        {Merchant::schemaMetadata(), "receipts", idx(Merchant::Field::receipts)},
        {ReceiptTag::schemaMetadata(), "receipts", idx(ReceiptTag::Field::receipts)},
        {DocumentType::schemaMetadata(), "fields", idx(DocumentType::Field::fields)},
        {CustomField::schemaMetadata(), "values", idx(CustomField::Field::values)},
        {CustomFieldValue::schemaMetadata(), "receipt", idx(CustomFieldValue::Field::receipt)},
        {Folder::schemaMetadata(), "receipts", idx(Folder::Field::receipts)},
        {MigrationState::schemaMetadata(), "reportData", idx(MigrationState::Field::reportData)},
        {LibrarySettings::schemaMetadata(), "defaultCategoriesSeededAt",
         idx(LibrarySettings::Field::defaultCategoriesSeededAt)},
        {SavedSearch::schemaMetadata(), "sortOrder", idx(SavedSearch::Field::sortOrder)},
        {ReadingRule::schemaMetadata(), "targetRaw", idx(ReadingRule::Field::targetRaw)},
        {PaymentCard::schemaMetadata(), "createdAt", idx(PaymentCard::Field::createdAt)},
    };
    for (const Case& c : table) {
        EXPECT_EQ(c.entity.indexOf(QString::fromLatin1(c.name)), c.index) << c.name;
    }
    // The last field of each entity closes its list.
    EXPECT_EQ(Receipt::schemaMetadata().propertyCount(), 45);
    // Indices start at zero, so with 45 properties the last enumerator must be 44. This catches a
    // property that has no enumerator behind it.
    EXPECT_EQ(idx(Receipt::Field::paidAt), Receipt::schemaMetadata().propertyCount() - 1);
    EXPECT_EQ(idx(PaymentCard::Field::createdAt), PaymentCard::schemaMetadata().propertyCount() - 1);
    EXPECT_EQ(idx(ReadingRule::Field::targetRaw), ReadingRule::schemaMetadata().propertyCount() - 1);
}

// ---------------------------------------------------------------------------
// New objects: defaults and constructor arguments

TEST(ModelDefaults, receipt)
{
    // The clock is read on both sides of the call. The creation time has to fall between the two
    // readings, which checks it without knowing the exact moment.
    const Date before = Date::now();
    const auto receipt = Receipt::make(dec("12.50"), QStringLiteral("EUR"));
    const Date after = Date::now();

    EXPECT_FALSE(receipt->id().isNull());
    // Both bounds allow equality, because the clock may not advance between two calls.
    EXPECT_LE(before, receipt->createdAt());
    EXPECT_LE(receipt->createdAt(), after);
    // Built from 12.50 and compared with 12.5: decimals are equal by value, whatever trailing
    // zeros they were written with.
    EXPECT_EQ(receipt->total(), dec("12.5"));
    EXPECT_EQ(receipt->currencyCode().toStdString(), "EUR");
    // These are raw texts, the form that goes into the store; the typed accessors over them are
    // checked further down.
    EXPECT_EQ(receipt->paymentMethodRaw().toStdString(), "unknown");
    EXPECT_EQ(receipt->reimbursementRaw().toStdString(), "none");
    EXPECT_EQ(receipt->extractionStateRaw().toStdString(), "none");
    EXPECT_EQ(receipt->returnStateRaw().toStdString(), "none");
    EXPECT_EQ(receipt->reviewStateRaw(), 0);
    EXPECT_FALSE(receipt->isBusiness());
    EXPECT_TRUE(receipt->tags().isEmpty());
    EXPECT_TRUE(receipt->attachments().isEmpty());
    EXPECT_TRUE(receipt->refunds().isEmpty());
    EXPECT_TRUE(receipt->customValues().isEmpty());
    EXPECT_TRUE(receipt->folders().isEmpty());
    // A new receipt belongs to nothing. To-one relationships read as a null pointer, while the
    // to-many ones above read as empty lists.
    EXPECT_EQ(receipt->book(), nullptr);
    EXPECT_EQ(receipt->category(), nullptr);
    EXPECT_EQ(receipt->merchant(), nullptr);
    EXPECT_EQ(receipt->refundOf(), nullptr);
    EXPECT_EQ(receipt->documentType(), nullptr);

    const std::optional<QString> absentTexts[] = {
        receipt->merchantName(), receipt->merchantTaxID(),  receipt->documentNumber(),
        receipt->notes(),        receipt->cardLastFour(),   receipt->externalReference(),
        receipt->qrPayload(),    receipt->recognizedText(), receipt->billPeriod(),
        receipt->contentHash(),  receipt->legacyID()};
    // Absent is not the same as empty: each text must have no value at all. The message shows what
    // was found in its place.
    for (const auto& text : absentTexts)
        EXPECT_EQ(text, std::nullopt) << str(text);
    const std::optional<Date> absentDates[] = {
        receipt->purchaseDate(), receipt->reimbursedAt(), receipt->warrantyUntil(), receipt->importedAt(),
        receipt->deletedAt(),    receipt->returnBy(),     receipt->returnedAt(),    receipt->refundedAt(),
        receipt->payBy(),        receipt->paidAt()};
    for (const auto& date : absentDates)
        EXPECT_FALSE(date.has_value());
    EXPECT_FALSE(receipt->taxRate().has_value());
    EXPECT_FALSE(receipt->taxAmountEntered().has_value());
    EXPECT_FALSE(receipt->tipAmount().has_value());
    EXPECT_FALSE(receipt->extractionData().has_value());
}

// The year is a separate optional argument and is not derived from the name: a book called 2025
// made without a year has none.
TEST(ModelDefaults, bookWithAndWithoutYear)
{
    const Date before = Date::now();
    const auto book = Book::make(QStringLiteral("2025"), std::nullopt);
    EXPECT_EQ(book->name().toStdString(), "2025");
    EXPECT_FALSE(book->year().has_value());
    EXPECT_FALSE(book->ownerName().has_value());
    EXPECT_FALSE(book->targetAmount().has_value());
    EXPECT_FALSE(book->notes().has_value());
    EXPECT_FALSE(book->keepUntil().has_value());
    EXPECT_FALSE(book->legacyID().has_value());
    EXPECT_EQ(book->defaultCategory(), nullptr);
    EXPECT_EQ(book->targetRuleRaw().toStdString(), "all");
    EXPECT_FALSE(book->validatesTaxID());
    EXPECT_FALSE(book->isArchived());
    EXPECT_EQ(book->sortOrder(), 0);
    EXPECT_TRUE(book->receipts().isEmpty());
    EXPECT_TRUE(book->defaultForMerchants().isEmpty());
    EXPECT_TRUE(book->defaultForTypes().isEmpty());
    EXPECT_FALSE(book->id().isNull());
    EXPECT_LE(before, book->createdAt());

    // With a year given, the same factory stores it, whatever the name says.
    EXPECT_EQ(Book::make(QStringLiteral("Taxes"), 2024)->year(), std::optional<qint64>(2024));
}

TEST(ModelDefaults, attachmentAndBlob)
{
    const auto attachment = ReceiptAttachment::make(QStringLiteral("public.jpeg"), std::nullopt);
    EXPECT_EQ(attachment->contentType().toStdString(), "public.jpeg");
    EXPECT_FALSE(attachment->originalFilename().has_value());
    // Unlike the other counters, the page count starts at 1, so an attachment counts as one page
    // until told otherwise.
    EXPECT_EQ(attachment->pageCount(), 1);
    EXPECT_EQ(attachment->sortOrder(), 0);
    EXPECT_EQ(attachment->rotationQuarterTurns(), 0);
    // The four crop values are absent, not zero, so an attachment without a crop can be told from
    // one cropped at the origin.
    EXPECT_FALSE(attachment->cropX().has_value());
    EXPECT_FALSE(attachment->cropY().has_value());
    EXPECT_FALSE(attachment->cropWidth().has_value());
    EXPECT_FALSE(attachment->cropHeight().has_value());
    EXPECT_FALSE(attachment->sha256().has_value());
    EXPECT_FALSE(attachment->thumbnail().has_value());
    EXPECT_EQ(attachment->blob(), nullptr);
    EXPECT_EQ(attachment->receipt(), nullptr);
    EXPECT_FALSE(attachment->id().isNull());

    const auto pdf = ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), QStringLiteral("bill.pdf"));
    EXPECT_EQ(pdf->contentType().toStdString(), "com.adobe.pdf");
    EXPECT_EQ(str(pdf->originalFilename()), "bill.pdf");

    // The length is passed because the data begins with a zero byte, where a plain C string would
    // end. Three escaped bytes and the four letters make 7.
    const QByteArray bytes("\x00\x01\xFFjpeg", 7);
    const auto blob = AttachmentBlob::make(bytes);
    EXPECT_EQ(blob->data(), std::optional<QByteArray>(bytes));
    EXPECT_EQ(blob->attachment(), nullptr);
    // A blob can exist without data, and that must read as absent.
    EXPECT_FALSE(AttachmentBlob::make(std::nullopt)->data().has_value());
}

TEST(ModelDefaults, categoryTagAndMerchant)
{
    const auto category =
        ReceiptCategory::make(QStringLiteral("Travel"), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
    EXPECT_EQ(category->name().toStdString(), "Travel");
    EXPECT_EQ(category->symbolName().toStdString(), "tag");
    EXPECT_EQ(category->colorHex().toStdString(), "#8E8E93");
    EXPECT_FALSE(category->taxLineRaw().has_value());
    // Typed and raw tax line agree that there is none; unlike the other typed accessors checked
    // here, this one has no fallback value.
    EXPECT_EQ(category->taxLine(), std::nullopt);
    // A category counts in full unless told otherwise, so a deductible share of 100 is the neutral
    // default.
    EXPECT_EQ(category->deductiblePercent(), Decimal(100));
    EXPECT_EQ(category->sortOrder(), 0);
    EXPECT_FALSE(category->isArchived());
    EXPECT_FALSE(category->seedKey().has_value());
    EXPECT_FALSE(category->legacyID().has_value());
    EXPECT_TRUE(category->receipts().isEmpty());
    EXPECT_TRUE(category->defaultForBooks().isEmpty());
    EXPECT_TRUE(category->defaultForMerchants().isEmpty());
    EXPECT_TRUE(category->defaultForTypes().isEmpty());

    const auto own = ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                           QStringLiteral("#FF9500"));
    EXPECT_EQ(own->symbolName().toStdString(), "fork.knife");
    EXPECT_EQ(own->colorHex().toStdString(), "#FF9500");

    const auto tag = ReceiptTag::make(QStringLiteral("Client A"));
    EXPECT_EQ(tag->name().toStdString(), "Client A");
    EXPECT_FALSE(tag->colorHex().has_value());
    EXPECT_TRUE(tag->receipts().isEmpty());

    const auto merchant = Merchant::make(QStringLiteral("Café Luna"));
    // Compared as QString through the UTF-8 helper because of the accented letter.
    EXPECT_EQ(merchant->name(), q("Café Luna"));
    EXPECT_FALSE(merchant->taxID().has_value());
    EXPECT_FALSE(merchant->defaultTaxRate().has_value());
    EXPECT_FALSE(merchant->defaultNotes().has_value());
    EXPECT_FALSE(merchant->defaultAmount().has_value());
    // This boolean has three states, and a new merchant starts in the one that says nothing about
    // business use.
    EXPECT_FALSE(merchant->defaultIsBusiness().has_value());
    EXPECT_EQ(merchant->defaultCategory(), nullptr);
    EXPECT_EQ(merchant->defaultBook(), nullptr);
    EXPECT_FALSE(merchant->isPinned());
    EXPECT_EQ(merchant->repeatMonths(), 0);
    EXPECT_FALSE(merchant->repeatsFrom().has_value());
    EXPECT_FALSE(merchant->repeatsUntil().has_value());
    EXPECT_FALSE(merchant->expectedDay().has_value());
    EXPECT_FALSE(merchant->legacyID().has_value());
    EXPECT_TRUE(merchant->otherNames().isEmpty());
    EXPECT_TRUE(merchant->declinedNames().isEmpty());
    EXPECT_TRUE(merchant->skippedPeriods().isEmpty());
    EXPECT_TRUE(merchant->receipts().isEmpty());

    // Absent and false are two different defaults for new receipts.
    merchant->setDefaultIsBusiness(false);
    // After an explicit false the field has a value, so it no longer equals the absent state
    // checked above.
    EXPECT_EQ(merchant->defaultIsBusiness(), std::optional<bool>(false));
}

TEST(ModelDefaults, documentTypeCustomFieldAndValue)
{
    const Date before = Date::now();
    const auto type = DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    EXPECT_EQ(type->name().toStdString(), "Invoice");
    EXPECT_EQ(type->symbolName().toStdString(), "doc.text");
    EXPECT_FALSE(type->colorHex().has_value());
    EXPECT_TRUE(type->hiddenFields().isEmpty());
    EXPECT_TRUE(type->fieldOrder().isEmpty());
    EXPECT_FALSE(type->sourceID().has_value());
    EXPECT_EQ(type->defaultCategory(), nullptr);
    EXPECT_EQ(type->defaultBook(), nullptr);
    EXPECT_EQ(type->sortOrder(), 0);
    EXPECT_LE(before, type->createdAt());
    EXPECT_TRUE(type->receipts().isEmpty());
    EXPECT_TRUE(type->fields().isEmpty());

    // The factory takes the typed kind and stores its raw text, so both views are checked.
    const auto field = CustomField::make(QStringLiteral("Project"), CustomFieldKind::money);
    EXPECT_EQ(field->name().toStdString(), "Project");
    EXPECT_EQ(field->kindRaw().toStdString(), "money");
    EXPECT_EQ(field->kind(), CustomFieldKind::money);
    EXPECT_TRUE(field->choices().isEmpty());
    EXPECT_EQ(field->sortOrder(), 0);
    EXPECT_FALSE(field->isArchived());
    // A field belongs to no document type at first, and this default keeps it shown even so.
    EXPECT_TRUE(field->showsWithoutType());
    EXPECT_FALSE(field->sourceID().has_value());
    EXPECT_TRUE(field->documentTypes().isEmpty());
    EXPECT_TRUE(field->values().isEmpty());

    // The value columns for text, number, date and flag all start absent. No kind is passed in,
    // since it belongs to the field the value will be linked to.
    const auto value = CustomFieldValue::make();
    EXPECT_FALSE(value->text().has_value());
    EXPECT_FALSE(value->number().has_value());
    EXPECT_FALSE(value->date().has_value());
    EXPECT_FALSE(value->flag().has_value());
    EXPECT_FALSE(value->currencyCode().has_value());
    EXPECT_EQ(value->field(), nullptr);
    EXPECT_EQ(value->receipt(), nullptr);
    // Kept before the edit, so the check below compares with the exact stored time and not with
    // the clock.
    const Date modified = value->modifiedAt();
    EXPECT_LE(before, modified);

    // No automatic bump: only writing modifiedAt changes it.
    value->setText(QStringLiteral("ACME"));
    EXPECT_EQ(value->modifiedAt(), modified);
}

TEST(ModelDefaults, folderSavedSearchAndMigrationState)
{
    // The factory takes only a name; symbol and order come from the defaults in the description.
    const auto folder = Folder::make(QStringLiteral("Taxes"));
    EXPECT_EQ(folder->name().toStdString(), "Taxes");
    EXPECT_EQ(folder->symbolName().toStdString(), "folder");
    EXPECT_EQ(folder->sortOrder(), 0);
    EXPECT_FALSE(folder->colorHex().has_value());
    EXPECT_FALSE(folder->descriptionText().has_value());
    EXPECT_FALSE(folder->sourceID().has_value());
    EXPECT_FALSE(folder->filterData().has_value());
    EXPECT_EQ(folder->parent(), nullptr);
    EXPECT_TRUE(folder->children().isEmpty());
    EXPECT_TRUE(folder->receipts().isEmpty());

    const auto search = SavedSearch::make(QStringLiteral("Big ones"));
    EXPECT_EQ(search->name().toStdString(), "Big ones");
    EXPECT_FALSE(search->queryData().has_value());
    EXPECT_EQ(search->sortOrder(), 0);
    EXPECT_FALSE(search->id().isNull());

    const Date before = Date::now();
    // Creation time is the one thing a new state knows. The import date, model version and report
    // stay absent, so a state that exists doesn't by itself mean that an import took place.
    const auto state = MigrationState::make();
    EXPECT_FALSE(state->legacyImportedAt().has_value());
    EXPECT_FALSE(state->legacyModelVersion().has_value());
    EXPECT_FALSE(state->reportData().has_value());
    EXPECT_LE(before, state->createdAt());
    EXPECT_LE(state->createdAt(), Date::now());
}

// A new rule is enabled and looks at the recognized text, not the file name, with the raw and
// typed targets in agreement.
TEST(ModelDefaults, readingRuleAndPaymentCard)
{
    const auto rule = ReadingRule::make(QStringLiteral("ACME"), std::nullopt);
    EXPECT_EQ(rule->text().toStdString(), "ACME");
    EXPECT_FALSE(rule->merchantName().has_value());
    EXPECT_FALSE(rule->categoryID().has_value());
    EXPECT_FALSE(rule->bookID().has_value());
    EXPECT_TRUE(rule->isEnabled());
    EXPECT_EQ(rule->sortOrder(), 0);
    EXPECT_EQ(rule->targetRaw().toStdString(), "text");
    EXPECT_EQ(rule->target(), ReadingRule::Target::text);
    // The merchant name is the optional second argument and goes into its own field, apart from
    // the text to match.
    EXPECT_EQ(str(ReadingRule::make(QStringLiteral("x"), QStringLiteral("ACME Ltd"))->merchantName()),
              "ACME Ltd");

    const auto empty = PaymentCard::make(QStringLiteral("Visa"), {});
    EXPECT_EQ(empty->name().toStdString(), "Visa");
    EXPECT_TRUE(empty->lastFours().isEmpty());
    EXPECT_EQ(empty->sortOrder(), 0);
    const auto two =
        PaymentCard::make(QStringLiteral("Amex"), {QStringLiteral("4821"), QStringLiteral("1111")});
    // Order is kept as given and not sorted: 4821 stays ahead of 1111.
    EXPECT_EQ(strings(two->lastFours()), (std::vector<std::string>{"4821", "1111"}));
}

// A region with a country behind it brings its own currency, whatever the locale: Greece gives EUR
// even under a Swiss locale. Only the generic region asks the locale, so de_CH gives CHF, and a
// locale that names no country falls back to USD.
TEST(ModelDefaults, librarySettingsTakeTheRegionAndItsCurrency)
{
    struct Case {
        const char* locale;
        RegionProfile region;
        const char* raw;
        const char* currency;
    };
    const Case table[] = {
        {"de_CH", RegionProfile::greece, "GR", "EUR"},
        {"de_CH", RegionProfile::unitedStates, "US", "USD"},
        {"de_CH", RegionProfile::spain, "ES", "EUR"},
        {"de", RegionProfile::generic, "generic", "USD"}, // a locale without a currency
        {"de_CH", RegionProfile::generic, "generic", "CHF"},
    };
    for (const Case& c : table) {
        // Has to be in place before the settings are made, because the currency is decided at that
        // moment. It lives for one round of the loop, so each case runs under its own locale.
        const ScopedLocale locale(QString::fromLatin1(c.locale));
        const auto settings = LibrarySettings::make(c.region);
        EXPECT_EQ(settings->regionRaw().toStdString(), c.raw) << c.raw;
        EXPECT_EQ(settings->baseCurrencyCode().toStdString(), c.currency) << c.raw << " " << c.locale;
        EXPECT_FALSE(settings->defaultCategoriesSeededAt().has_value());
    }
}

TEST(ModelDefaults, objectsMadeOneAfterAnotherHaveTheirOwnIdsAndTimes)
{
    // One entry for each of the thirteen classes with an id field. AttachmentBlob, MigrationState
    // and LibrarySettings have none, so they are left out. Each function makes two objects in a
    // row, which would show an id computed once and then reused as a default.
    const std::vector<std::function<std::pair<QUuid, QUuid>()>> pairs = {
        [] {
            return std::pair{Book::make({}, {})->id(), Book::make({}, {})->id()};
        },
        [] {
            return std::pair{Receipt::make(1, {})->id(), Receipt::make(1, {})->id()};
        },
        [] {
            return std::pair{ReceiptAttachment::make({}, {})->id(), ReceiptAttachment::make({}, {})->id()};
        },
        [] {
            return std::pair{ReceiptCategory::make({}, {}, {})->id(),
                             ReceiptCategory::make({}, {}, {})->id()};
        },
        [] {
            return std::pair{Merchant::make({})->id(), Merchant::make({})->id()};
        },
        [] {
            return std::pair{ReceiptTag::make({})->id(), ReceiptTag::make({})->id()};
        },
        [] {
            return std::pair{DocumentType::make({}, {})->id(), DocumentType::make({}, {})->id()};
        },
        [] {
            return std::pair{CustomField::make({}, CustomFieldKind::text)->id(),
                             CustomField::make({}, CustomFieldKind::text)->id()};
        },
        [] {
            return std::pair{CustomFieldValue::make()->id(), CustomFieldValue::make()->id()};
        },
        [] {
            return std::pair{Folder::make({})->id(), Folder::make({})->id()};
        },
        [] {
            return std::pair{SavedSearch::make({})->id(), SavedSearch::make({})->id()};
        },
        [] {
            return std::pair{ReadingRule::make({}, {})->id(), ReadingRule::make({}, {})->id()};
        },
        [] {
            return std::pair{PaymentCard::make({}, {})->id(), PaymentCard::make({}, {})->id()};
        },
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto [first, second] = pairs[i]();
        EXPECT_FALSE(first.isNull()) << i;
        // Entries have no name, so the index in the message tells which class failed, in the order
        // of the list above.
        EXPECT_NE(first, second) << i;
    }

    const auto earlier = PaymentCard::make({}, {});
    const auto later = PaymentCard::make({}, {});
    // Equality is allowed, since both objects may be made within the same clock tick.
    EXPECT_LE(earlier->createdAt(), later->createdAt());
}

// ---------------------------------------------------------------------------
// Typed accessors over raw fields

TEST(ModelAccessors, receiptEnumerationsFallBackWithoutTouchingTheStoredText)
{
    // Raw texts and the payment method each must read as. Matching is exact: a capital letter, a
    // leading space or an underscore is enough to make the value unknown.
    struct Case {
        const char* raw;
        PaymentMethod expected;
    };
    const Case table[] = {
        {"cash", PaymentMethod::cash},
        {"card", PaymentMethod::card},
        {"bankTransfer", PaymentMethod::bankTransfer},
        {"other", PaymentMethod::other},
        {"unknown", PaymentMethod::unknown},
        {"CASH", PaymentMethod::unknown},
        {"Card", PaymentMethod::unknown},
        {" card", PaymentMethod::unknown},
        {"bank_transfer", PaymentMethod::unknown},
        {"", PaymentMethod::unknown},
    };
    // One receipt serves all the cases, so each round must also replace what the previous one
    // left.
    const auto receipt = Receipt::make(1, QStringLiteral("USD"));
    for (const Case& c : table) {
        receipt->setPaymentMethodRaw(QString::fromLatin1(c.raw));
        EXPECT_EQ(receipt->paymentMethod(), c.expected) << c.raw;
        // Falling back happens on reading only. A text this code does not know, such as one
        // written by a later release, stays in the field and is not lost by looking at it.
        EXPECT_EQ(receipt->paymentMethodRaw().toStdString(), c.raw);
    }
    // The typed setter goes the other way and writes the canonical raw text, replacing whatever
    // was there.
    receipt->setPaymentMethod(PaymentMethod::bankTransfer);
    EXPECT_EQ(receipt->paymentMethodRaw().toStdString(), "bankTransfer");

    receipt->setReturnStateRaw(QStringLiteral("later"));
    // The word \"later\" is no known state, so it reads as none while the raw text stays.
    EXPECT_EQ(receipt->returnState(), ReturnState::none);
    EXPECT_EQ(receipt->returnStateRaw().toStdString(), "later");
    receipt->setReturnStateRaw(QStringLiteral("toReturn"));
    EXPECT_EQ(receipt->returnState(), ReturnState::toReturn);
    receipt->setReturnState(ReturnState::refunded);
    EXPECT_EQ(receipt->returnStateRaw().toStdString(), "refunded");

    receipt->setReimbursementRaw(QStringLiteral("Pending"));
    // The capital letter makes this unknown, and the same word in lower case is accepted two lines
    // on.
    EXPECT_EQ(receipt->reimbursement(), Reimbursement::none);
    receipt->setReimbursementRaw(QStringLiteral("pending"));
    EXPECT_EQ(receipt->reimbursement(), Reimbursement::pending);
    receipt->setReimbursement(Reimbursement::reimbursed);
    EXPECT_EQ(receipt->reimbursementRaw().toStdString(), "reimbursed");

    receipt->setExtractionStateRaw(QStringLiteral("Failed"));
    // An unrecognized state reads as none, not as failed, even though it differs from a known one
    // by a single capital.
    EXPECT_EQ(receipt->extractionState(), ExtractionState::none);
    receipt->setExtractionStateRaw(QStringLiteral("failed"));
    EXPECT_EQ(receipt->extractionState(), ExtractionState::failed);
    receipt->setExtractionState(ExtractionState::reading);
    EXPECT_EQ(receipt->extractionStateRaw().toStdString(), "reading");
}

TEST(ModelAccessors, reviewStateReadsNeedsReviewOnlyForOne)
{
    struct Case {
        qint64 raw;
        ReviewState expected;
    };
    // Review state is a number, and only 1 asks for review. Other values, negative or at the
    // 64-bit maximum, count as confirmed, so an odd number in a store never puts a receipt up for
    // review.
    const Case table[] = {{0, ReviewState::confirmed},
                          {1, ReviewState::needsReview},
                          {2, ReviewState::confirmed},
                          {-1, ReviewState::confirmed},
                          {std::numeric_limits<qint64>::max(), ReviewState::confirmed}};
    const auto receipt = Receipt::make(1, QStringLiteral("USD"));
    for (const Case& c : table) {
        receipt->setReviewStateRaw(c.raw);
        EXPECT_EQ(receipt->reviewState(), c.expected) << c.raw;
        // The odd number is kept as stored, just like unknown texts in the other accessors.
        EXPECT_EQ(receipt->reviewStateRaw(), c.raw);
    }
    receipt->setReviewState(ReviewState::needsReview);
    // Setting the typed state writes 1 for needing review and 0 for confirmed, so the odd numbers
    // above never come from the setter.
    EXPECT_EQ(receipt->reviewStateRaw(), 1);
    receipt->setReviewState(ReviewState::confirmed);
    EXPECT_EQ(receipt->reviewStateRaw(), 0);
}

TEST(ModelAccessors, bookTargetRuleIsElectronicOnlyForTheExactText)
{
    struct Case {
        const char* raw;
        TargetRule expected;
    };
    // The narrower rule needs its exact spelling. Both the capitalized and the all-lower-case form
    // fall back to counting all payments, which is also the default.
    const Case table[] = {
        {"all", TargetRule::all},
        {"", TargetRule::all},
        {"card", TargetRule::all},
        {"ElectronicPaymentsOnly", TargetRule::all},
        {"electronicpaymentsonly", TargetRule::all},
        {"electronicPaymentsOnly", TargetRule::electronicPaymentsOnly},
    };
    const auto book = Book::make(QStringLiteral("B"), std::nullopt);
    for (const Case& c : table) {
        book->setTargetRuleRaw(QString::fromLatin1(c.raw));
        EXPECT_EQ(book->targetRule(), c.expected) << c.raw;
    }
    // Starts from an unknown text that already reads as all. Setting all must still write the
    // proper word, so the setter can't skip the write because the typed value looks unchanged.
    book->setTargetRuleRaw(QStringLiteral("weird"));
    book->setTargetRule(TargetRule::all);
    EXPECT_EQ(book->targetRuleRaw().toStdString(), "all");
    book->setTargetRule(TargetRule::electronicPaymentsOnly);
    EXPECT_EQ(book->targetRuleRaw().toStdString(), "electronicPaymentsOnly");
}

TEST(ModelAccessors, customFieldKindFallsBackToText)
{
    struct Case {
        const char* raw;
        CustomFieldKind expected;
    };
    // The six known kinds map to themselves and anything else reads as text. That includes
    // \"currency\", which might look like a synonym of money but is not a raw value.
    const Case table[] = {
        {"text", CustomFieldKind::text},         {"number", CustomFieldKind::number},
        {"money", CustomFieldKind::money},       {"date", CustomFieldKind::date},
        {"checkbox", CustomFieldKind::checkbox}, {"choice", CustomFieldKind::choice},
        {"Money", CustomFieldKind::text},        {"", CustomFieldKind::text},
        {"currency", CustomFieldKind::text},
    };
    const auto field = CustomField::make(QStringLiteral("F"), CustomFieldKind::text);
    for (const Case& c : table) {
        field->setKindRaw(QString::fromLatin1(c.raw));
        EXPECT_EQ(field->kind(), c.expected) << c.raw;
        // The original word survives the fallback, so a kind unknown here isn't overwritten by
        // reading the field.
        EXPECT_EQ(field->kindRaw().toStdString(), c.raw);
    }
    field->setKind(CustomFieldKind::checkbox);
    EXPECT_EQ(field->kindRaw().toStdString(), "checkbox");
}

TEST(ModelAccessors, categoryTaxLineIsAbsentForUnknownTextAndWritesAbsentForNone)
{
    const auto category =
        ReceiptCategory::make(QStringLiteral("Doctor"), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
    struct Case {
        // Both columns are optional, because here an unknown text yields no tax line instead of a
        // fallback value.
        std::optional<QString> raw;
        std::optional<TaxLine> expected;
    };
    // Raw values carry a group prefix: \"personal.medical\" is known, while \"medical\" alone or a
    // capital P is not.
    const Case table[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("personal.medical"), TaxLine::medical},
        {QStringLiteral("scheduleC.travel"), TaxLine::scheduleCTravel},
        {QStringLiteral("Personal.medical"), std::nullopt},
        {QStringLiteral("medical"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : table) {
        category->setTaxLineRaw(c.raw);
        EXPECT_EQ(category->taxLine(), c.expected) << str(c.raw);
        // Absent stays absent and unknown text stays as written; the typed reader changes neither.
        EXPECT_EQ(category->taxLineRaw(), c.raw);
    }
    category->setTaxLine(TaxLine::medical);
    EXPECT_EQ(str(category->taxLineRaw()), "personal.medical");
    category->setTaxLine(std::nullopt);
    // Clearing the typed value removes the raw text altogether, so the field returns to the state
    // of a new category.
    EXPECT_EQ(category->taxLineRaw(), std::nullopt);
}

TEST(ModelAccessors, settingsRegionReadsGenericForAnyOtherTextAndWritesOnlyTheRegion)
{
    struct Case {
        const char* raw;
        RegionProfile expected;
    };
    // Three country codes and the word generic are known. Codes are case-sensitive, so \"us\"
    // reads as generic, and so does a country without a profile, such as FR.
    const Case table[] = {
        {"US", RegionProfile::unitedStates}, {"GR", RegionProfile::greece},  {"ES", RegionProfile::spain},
        {"generic", RegionProfile::generic}, {"us", RegionProfile::generic}, {"Gr", RegionProfile::generic},
        {"FR", RegionProfile::generic},      {"", RegionProfile::generic},
    };
    const auto settings = LibrarySettings::make(RegionProfile::unitedStates);
    for (const Case& c : table) {
        settings->setRegionRaw(QString::fromLatin1(c.raw));
        EXPECT_EQ(settings->region(), c.expected) << c.raw;
    }
    settings->setRegionRaw(QStringLiteral("US"));
    settings->setRegion(RegionProfile::spain);
    EXPECT_EQ(settings->regionRaw().toStdString(), "ES");
    // The currency was set when the settings were made and stays USD, although settings newly made
    // for Spain would start with EUR. Changing the region later must not change the currency of an
    // existing library.
    EXPECT_EQ(settings->baseCurrencyCode().toStdString(), "USD");
}

TEST(ModelAccessors, readingRuleTargetIsFileNameOnlyForTheExactText)
{
    struct Case {
        const char* raw;
        ReadingRule::Target expected;
    };
    // Only the exact spelling \"fileName\" selects the file name; other texts, near misses
    // included, mean the recognized text.
    const Case table[] = {
        {"fileName", ReadingRule::Target::fileName},
        {"text", ReadingRule::Target::text},
        {"filename", ReadingRule::Target::text},
        {"FileName", ReadingRule::Target::text},
        {"", ReadingRule::Target::text},
        {"path", ReadingRule::Target::text},
    };
    const auto rule = ReadingRule::make(QStringLiteral("x"), std::nullopt);
    for (const Case& c : table) {
        rule->setTargetRaw(QString::fromLatin1(c.raw));
        EXPECT_EQ(rule->target(), c.expected) << c.raw;
    }
    rule->setTarget(ReadingRule::Target::fileName);
    EXPECT_EQ(rule->targetRaw().toStdString(), "fileName");
    rule->setTarget(ReadingRule::Target::text);
    EXPECT_EQ(rule->targetRaw().toStdString(), "text");

    // Checks the enum's listing as well as its members: text comes first, then fileName.
    const auto cases = allCases<ReadingRule::Target>();
    EXPECT_EQ(std::vector<ReadingRule::Target>(cases.begin(), cases.end()),
              (std::vector<ReadingRule::Target>{ReadingRule::Target::text, ReadingRule::Target::fileName}));
    EXPECT_EQ(fromRaw<ReadingRule::Target>(QStringLiteral("fileName")), ReadingRule::Target::fileName);
    // The plain conversion reports an unknown text as no value. Falling back to text is the work
    // of the rule's accessor, not of the conversion.
    EXPECT_EQ(fromRaw<ReadingRule::Target>(QStringLiteral("FileName")), std::nullopt);
}

TEST(ModelAccessors, typedAccessorsAreObservedAsTheirRawFields)
{
    // Code that watches a typed value is notified through the raw field beneath it. If the
    // accessor read around the tracked field, a change to the raw text would go unnoticed, so each
    // one must register that single field and no other.
    const auto receipt = Receipt::make(1, QStringLiteral("USD"));
    EXPECT_EQ(fieldsRead(receipt.get(), [&] { (void)receipt->paymentMethod(); }),
              (std::set<int>{idx(Receipt::Field::paymentMethodRaw)}));
    EXPECT_EQ(fieldsRead(receipt.get(), [&] { (void)receipt->reviewState(); }),
              (std::set<int>{idx(Receipt::Field::reviewStateRaw)}));
    const auto rule = ReadingRule::make(QStringLiteral("x"), std::nullopt);
    EXPECT_EQ(fieldsRead(rule.get(), [&] { (void)rule->target(); }),
              (std::set<int>{idx(ReadingRule::Field::targetRaw)}));
    const auto settings = LibrarySettings::make(RegionProfile::greece);
    EXPECT_EQ(fieldsRead(settings.get(), [&] { (void)settings->region(); }),
              (std::set<int>{idx(LibrarySettings::Field::regionRaw)}));
}

// ---------------------------------------------------------------------------
// Derived members

TEST(ModelDerived, taxAmount)
{
    using F = Receipt::Field;
    // The fields read on each path through the calculation. An entered amount ends it at once, a
    // missing rate ends it after two reads, and in the remaining cases the tip and total are read
    // as well.
    const std::set<int> enteredOnly{idx(F::taxAmountEntered)};
    const std::set<int> noRate{idx(F::taxAmountEntered), idx(F::taxRate)};
    const std::set<int> computed{idx(F::taxAmountEntered), idx(F::taxRate), idx(F::tipAmount), idx(F::total)};
    struct Case {
        const char* name;
        const char* total;
        std::optional<const char*> entered;
        std::optional<const char*> rate;
        std::optional<const char*> tip;
        Decimal expected;
        // The expected observation, which depends on the path taken and not only on the result:
        // three cases give zero or come out at zero by different routes and have different sets.
        std::set<int> reads;
    };
    // Without an entered amount, the tax is taken as included in the total: (total - tip) * rate /
    // (100 + rate). For 130 with a tip of 6 at 24 percent that is 124 * 24 / 124 = 24. A rate of
    // zero or less gives 0, a negative total gives a negative tax, and an entered amount wins even
    // if it is zero or negative. The result isn't rounded: 10 at 20 percent stays 200 / 120.
    const Case table[] = {
        {"entered zero wins over the rate", "124", "0", "24", std::nullopt, Decimal(0), enteredOnly},
        {"entered negative is kept", "124", "-5", "24", std::nullopt, Decimal(-5), enteredOnly},
        {"neither", "124", std::nullopt, std::nullopt, std::nullopt, Decimal(0), noRate},
        {"zero rate", "124", std::nullopt, "0", std::nullopt, Decimal(0), computed},
        {"negative rate", "124", std::nullopt, "-5", "6", Decimal(0), computed},
        {"included at 24", "124", std::nullopt, "24", std::nullopt, Decimal(24), computed},
        {"tip comes off first", "130", std::nullopt, "24", "6", Decimal(24), computed},
        {"negative total", "-124", std::nullopt, "24", std::nullopt, Decimal(-24), computed},
        {"not rounded", "10", std::nullopt, "20", std::nullopt, Decimal(200) / Decimal(120), computed},
    };
    for (const Case& c : table) {
        const auto receipt = Receipt::make(dec(c.total), QStringLiteral("EUR"));
        // The tables hold decimals as text, and each present one is parsed here, while a missing
        // one is written as absent and not as zero.
        receipt->setTaxAmountEntered(c.entered ? std::optional(dec(*c.entered)) : std::nullopt);
        receipt->setTaxRate(c.rate ? std::optional(dec(*c.rate)) : std::nullopt);
        receipt->setTipAmount(c.tip ? std::optional(dec(*c.tip)) : std::nullopt);
        EXPECT_EQ(receipt->taxAmount(), c.expected) << c.name << ": " << receipt->taxAmount().toStdString();
        // Runs the calculation again under observation, so a shortcut that gives the right number
        // but reads other fields still fails.
        EXPECT_EQ(fieldsRead(receipt.get(), [&] { (void)receipt->taxAmount(); }), c.reads) << c.name;
    }
}

TEST(ModelDerived, effectiveDateAndHasAttachments)
{
    const auto receipt = Receipt::make(1, QStringLiteral("USD"));
    // Without a purchase date the creation date stands in.
    EXPECT_EQ(receipt->effectiveDate(), receipt->createdAt());
    // Both fields are observed, since setting a purchase date or changing the creation date would
    // change the answer.
    EXPECT_EQ(fieldsRead(receipt.get(), [&] { (void)receipt->effectiveDate(); }),
              (std::set<int>{idx(Receipt::Field::purchaseDate), idx(Receipt::Field::createdAt)}));

    const Date purchased(700'000'000.5);
    receipt->setPurchaseDate(purchased);
    EXPECT_EQ(receipt->effectiveDate(), purchased);
    // Once a purchase date is there the creation date is no longer consulted, so a change to it
    // need not disturb a watcher.
    EXPECT_EQ(fieldsRead(receipt.get(), [&] { (void)receipt->effectiveDate(); }),
              (std::set<int>{idx(Receipt::Field::purchaseDate)}));

    EXPECT_FALSE(receipt->hasAttachments());
    receipt->setAttachments({ReceiptAttachment::make(QStringLiteral("public.jpeg"), std::nullopt)});
    EXPECT_TRUE(receipt->hasAttachments());
    // The answer rests on the relationship alone; no attachment count is kept in another field.
    EXPECT_EQ(fieldsRead(receipt.get(), [&] { (void)receipt->hasAttachments(); }),
              (std::set<int>{idx(Receipt::Field::attachments)}));
    receipt->setAttachments({});
    EXPECT_FALSE(receipt->hasAttachments());
}

TEST(ModelDerived, merchantRecurrence)
{
    // Pinning and repeating are independent. A merchant repeats when repeatMonths is above zero,
    // so -1 counts as not repeating, and 7 counts although it is not one of the usual schedules.
    struct Case {
        bool pinned;
        qint64 repeatMonths;
        bool recurring;
        bool pinnedOrRecurring;
    };
    const Case table[] = {
        {false, 0, false, false}, {false, -1, false, false}, {false, 1, true, true}, {false, 12, true, true},
        {false, 7, true, true},   {true, 0, false, true},    {true, 3, true, true},
    };
    for (const Case& c : table) {
        const auto merchant = Merchant::make(QStringLiteral("Power Co"));
        merchant->setIsPinned(c.pinned);
        merchant->setRepeatMonths(c.repeatMonths);
        merchant->setRepeatsUntil(Date(0)); // long expired, and still recurring
        EXPECT_EQ(merchant->isRecurring(), c.recurring) << c.pinned << " " << c.repeatMonths;
        EXPECT_EQ(merchant->isPinnedOrRecurring(), c.pinnedOrRecurring) << c.pinned << " " << c.repeatMonths;
    }

    const auto pinned = Merchant::make(QStringLiteral("Pinned"));
    pinned->setIsPinned(true);
    // When the merchant is pinned the answer is settled, and the repeat interval isn't read.
    EXPECT_EQ(fieldsRead(pinned.get(), [&] { (void)pinned->isPinnedOrRecurring(); }),
              (std::set<int>{idx(Merchant::Field::isPinned)}));
    EXPECT_EQ(fieldsRead(pinned.get(), [&] { (void)pinned->isRecurring(); }),
              (std::set<int>{idx(Merchant::Field::repeatMonths)}));
    pinned->setIsPinned(false);
    // With the pin removed, the second condition is evaluated too, so both fields have to be
    // observed.
    EXPECT_EQ(fieldsRead(pinned.get(), [&] { (void)pinned->isPinnedOrRecurring(); }),
              (std::set<int>{idx(Merchant::Field::isPinned), idx(Merchant::Field::repeatMonths)}));
}

// ---------------------------------------------------------------------------
// The reading result behind `extracted`

ExtractedReceipt sampleResult()
{
    // A result with two values from different sources, plus text, a QR payload and a note, so that
    // the round trip below covers optional parts and lists and not just an empty shell.
    ExtractedReceipt result;
    result.setValue(ExtractedReceipt::Value{q("Café Luna"), 0.92, ExtractedReceipt::Source::ocr},
                    ExtractedReceipt::Field::merchant);
    // Values are kept as text with a confidence: this one is the normalized 12.50, while the
    // recognized text below has the comma as printed.
    result.setValue(ExtractedReceipt::Value{QStringLiteral("12.50"), 0.55, ExtractedReceipt::Source::model},
                    ExtractedReceipt::Field::total);
    result.qrPayloads = {QStringLiteral("https://example.invalid/r?id=1")};
    result.recognizedText = QStringLiteral("CAFE LUNA\nTOTAL 12,50");
    result.textSource = ExtractedReceipt::Source::ocr;
    result.notes = {QStringLiteral("The parts do not add up to the total.")};
    return result;
}

TEST(ModelExtracted, roundTripsThroughExtractionData)
{
    const auto receipt = Receipt::make(1, QStringLiteral("EUR"));
    // No stored data reads as no result, not as an empty one.
    EXPECT_EQ(receipt->extracted(), std::nullopt);

    const ExtractedReceipt result = sampleResult();
    receipt->setExtracted(result);
    ASSERT_TRUE(receipt->extractionData().has_value());
    // The field must hold exactly what the encoder gives, and decoding it must bring back an equal
    // result. Checking both keeps a matching mistake in writing and reading from going unseen.
    EXPECT_EQ(receipt->extractionData(), ExtractedReceipt::toStoredData(result));
    EXPECT_EQ(receipt->extracted(), std::optional(result));
    EXPECT_EQ(fieldsRead(receipt.get(), [&] { (void)receipt->extracted(); }),
              (std::set<int>{idx(Receipt::Field::extractionData)}));

    // Setting no result clears the stored data instead of storing an encoded empty result.
    receipt->setExtracted(std::nullopt);
    EXPECT_FALSE(receipt->extractionData().has_value());
}

TEST(ModelExtracted, unreadableOrNewerDataReadsAsNothing)
{
    struct Case {
        const char* name;
        const char* data;
        bool reads;
    };
    // Data is read up to version 1 and refused above it, since a newer layout could be misread.
    // Version 0 is accepted. JSON without the expected lists is treated like text that isn't JSON
    // at all: there is simply no result.
    const Case table[] = {
        {"not JSON", "not json", false},
        {"wrong shape", R"({"version":1})", false},
        {"newer version", R"({"version":2,"fields":[],"qrPayloads":[],"notes":[]})", false},
        {"version 0", R"({"version":0,"fields":[],"qrPayloads":[],"notes":[]})", true},
        {"current version", R"({"version":1,"fields":[],"qrPayloads":[],"notes":[]})", true},
    };
    for (const Case& c : table) {
        const auto receipt = Receipt::make(1, QStringLiteral("EUR"));
        receipt->setExtractionData(QByteArray(c.data));
        EXPECT_EQ(receipt->extracted().has_value(), c.reads) << c.name;
        // Reading never rewrites the stored data.
        EXPECT_EQ(receipt->extractionData(), std::optional(QByteArray(c.data))) << c.name;
    }
    const auto old = Receipt::make(1, QStringLiteral("EUR"));
    old->setExtractionData(QByteArray(R"({"version":0,"fields":[],"qrPayloads":[],"notes":[]})"));
    // An older result keeps the version it was written with and is not raised to the current one
    // on reading.
    EXPECT_EQ(old->extracted()->version, 0);
}

TEST(ModelExtracted, anUnencodableResultErasesTheStoredOne)
{
    const auto receipt = Receipt::make(1, QStringLiteral("EUR"));
    receipt->setExtracted(sampleResult());
    // Makes sure there is something to erase, otherwise the checks below would hold trivially.
    ASSERT_TRUE(receipt->extractionData().has_value());

    ExtractedReceipt broken = sampleResult();
    // JSON has no way to write NaN, so this one confidence value makes the entire result
    // impossible to encode.
    broken.setValue(
        ExtractedReceipt::Value{QStringLiteral("x"), std::nan(""), ExtractedReceipt::Source::rules},
        ExtractedReceipt::Field::tax);
    receipt->setExtracted(broken);
    // The earlier result must go as well. Keeping it would leave the receipt showing values that
    // the caller has just replaced.
    EXPECT_FALSE(receipt->extractionData().has_value());
    EXPECT_EQ(receipt->extracted(), std::nullopt);
}

// ---------------------------------------------------------------------------
// List attributes

TEST(ModelLists, storedAsCompactJsonArrays)
{
    EXPECT_EQ(SchemaV4::encodeStringList({}).toStdString(), "[]");
    // No spaces between entries; this exact form is what the schema defaults and stored bytes are
    // compared with.
    EXPECT_EQ(SchemaV4::encodeStringList({QStringLiteral("4821"), QStringLiteral("1111")}).toStdString(),
              R"(["4821","1111"])");

    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        std::vector<std::string> expected;
    };
    const Case table[] = {
        {"absent", std::nullopt, {}},
        {"empty data", QByteArray(), {}},
        {"not JSON", QByteArray("4821,1111"), {}},
        {"an object", QByteArray(R"({"a":"b"})"), {}},
        {"numbers", QByteArray("[4821]"), {}},
        {"a null entry", QByteArray(R"(["a",null])"), {}},
        {"spaced", QByteArray(R"([ "a" , "b" ])"), {"a", "b"}},
        {"escaped", QByteArray(R"(["a\/b","\u00e9"])"), {"a/b", "\xC3\xA9"}},
    };
    for (const Case& c : table)
        EXPECT_EQ(strings(SchemaV4::decodeStringList(c.stored)), c.expected) << c.name;
}

TEST(ModelLists, listFieldsAreStoredAsTheirJsonBytes)
{
    using Storage = objectstore::fields::Storage<QStringList>;
    // Lists live in a binary column, which is why a default is written as bytes in the schema
    // lines above.
    EXPECT_EQ(Storage::type, objectstore::AttributeType::binary);
    // Returns a marker if the variant holds something other than bytes, so a wrong type fails with
    // a readable message instead of a null pointer.
    const auto bytesOf = [](const AttributeValue& value) {
        const QByteArray* bytes = std::get_if<QByteArray>(&value);
        return bytes ? bytes->toStdString() : std::string("<not bytes>");
    };
    EXPECT_EQ(bytesOf(Storage::toStored({})), "[]");
    EXPECT_EQ(bytesOf(Storage::toStored({QStringLiteral("4821"), QStringLiteral("1111")})),
              R"(["4821","1111"])");

    struct Case {
        const char* name;
        AttributeValue stored;
        std::vector<std::string> expected;
        // Whether the value has the right storage type, which is separate from whether it can be
        // decoded.
        bool isStored;
    };
    // Bytes count as stored even when they are not a valid list; they just read as no entries. An
    // absent value does not count, and neither does a string, even if its text would be a valid
    // JSON list.
    const Case table[] = {
        {"absent", AttributeValue(), {}, false},
        {"a list", QByteArray(R"(["b","a","b"])"), {"b", "a", "b"}, true},
        {"an empty list", QByteArray("[]"), {}, true},
        {"empty data", QByteArray(), {}, true},
        {"not JSON", QByteArray("4821,1111"), {}, true},
        {"numbers", QByteArray("[4821]"), {}, true},
        {"text holding a list", QStringLiteral(R"(["a"])"), {}, false},
    };
    for (const Case& c : table) {
        EXPECT_EQ(strings(Storage::fromStored(c.stored)), c.expected) << c.name;
        EXPECT_EQ(Storage::isStored(c.stored), c.isStored) << c.name;
    }
}

TEST(ModelLists, everyListFieldReadsBackAsWrittenOrderAndDuplicatesIncluded)
{
    struct Case {
        const char* name;
        // Writes a list to a fresh object through the typed setter and returns what the getter
        // gives, so the loop below can treat fields of different classes alike.
        std::function<QStringList(const QStringList&)> roundTrip;
    };
    // One row for each of the seven list fields in the schema, so a setter wired to its
    // neighbour's field is found by name.
    const Case table[] = {
        {"Merchant.otherNames",
         [](const QStringList& v) {
             const auto m = Merchant::make({});
             m->setOtherNames(v);
             return m->otherNames();
         }},
        {"Merchant.declinedNames",
         [](const QStringList& v) {
             const auto m = Merchant::make({});
             m->setDeclinedNames(v);
             return m->declinedNames();
         }},
        {"Merchant.skippedPeriods",
         [](const QStringList& v) {
             const auto m = Merchant::make({});
             m->setSkippedPeriods(v);
             return m->skippedPeriods();
         }},
        {"DocumentType.hiddenFields",
         [](const QStringList& v) {
             const auto t = DocumentType::make({}, {});
             t->setHiddenFields(v);
             return t->hiddenFields();
         }},
        {"DocumentType.fieldOrder",
         [](const QStringList& v) {
             const auto t = DocumentType::make({}, {});
             t->setFieldOrder(v);
             return t->fieldOrder();
         }},
        {"CustomField.choices",
         [](const QStringList& v) {
             const auto f = CustomField::make({}, CustomFieldKind::choice);
             f->setChoices(v);
             return f->choices();
         }},
        {"PaymentCard.lastFours",
         [](const QStringList& v) {
             const auto c = PaymentCard::make({}, {});
             c->setLastFours(v);
             return c->lastFours();
         }},
    };
    // Chosen to break careless encoding: a repeated entry, an order that isn't sorted, a letter
    // outside ASCII, an entry without text, and quotes, a slash and a backslash that need care in
    // JSON.
    const QStringList values{QStringLiteral("b"), QStringLiteral("a"),
                             QStringLiteral("b"), q("Zoë"),
                             QString(),           QStringLiteral("say \"hi\" / \\ bye")};
    for (const Case& c : table) {
        EXPECT_EQ(c.roundTrip(values), values) << c.name;
        // Writing no entries must read back as an empty list, through the same path as the full
        // one.
        EXPECT_TRUE(c.roundTrip({}).isEmpty()) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Payment cards without a store

TEST(PaymentCardRules, lastFourKeepsOnlyAsciiDigits)
{
    struct Case {
        std::optional<QString> text;
        std::optional<QString> expected;
    };
    // Anything but the digits 0 to 9 is dropped first, then the last four are taken: \"12-34-56\"
    // becomes 123456 and then 3456. With fewer than four digits left there is no result, as for
    // \"12 3\". Digits of other scripts are dropped and not converted, so a number written wholly
    // in them gives nothing. In the mixed case the literal is split in two because the hex escape
    // would otherwise swallow the 2 that follows it.
    const Case table[] = {
        {QStringLiteral("Visa **** 4821"), QStringLiteral("4821")},
        {QStringLiteral("12-34-56"), QStringLiteral("3456")},
        {QStringLiteral("123456"), QStringLiteral("3456")},
        {QStringLiteral("1234"), QStringLiteral("1234")},
        {QStringLiteral("12 3"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        {q("\xEF\xBC\x94\xEF\xBC\x98\xEF\xBC\x92\xEF\xBC\x91"), std::nullopt}, // full-width 4821
        {q("\xD9\xA4\xD9\xA8\xD9\xA2\xD9\xA1"), std::nullopt},                 // Arabic-Indic 4821
        {q("1\xEF\xBC\x92"
           "2a3b4"),
         QStringLiteral("1234")}, // full-width digit dropped
    };
    for (const Case& c : table)
        EXPECT_EQ(PaymentCards::lastFour(c.text), c.expected) << str(c.text);
}

TEST(PaymentCardRules, theFirstCardInTheGivenOrderWins)
{
    // Both cards claim 4821, so the order of the list has to decide. The sort order set on the
    // second card agrees with that list.
    const auto a = PaymentCard::make(QStringLiteral("A"), {QStringLiteral("4821")});
    const auto b = PaymentCard::make(QStringLiteral("B"), {QStringLiteral("1111"), QStringLiteral("4821")});
    b->setSortOrder(1);
    const QList<std::shared_ptr<PaymentCard>> cards{a, b};

    const QHash<QString, QString> names = PaymentCards::namesByDigits(cards);
    // Three entries on two cards make two keys, because 4821 is shared and the later card must not
    // replace the earlier one.
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(names.value(QStringLiteral("4821")).toStdString(), "A");
    EXPECT_EQ(names.value(QStringLiteral("1111")).toStdString(), "B");
    // The text is reduced to its last four digits before the search, so surrounding words or
    // masking don't matter.
    EXPECT_EQ(PaymentCards::card(QStringLiteral("Visa ending 4821"), cards), a);
    EXPECT_EQ(PaymentCards::card(QStringLiteral("xx1111"), cards), b);
    EXPECT_EQ(PaymentCards::card(QStringLiteral("9999"), cards), nullptr);
    // Three digits are too few to identify a card, even though a card contains them; there is no
    // partial matching.
    EXPECT_EQ(PaymentCards::card(QStringLiteral("482"), cards), nullptr);
    EXPECT_EQ(str(PaymentCards::cardName(QStringLiteral("**4821"), names)), "A");
    EXPECT_EQ(PaymentCards::cardName(QStringLiteral("9999"), names), std::nullopt);
    // Without digits there is nothing to look up, and the answer is no name.
    EXPECT_EQ(PaymentCards::cardName(std::nullopt, names), std::nullopt);
}

TEST(PaymentCardRules, assignDigitsMovesTheNumberToOneCard)
{
    // The number is on the first card twice, so removing only the first match would leave a copy
    // behind.
    const auto a = PaymentCard::make(
        QStringLiteral("A"), {QStringLiteral("4821"), QStringLiteral("1111"), QStringLiteral("4821")});
    const auto b = PaymentCard::make(QStringLiteral("B"), {QStringLiteral("2222")});
    const QList<std::shared_ptr<PaymentCard>> cards{a, b};

    // Moves the number: each copy leaves the other card, and it is appended after the digits the
    // target already has.
    EXPECT_TRUE(PaymentCards::assignDigits(QStringLiteral("**** **** **** 4821"), b, cards));
    EXPECT_EQ(strings(a->lastFours()), (std::vector<std::string>{"1111"}));
    EXPECT_EQ(strings(b->lastFours()), (std::vector<std::string>{"2222", "4821"}));

    // Repeating the call still reports success, as the card does end up with the number, but it
    // must not be added a second time.
    EXPECT_TRUE(PaymentCards::assignDigits(QStringLiteral("**** **** **** 4821"), b, cards));
    EXPECT_EQ(strings(a->lastFours()), (std::vector<std::string>{"1111"}));
    EXPECT_EQ(strings(b->lastFours()), (std::vector<std::string>{"2222", "4821"}));

    // With fewer than four digits, or no text at all, the call returns false before changing any
    // card; the lists below are the same as before.
    EXPECT_FALSE(PaymentCards::assignDigits(QStringLiteral("111"), a, cards));
    EXPECT_FALSE(PaymentCards::assignDigits(std::nullopt, a, cards));
    EXPECT_EQ(strings(a->lastFours()), (std::vector<std::string>{"1111"}));
    EXPECT_EQ(strings(b->lastFours()), (std::vector<std::string>{"2222", "4821"}));
}

TEST(PaymentCardRules, assignDigitsTellsCardsApartByObjectNotById)
{
    const auto a = PaymentCard::make(QStringLiteral("A"), {QStringLiteral("4821")});
    const auto twin = PaymentCard::make(QStringLiteral("Twin"), {});
    // Gives two separate cards the same id. If the target were recognized by id, the first card
    // would be taken for it and keep its number, leaving 4821 on both.
    twin->setId(a->id());
    EXPECT_TRUE(PaymentCards::assignDigits(QStringLiteral("4821"), twin, {a, twin}));
    EXPECT_TRUE(a->lastFours().isEmpty());
    EXPECT_EQ(strings(twin->lastFours()), (std::vector<std::string>{"4821"}));
}

// ---------------------------------------------------------------------------
// Recurring bills

TEST(RecurringBillValues, periodKeysAreYearAndMonth)
{
    struct Case {
        int year;
        int month;
        const char* expected;
    };
    // The year is padded to four digits and the month to two, as in 0987-01, so keys in text order
    // are also in date order.
    const Case table[] = {{2024, 3, "2024-03"}, {2025, 12, "2025-12"}, {987, 1, "0987-01"}};
    for (const Case& c : table)
        EXPECT_EQ(RecurringBills::periodKey(c.year, c.month).toStdString(), c.expected);

    const RecurringBills::Period march{Date(1), Date(2), RecurringBills::periodKey(2024, 3)};
    EXPECT_EQ(march, (RecurringBills::Period{Date(1), Date(2), QStringLiteral("2024-03")}));
    // Only the second date differs, so equality must take in the dates and not just the key.
    EXPECT_NE(march, (RecurringBills::Period{Date(1), Date(3), QStringLiteral("2024-03")}));
}

TEST(RecurringBillValues, scheduleRawValuesAreMonths)
{
    using RecurringBills::Schedule;
    // The listing follows declaration order, and the raw values checked next are the number of
    // months between bills.
    const auto cases = allCases<Schedule>();
    EXPECT_EQ(
        std::vector<Schedule>(cases.begin(), cases.end()),
        (std::vector<Schedule>{Schedule::never, Schedule::monthly, Schedule::quarterly, Schedule::yearly}));
    std::vector<long long> raws;
    for (Schedule schedule : cases)
        raws.push_back(rawValue(schedule));
    EXPECT_EQ(raws, (std::vector<long long>{0, 1, 3, 12}));
    EXPECT_EQ(fromRaw<Schedule>(3), Schedule::quarterly);
    // An interval of two months has no schedule, so the conversion gives none instead of the
    // nearest one.
    EXPECT_EQ(fromRaw<Schedule>(2), std::nullopt);
    // Encoded as the bare number of months, not as a name or a quoted string.
    EXPECT_EQ(json::encode(Schedule::yearly).value().toStdString(), "12");
}

TEST(ModelReceipt, isBeingReadWhileReadingIsPendingOrUnderWay)
{
    auto receipt = Receipt::make(Decimal(1), QStringLiteral("EUR"));
    // Covers the five states one by one on the same receipt. Waiting and running both count as
    // being read; done and failed are final, and none means that no reading was asked for.
    for (const auto& [state, reading] :
         {std::pair{ExtractionState::none, false}, std::pair{ExtractionState::pending, true},
          std::pair{ExtractionState::reading, true}, std::pair{ExtractionState::done, false},
          std::pair{ExtractionState::failed, false}}) {
        receipt->setExtractionState(state);
        EXPECT_EQ(receipt->isBeingRead(), reading) << foundation::rawValue(state).toStdString();
    }
}

} // namespace
} // namespace qb::core
