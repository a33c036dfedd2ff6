// The duplicate-merge pass after sync: identity keys and keepers, the folds
// of every kind on a real store, the same keepers whatever the store's order,
// a second run that finds nothing, and a store left without dangling links.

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
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Transfer/SyncMerge.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "StoreAssertions.h"
#include "StoreTest.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::succeeded;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

// An id whose text begins with `prefix` (two hex digits) and ends with `n`.
QUuid uid(const char* prefix, int n = 0)
{
    // The prefix fills the first two hex digits and n the last twelve places as a zero-padded
    // decimal, so uid("D0", 1) is D0000000-0000-4000-8000-000000000001. Ids therefore sort by
    // prefix first, which the tests of keepers rely on. Text that does not parse records a failure
    // and gives a null id.
    const QString text = QLatin1String(prefix) + QStringLiteral("000000-0000-4000-8000-") +
                         QStringLiteral("%1").arg(n, 12, 10, QLatin1Char('0'));
    const std::optional<QUuid> id = foundation::uuid::fromString(text);
    EXPECT_TRUE(id) << text.toStdString();
    return id.value_or(QUuid());
}

Date at(double hours)
{
    // Tests name moments as hours from one fixed base, and just the order and the distances
    // matter: at(10) and at(11) are an hour apart, and at(-24) is a day before the base.
    return Date(800'000'000.0 + hours * 3600.0);
}

std::optional<Date> maybeAt(std::optional<double> hours)
{
    return hours ? std::optional<Date>(at(*hours)) : std::nullopt;
}

std::optional<QString> maybeText(std::optional<const char*> text)
{
    return text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt;
}

template <typename Model>
std::shared_ptr<Model> withID(std::shared_ptr<Model> object, const QUuid& id)
{
    object->setId(id);
    return object;
}

template <typename Model>
QList<std::shared_ptr<Model>> all(ModelContext& context)
{
    // Rows come in whatever order the store gives, as the descriptor asks for none. A failed fetch
    // is recorded and yields an empty list, so the caller goes on with no rows.
    auto rows = context.fetch<Model>(FetchDescriptor::of<Model>());
    EXPECT_TRUE(rows.ok());
    return rows.ok() ? *rows : QList<std::shared_ptr<Model>>();
}

// Scans the fetched rows, which reflect changes that the context has not saved yet; the merge test
// relies on that to look for removed rows before it saves. With several rows under one id it
// returns the first, and nullptr means that no row has the id.
template <typename Model>
std::shared_ptr<Model> byID(ModelContext& context, const QUuid& id)
{
    for (const auto& row : all<Model>(context)) {
        if (row->id() == id)
            return row;
    }
    return nullptr;
}

template <typename Model>
QList<QUuid> ids(const QList<std::shared_ptr<Model>>& rows)
{
    QList<QUuid> result;
    for (const auto& row : rows)
        result.append(row->id());
    return result;
}

// Reduces groups to ids and keeps both orders, that of the groups and that of the rows in each,
// where the keeper comes first. Comparing the result thus checks the choice of keeper as well.
template <typename Model>
QList<QList<QUuid>> groupIDs(const QList<QList<std::shared_ptr<Model>>>& groups)
{
    QList<QList<QUuid>> result;
    for (const auto& group : groups)
        result.append(ids(group));
    return result;
}

QByteArray stored(const ReceiptFilter& filter)
{
    return filter.encoded().value();
}

// Fixed ids of the library every merge test starts from.
namespace id {
// Where no date or other state decides, the keeper is the row with the lowest id, so the keepers
// here have smaller prefixes than their duplicates: 0A before 9F and B3, 10 before 20, C0 before
// C1.
const QUuid food0A = uid("0A"), food9F = uid("9F"), foodB3 = uid("B3"), handmade = uid("0C");
const QUuid book1 = uid("01"), book2 = uid("02"), bookLoose = uid("03");
const QUuid travelKeeper = uid("10"), travelDuplicate = uid("20"), other = uid("21");
const QUuid acme = uid("30"), acmeDuplicate = uid("40");
const QUuid importLive = uid("50"), importDeleted = uid("51"), importOtherTotal = uid("52");
const QUuid typeKeeper = uid("60"), typeDuplicate = uid("61");
const QUuid fieldKeeper = uid("70"), fieldDuplicate = uid("71");
const QUuid folderKeeper = uid("80"), folderDuplicate = uid("81"), child = uid("82");
const QUuid smart = uid("83"), undecodable = uid("84"), fromSearch1 = uid("85"), fromSearch2 = uid("86");
const QUuid search = uid("87");
const QUuid sharedImported = uid("A0"), sharedHandmade = uid("A1");
const QUuid visa = uid("C0"), visaDuplicate = uid("C1");
const QUuid r1 = uid("D0", 1), r2 = uid("D0", 2), r3 = uid("D0", 3);
const QUuid coffee1 = uid("E0"), coffee2 = uid("E1"), coffeeUpper = uid("E2"), ruleByDuplicate = uid("E3"),
            ruleByKeeper = uid("E4");
} // namespace id

// The bytes do not parse as a filter but contain the id of a category that is merged away. A
// rewrite that replaced ids as plain text would change them, and the comparison after the merge
// would show it. The id constants are defined earlier in the same source, so they are initialised
// first.
const QByteArray undecodableBytes = QByteArrayLiteral("{not a filter ") + id::foodB3.toByteArray();

// A library holding duplicates of every kind, inserted in the given order
// of rows (or its reverse), so the store hands them back in that order.
void seedLibrary(ModelContext& context, bool reversed)
{
    std::vector<std::shared_ptr<objectstore::PersistentModel>> rows;
    // Collects each object as its base type for the insertion at the end, yet returns it with its
    // own type, so that the setters stay within reach. Links are made while nothing is in the
    // context yet, which leaves the insertion order free to vary.
    auto add = [&](auto object) {
        rows.push_back(object);
        return object;
    };

    // The oldest of the three is in the middle, so it is neither the first nor the last row in
    // either insertion order. Keeping a row by its position would pick the wrong one.
    for (double hours : {3.0, 1.0, 2.0}) {
        auto settings = add(LibrarySettings::make(RegionProfile::unitedStates));
        settings->setCreatedAt(at(hours));
    }
    auto stateOld = add(MigrationState::make());
    stateOld->setCreatedAt(at(1));
    auto stateNew = add(MigrationState::make());
    stateNew->setCreatedAt(at(2));
    stateNew->setLegacyImportedAt(at(5));
    stateNew->setLegacyModelVersion(2);

    auto food0A = add(withID(
        ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#8E8E93")),
        id::food0A));
    auto food9F = add(withID(
        ReceiptCategory::make(QStringLiteral("Meals"), QStringLiteral("tag"), QStringLiteral("#8E8E93")),
        id::food9F));
    auto foodB3 = add(withID(
        ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#8E8E93")),
        id::foodB3));
    // The seed key makes these one category although 9F is named "Meals". Only B3 has a tax line
    // and a percentage, so the keeper 0A can have them at the end only if the merge copies them
    // over.
    for (const auto& category : {food0A, food9F, foodB3})
        category->setSeedKey(QStringLiteral("food"));
    foodB3->setTaxLineRaw(QStringLiteral("business.meals"));
    foodB3->setDeductiblePercent(Decimal(50));
    // Named like a seeded one, made by hand: never its duplicate.
    add(withID(
        ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("tag"), QStringLiteral("#8E8E93")),
        id::handmade));

    // Equal legacy ids pair book1 and book2 despite their different names, while bookLoose has the
    // name and year of book1 but no legacy id and must stay. Its default category is the duplicate
    // B3, so it also shows that the category merge redirects books that are not merged themselves.
    auto book1 = add(withID(Book::make(QStringLiteral("2024"), 2024), id::book1));
    auto book2 = add(withID(Book::make(QStringLiteral("Taxes 2024"), 2024), id::book2));
    book1->setLegacyID(QStringLiteral("L-book"));
    book2->setLegacyID(QStringLiteral("L-book"));
    book2->setDefaultCategory(food0A);
    auto bookLoose = add(withID(Book::make(QStringLiteral("2024"), 2024), id::bookLoose));
    bookLoose->setDefaultCategory(foodB3);

    // A leading space, a small letter and an accent separate the two spellings, and all three are
    // ignored when tags are compared.
    auto travel = add(withID(ReceiptTag::make(QStringLiteral("Travel")), id::travelKeeper));
    auto travelDuplicate = add(withID(ReceiptTag::make(QStringLiteral(" trável")), id::travelDuplicate));
    auto other = add(withID(ReceiptTag::make(QStringLiteral("Other")), id::other));

    // The digits of the tax id are the same in both, so the "EL" in front does not keep them
    // apart. The duplicate alone has a schedule, a pin, notes and a default book, and the keeper
    // must end with all of them. That book is itself a duplicate, so the link is affected by two
    // merges.
    auto acme = add(withID(Merchant::make(QStringLiteral("ACME")), id::acme));
    acme->setTaxID(QStringLiteral("EL 123456789"));
    acme->setOtherNames({QStringLiteral("Acme Inc")});
    auto acmeDuplicate = add(withID(Merchant::make(QStringLiteral("acme ")), id::acmeDuplicate));
    acmeDuplicate->setTaxID(QStringLiteral("123456789"));
    acmeDuplicate->setOtherNames({QStringLiteral("ACME INC"), QStringLiteral("Acme Shop")});
    acmeDuplicate->setRepeatMonths(1);
    acmeDuplicate->setRepeatsFrom(at(0));
    acmeDuplicate->setExpectedDay(15);
    acmeDuplicate->setIsPinned(true);
    acmeDuplicate->setDefaultNotes(QStringLiteral("monthly"));
    acmeDuplicate->setDefaultBook(book2);

    auto typeKeeper = add(
        withID(DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text")), id::typeKeeper));
    auto typeDuplicate = add(
        withID(DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text")), id::typeDuplicate));
    typeKeeper->setSourceID(QStringLiteral("type-1"));
    typeDuplicate->setSourceID(QStringLiteral("type-1"));
    typeDuplicate->setDefaultBook(book2);

    auto fieldKeeper =
        add(withID(CustomField::make(QStringLiteral("Project"), CustomFieldKind::text), id::fieldKeeper));
    auto fieldDuplicate =
        add(withID(CustomField::make(QStringLiteral("Project"), CustomFieldKind::text), id::fieldDuplicate));
    fieldKeeper->setSourceID(QStringLiteral("field-1"));
    fieldDuplicate->setSourceID(QStringLiteral("field-1"));
    // The keeper is switched off explicitly and expected on after the merge, so the setting has to
    // come from the duplicate. The duplicate's only type is a duplicate too, and the field must
    // end up with the kept type alone.
    fieldKeeper->setShowsWithoutType(false);
    fieldDuplicate->setDocumentTypes({typeDuplicate});

    auto folderKeeper = add(withID(Folder::make(QStringLiteral("Trips")), id::folderKeeper));
    auto folderDuplicate = add(withID(Folder::make(QStringLiteral("Trips")), id::folderDuplicate));
    folderKeeper->setSourceID(QStringLiteral("folder-1"));
    folderDuplicate->setSourceID(QStringLiteral("folder-1"));
    auto child = add(withID(Folder::make(QStringLiteral("Rome")), id::child));
    child->setParent(folderDuplicate);
    // All ids but one in this filter belong to rows that go away: in the scope, in a plain token,
    // inside anyOf, inside a condition and as a card. The rewrite must reach each of these places
    // and leave the tag named other alone.
    auto smart = add(withID(Folder::make(QStringLiteral("Smart")), id::smart));
    smart->setFilterData(stored(
        ReceiptFilter(Scope::folder(id::folderDuplicate), QString(),
                      {Token::category(id::foodB3),
                       Token::anyOf({Token::book(id::book2), Token::tag(id::other)}), Token::condition([] {
                           SmartCondition rule(SmartCondition::Field::tag, SmartCondition::Operator::is);
                           rule.reference = id::travelDuplicate;
                           return rule;
                       }()),
                       Token::card(id::visaDuplicate)})));
    auto broken = add(withID(Folder::make(QStringLiteral("Broken")), id::undecodable));
    broken->setFilterData(undecodableBytes);
    // Both folders have the same source id, built from the saved search's id, yet they must
    // survive: the prefix exempts them from grouping.
    for (const QUuid& each : {id::fromSearch1, id::fromSearch2}) {
        auto folder = add(withID(Folder::make(QStringLiteral("Saved")), each));
        folder->setSourceID(QStringLiteral("savedSearch.") + foundation::uuid::toString(id::search));
        folder->setFilterData(stored(ReceiptFilter(Scope::all(), QStringLiteral("x"), {})));
    }
    // Points at 9F where the smart folder points at B3, so the redirect is checked for both
    // duplicates of the category.
    auto search = add(withID(SavedSearch::make(QStringLiteral("Meals")), id::search));
    search->setQueryData(stored(ReceiptFilter(Scope::category(id::food9F), QString(), {})));

    // r1 hangs on the duplicates for its category, one tag, merchant, type and one folder. It is
    // filed in both the kept folder and its duplicate, so a plain replacement would file it twice
    // in the same one.
    auto r1 = add(withID(Receipt::make(Decimal(12), QStringLiteral("USD")), id::r1));
    r1->setCategory(foodB3);
    r1->setTags({travelDuplicate, other});
    r1->setMerchant(acmeDuplicate);
    r1->setDocumentType(typeDuplicate);
    r1->setFolders({folderKeeper, folderDuplicate});
    auto value = add(CustomFieldValue::make());
    value->setText(QStringLiteral("Rome"));
    value->setField(fieldDuplicate);
    value->setReceipt(r1);
    auto r2 = add(withID(Receipt::make(Decimal(20), QStringLiteral("USD")), id::r2));
    r2->setCategory(food9F);
    r2->setTags({travel, travelDuplicate});
    r2->setFolders({folderDuplicate});
    r2->setBook(book2);
    auto r3 = add(withID(Receipt::make(Decimal(30), QStringLiteral("USD")), id::r3));
    r3->setBook(book2);
    r3->setDeletedAt(at(4));

    // One imported receipt brought in twice: the live copy stays even though
    // the one in Recently Deleted was imported first; a third copy with
    // another total is another receipt.
    auto importLive = add(withID(Receipt::make(Decimal(9), QStringLiteral("USD")), id::importLive));
    importLive->setImportedAt(at(10));
    auto importDeleted = add(withID(Receipt::make(Decimal(9), QStringLiteral("USD")), id::importDeleted));
    importDeleted->setImportedAt(at(9));
    importDeleted->setDeletedAt(at(11));
    auto importOther = add(withID(Receipt::make(Decimal(11), QStringLiteral("USD")), id::importOtherTotal));
    importOther->setImportedAt(at(10));
    // The three agree in legacy id and purchase date. The first two also agree in total and make
    // one group; the third differs in total alone, 11 against 9.
    for (const auto& receipt : {importLive, importDeleted, importOther}) {
        receipt->setLegacyID(QStringLiteral("L-receipt"));
        receipt->setPurchaseDate(at(-24));
    }

    // Receipts sharing an id: two imported an hour apart, two made by hand.
    for (double hours : {11.0, 10.0}) {
        // Both rows get the same id, so the hour is written into the notes to tell them apart
        // later: of "11" and "10", only the receipt noted "10" may remain.
        auto receipt = add(withID(Receipt::make(Decimal(5), QStringLiteral("USD")), id::sharedImported));
        receipt->setImportedAt(at(hours));
        receipt->setNotes(QString::number(hours));
    }
    for (double hours : {7.0, 6.0}) {
        // Without import dates neither receipt is treated as a copy of the other, so both stay.
        // The one from hour 6 keeps the id and the one from hour 7 gets another.
        auto receipt = add(withID(Receipt::make(Decimal(5), QStringLiteral("USD")), id::sharedHandmade));
        receipt->setCreatedAt(at(hours));
        receipt->setNotes(QString::number(hours));
    }

    // The names match once case and a trailing space are ignored. The lists overlap in "1234", so
    // the kept card must gain "5678" and nothing else.
    add(withID(PaymentCard::make(QStringLiteral("Visa"), {QStringLiteral("1234")}), id::visa));
    add(withID(PaymentCard::make(QStringLiteral("VISA "), {QStringLiteral("1234 "), QStringLiteral("5678")}),
               id::visaDuplicate));

    // Case and runs of spaces in the text are ignored, but the merchant name counts letter for
    // letter, so coffee2 joins coffee1 while coffeeUpper stays apart.
    auto coffee1 =
        add(withID(ReadingRule::make(QStringLiteral("Coffee  Shop"), QStringLiteral("Acme")), id::coffee1));
    auto coffee2 =
        add(withID(ReadingRule::make(QStringLiteral("coffee shop"), QStringLiteral("Acme")), id::coffee2));
    add(withID(ReadingRule::make(QStringLiteral("coffee shop"), QStringLiteral("ACME")), id::coffeeUpper));
    // After the category and book steps these two name the same keepers.
    auto byDuplicate =
        add(withID(ReadingRule::make(QStringLiteral("Lunch"), std::nullopt), id::ruleByDuplicate));
    // The keys of these two rules become equal only after B3 has turned into 0A and book2 into
    // book1. The pass must therefore rewrite the ids in rules before it compares rules. The
    // survivor is the rule that named the duplicates, as E3 sorts before E4.
    byDuplicate->setCategoryID(id::foodB3);
    byDuplicate->setBookID(id::book2);
    auto byKeeper = add(withID(ReadingRule::make(QStringLiteral("lunch"), std::nullopt), id::ruleByKeeper));
    byKeeper->setCategoryID(id::food0A);
    byKeeper->setBookID(id::book1);

    // Reversing the rows changes nothing but the insertion order, so both runs of the test must
    // end with the same library.
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    for (const auto& row : rows)
        context.insert(row);
}

// Rows the pass removes from the seeded library.
constexpr qint64 seededDuplicates = 2 /* settings */ + 1 /* migration state */ + 2 /* categories */ +
                                    1 /* books */ + 1 /* tags */ + 1 /* merchants */ + 1 /* imported */ +
                                    1 /* document types */ + 1 /* custom fields */ + 1 /* folders */ +
                                    1 /* shared id */ + 1 /* cards */ + 2 /* reading rules */;

class SyncMergeTest : public testsupport::StoreTest<&SchemaV4::schema>,
                      public testing::WithParamInterface<bool> {};

// Every kind merged as its fold says, whatever order the store returns rows
// in; a second run removes nothing; the saved store has no dangling links.
TEST_P(SyncMergeTest, MergesEveryKindIntoTheSameKeepers)
{
    {
        // The seeding context is gone before the merge starts, so the pass works on rows read from
        // the store and not on the objects built above.
        ModelContext context(*container_);
        seedLibrary(context, GetParam());
        ASSERT_TRUE(succeeded(context.save()));
    }
    ModelContext context(*container_);
    auto merged = SyncMerge::mergeDuplicates(context);
    ASSERT_TRUE(merged.ok());
    // The counts in seededDuplicates add up to 16. The hand-made receipt that loses its shared id
    // is not among them, because it gets a new id and is not removed.
    EXPECT_EQ(*merged, seededDuplicates);

    // Settings and migration state: the oldest stays and takes what it lacks.
    auto settings = all<LibrarySettings>(context);
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0]->createdAt(), at(1));
    auto states = all<MigrationState>(context);
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states[0]->createdAt(), at(1));
    EXPECT_EQ(states[0]->legacyImportedAt(), at(5));
    EXPECT_EQ(states[0]->legacyModelVersion(), 2);

    // Categories: 0A keeps, takes the tax line and the deductible share.
    auto categories = all<ReceiptCategory>(context);
    EXPECT_EQ(ids(categories).size(), 2);
    auto food = byID<ReceiptCategory>(context, id::food0A);
    ASSERT_TRUE(food);
    EXPECT_EQ(food->name(), QStringLiteral("Food"));
    EXPECT_EQ(food->taxLineRaw(), QStringLiteral("business.meals"));
    EXPECT_EQ(food->deductiblePercent(), Decimal(50));
    EXPECT_TRUE(byID<ReceiptCategory>(context, id::handmade));
    auto r1 = byID<Receipt>(context, id::r1);
    auto r2 = byID<Receipt>(context, id::r2);
    auto r3 = byID<Receipt>(context, id::r3);
    ASSERT_TRUE(r1 && r2 && r3);
    // Comparing shared_ptr is by address, so these checks also need the context to hand out one
    // object for one row.
    EXPECT_EQ(r1->category(), food);
    EXPECT_EQ(r2->category(), food);
    EXPECT_EQ(byID<Book>(context, id::bookLoose)->defaultCategory(), food);

    // Books: receipts (Recently Deleted too) and defaults move; rules follow.
    auto book = byID<Book>(context, id::book1);
    ASSERT_TRUE(book);
    EXPECT_FALSE(byID<Book>(context, id::book2));
    EXPECT_EQ(r2->book(), book);
    EXPECT_EQ(r3->book(), book);
    EXPECT_EQ(r3->deletedAt(), at(4));
    EXPECT_FALSE(r2->deletedAt());
    // book1 had no default category of its own; this one came from book2. The default book of the
    // kept document type likewise comes from its duplicate, which named book2.
    EXPECT_EQ(book->defaultCategory(), food);
    EXPECT_EQ(byID<DocumentType>(context, id::typeKeeper)->defaultBook(), book);

    // Tags: the keeper once, appended where it was missing.
    auto travel = byID<ReceiptTag>(context, id::travelKeeper);
    auto other = byID<ReceiptTag>(context, id::other);
    EXPECT_FALSE(byID<ReceiptTag>(context, id::travelDuplicate));
    // r1 lost its first tag, and the keeper was added after the remaining one, so the order
    // changes. r2 already had the keeper, and only the duplicate was taken out.
    EXPECT_EQ(r1->tags(), (QList<std::shared_ptr<ReceiptTag>>{other, travel}));
    EXPECT_EQ(r2->tags(), (QList<std::shared_ptr<ReceiptTag>>{travel}));

    // Merchants: receipts, united names, the schedule and empty defaults.
    auto acme = byID<Merchant>(context, id::acme);
    ASSERT_TRUE(acme);
    EXPECT_FALSE(byID<Merchant>(context, id::acmeDuplicate));
    EXPECT_EQ(r1->merchant(), acme);
    EXPECT_EQ(acme->name(), QStringLiteral("ACME"));
    EXPECT_EQ(acme->taxID(), QStringLiteral("EL 123456789"));
    // "ACME INC" matches the keeper's "Acme Inc" once case is ignored, so it is dropped and the
    // keeper's spelling stays; "Acme Shop" is new and goes at the end.
    EXPECT_EQ(acme->otherNames(), (QStringList{QStringLiteral("Acme Inc"), QStringLiteral("Acme Shop")}));
    EXPECT_EQ(acme->repeatMonths(), 1);
    EXPECT_EQ(acme->repeatsFrom(), at(0));
    EXPECT_EQ(acme->expectedDay(), 15);
    EXPECT_TRUE(acme->isPinned());
    EXPECT_EQ(acme->defaultNotes(), QStringLiteral("monthly"));
    EXPECT_EQ(acme->defaultBook(), book);

    // Imported receipts: the live copy stays; another total is no copy.
    EXPECT_TRUE(byID<Receipt>(context, id::importLive));
    EXPECT_FALSE(byID<Receipt>(context, id::importDeleted));
    EXPECT_TRUE(byID<Receipt>(context, id::importOtherTotal));

    // Document types and custom fields: receipts, values and links move.
    auto type = byID<DocumentType>(context, id::typeKeeper);
    auto field = byID<CustomField>(context, id::fieldKeeper);
    EXPECT_FALSE(byID<DocumentType>(context, id::typeDuplicate));
    EXPECT_FALSE(byID<CustomField>(context, id::fieldDuplicate));
    EXPECT_EQ(r1->documentType(), type);
    EXPECT_EQ(ids(field->documentTypes()), QList<QUuid>{id::typeKeeper});
    EXPECT_TRUE(field->showsWithoutType());
    ASSERT_EQ(r1->customValues().size(), 1);
    EXPECT_EQ(r1->customValues()[0]->field(), field);
    EXPECT_EQ(r1->customValues()[0]->text(), QStringLiteral("Rome"));

    // Folders: receipts filed once, children moved, saved-search folders
    // never grouped.
    auto folder = byID<Folder>(context, id::folderKeeper);
    EXPECT_FALSE(byID<Folder>(context, id::folderDuplicate));
    EXPECT_EQ(r1->folders(), QList<std::shared_ptr<Folder>>{folder});
    EXPECT_EQ(r2->folders(), QList<std::shared_ptr<Folder>>{folder});
    EXPECT_EQ(byID<Folder>(context, id::child)->parent(), folder);
    EXPECT_TRUE(byID<Folder>(context, id::fromSearch1));
    EXPECT_TRUE(byID<Folder>(context, id::fromSearch2));

    // Stored filters name the keepers; undecodable bytes stay as they were.
    SmartCondition tagRule(SmartCondition::Field::tag, SmartCondition::Operator::is);
    tagRule.reference = id::travelKeeper;
    // Compares whole filters, so scope, tokens and nesting must be as before, with the ids alone
    // replaced: B3 by 0A, book2 by book1, and likewise inside the condition and for the card.
    EXPECT_EQ(byID<Folder>(context, id::smart)->filter(),
              ReceiptFilter(Scope::folder(id::folderKeeper), QString(),
                            {Token::category(id::food0A),
                             Token::anyOf({Token::book(id::book1), Token::tag(id::other)}),
                             Token::condition(tagRule), Token::card(id::visa)}));
    EXPECT_EQ(byID<Folder>(context, id::undecodable)->filterData(), undecodableBytes);
    const auto searchFilter =
        ReceiptFilter::fromStoredData(byID<SavedSearch>(context, id::search)->queryData());
    ASSERT_TRUE(searchFilter);
    EXPECT_EQ(searchFilter->scope, Scope::category(id::food0A));

    // Receipts sharing an id: the earlier import stays; of two made by hand
    // both stay and the earlier created keeps the id.
    QStringList sharedNotes;
    QList<QUuid> handmadeIDs;
    for (const auto& receipt : all<Receipt>(context)) {
        if (receipt->id() == id::sharedImported)
            sharedNotes.append(receipt->notes().value_or(QString()));
        if (receipt->notes() == QStringLiteral("6") || receipt->notes() == QStringLiteral("7"))
            handmadeIDs.append(receipt->id());
    }
    EXPECT_EQ(sharedNotes, QStringList{QStringLiteral("10")});
    ASSERT_EQ(handmadeIDs.size(), 2);
    EXPECT_NE(handmadeIDs[0], handmadeIDs[1]);
    for (const auto& receipt : all<Receipt>(context)) {
        if (receipt->notes() == QStringLiteral("6")) {
            EXPECT_EQ(receipt->id(), id::sharedHandmade);
        }
        if (receipt->notes() == QStringLiteral("7")) {
            EXPECT_NE(receipt->id(), id::sharedHandmade);
        }
    }

    // Cards and reading rules.
    EXPECT_EQ(byID<PaymentCard>(context, id::visa)->lastFours(),
              (QStringList{QStringLiteral("1234"), QStringLiteral("5678")}));
    EXPECT_FALSE(byID<PaymentCard>(context, id::visaDuplicate));
    EXPECT_TRUE(byID<ReadingRule>(context, id::coffee1));
    EXPECT_FALSE(byID<ReadingRule>(context, id::coffee2));
    EXPECT_TRUE(byID<ReadingRule>(context, id::coffeeUpper));
    auto lunch = byID<ReadingRule>(context, id::ruleByDuplicate);
    ASSERT_TRUE(lunch);
    EXPECT_FALSE(byID<ReadingRule>(context, id::ruleByKeeper));
    // The kept rule first named B3 and book2, so these two checks show that its ids were
    // rewritten.
    EXPECT_EQ(lunch->categoryID(), id::food0A);
    EXPECT_EQ(lunch->bookID(), id::book1);

    auto again = SyncMerge::mergeDuplicates(context);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, 0);
    ASSERT_TRUE(succeeded(context.save()));

    // Read back through a fresh context: still merged, still nothing to do.
    ModelContext fresh(*container_);
    // Ten receipts went in; one imported copy and one of the pair sharing an imported id were
    // removed.
    EXPECT_EQ(all<Receipt>(fresh).size(), 8);
    auto third = SyncMerge::mergeDuplicates(fresh);
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(*third, 0);
    // A run that finds nothing must also change nothing. The zero count alone would not show that,
    // because it covers removed rows and not redirected links or rewritten filters.
    EXPECT_FALSE(fresh.hasChanges());

    // Another program finds every link pointing at a row and no key twice.
    const QString dangling = shell(QStringLiteral(
        "SELECT count(*) FROM ZRECEIPT r WHERE "
        "(r.ZCATEGORY IS NOT NULL AND r.ZCATEGORY NOT IN (SELECT Z_PK FROM ZRECEIPTCATEGORY)) OR "
        "(r.ZBOOK IS NOT NULL AND r.ZBOOK NOT IN (SELECT Z_PK FROM ZBOOK)) OR "
        "(r.ZMERCHANT IS NOT NULL AND r.ZMERCHANT NOT IN (SELECT Z_PK FROM ZMERCHANT)) OR "
        "(r.ZDOCUMENTTYPE IS NOT NULL AND r.ZDOCUMENTTYPE NOT IN (SELECT Z_PK FROM ZDOCUMENTTYPE));"
        "SELECT count(*) FROM ZCUSTOMFIELDVALUE v WHERE v.ZFIELD NOT IN (SELECT Z_PK FROM ZCUSTOMFIELD) "
        "OR v.ZRECEIPT NOT IN (SELECT Z_PK FROM ZRECEIPT);"
        "SELECT count(*) FROM ZFOLDER f WHERE f.ZPARENT IS NOT NULL AND f.ZPARENT NOT IN (SELECT Z_PK FROM "
        "ZFOLDER);"
        "SELECT count(*) FROM ZMERCHANT m WHERE "
        "(m.ZDEFAULTBOOK IS NOT NULL AND m.ZDEFAULTBOOK NOT IN (SELECT Z_PK FROM ZBOOK)) OR "
        "(m.ZDEFAULTCATEGORY IS NOT NULL AND m.ZDEFAULTCATEGORY NOT IN (SELECT Z_PK FROM ZRECEIPTCATEGORY));"
        "SELECT count(*) FROM ZREADINGRULE WHERE "
        "(ZCATEGORYID IS NOT NULL AND ZCATEGORYID NOT IN (SELECT ZID FROM ZRECEIPTCATEGORY)) OR "
        "(ZBOOKID IS NOT NULL AND ZBOOKID NOT IN (SELECT ZID FROM ZBOOK));"));
    // One line for each of the five statements, each counting links that lead nowhere. Optional
    // links are tested for NULL first, since an absent link is not a dangling one. Links between
    // rows are matched against Z_PK, while reading rules hold plain ids and are matched against
    // ZID.
    EXPECT_EQ(dangling, QStringLiteral("0\n0\n0\n0\n0"));
    // In GLOB the underscore is an ordinary character, so this finds tables whose names begin with
    // Z_ and a digit. The check for at least three keeps the loop below from passing without
    // having looked at a table.
    const QString joins = shell(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'Z_[0-9]*' ORDER BY name"));
    // Tags and folders of receipts, document types of custom fields.
    ASSERT_GE(joins.split(u'\n', Qt::SkipEmptyParts).size(), 3) << joins.toStdString();
    for (const QString& table : joins.split(u'\n', Qt::SkipEmptyParts)) {
        // A join table's two columns each hold a row of one side.
        const QStringList columns =
            shell(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)).split(u'\n');
        ASSERT_EQ(columns.size(), 2) << table.toStdString();
        // Groups by both columns, so a row comes out only when the same pair is linked twice, such
        // as a receipt filed twice in one folder. Empty output is therefore the expected result.
        EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM %1 GROUP BY %2, %3 HAVING count(*) > 1")
                            .arg(table, columns[0], columns[1])),
                  QString())
            << table.toStdString();
    }
    // Each statement prints only where a key occurs more than once. Rows without a seed key or
    // legacy id fall into one NULL group, which is left out because lacking a key makes no
    // duplicates. The last statement has no GROUP BY and so counts the table as one group.
    EXPECT_EQ(shell(QStringLiteral("SELECT count(*) FROM ZRECEIPT GROUP BY ZID HAVING count(*) > 1;"
                                   "SELECT count(*) FROM ZRECEIPTCATEGORY GROUP BY ZSEEDKEY "
                                   "HAVING ZSEEDKEY IS NOT NULL AND count(*) > 1;"
                                   "SELECT count(*) FROM ZBOOK GROUP BY ZLEGACYID "
                                   "HAVING ZLEGACYID IS NOT NULL AND count(*) > 1;"
                                   "SELECT count(*) FROM ZLIBRARYSETTINGS HAVING count(*) > 1;")),
              QString());
}

INSTANTIATE_TEST_SUITE_P(StoreOrder, SyncMergeTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reversed" : "Inserted"; });

class SyncMergeStoreTest : public testsupport::StoreTest<&SchemaV4::schema> {};

TEST_F(SyncMergeStoreTest, LibraryWithoutDuplicatesIsLeftAlone)
{
    ModelContext context(*container_);
    auto empty = SyncMerge::mergeDuplicates(context);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, 0);

    // The pairs below are near misses: "Cafe" and "Cafes" differ after folding, blank tag names
    // identify nothing, and books need a legacy id, so an equal name and year are not enough. The
    // pass must neither remove nor touch a row.
    context.insert(LibrarySettings::make(RegionProfile::unitedStates));
    context.insert(
        ReceiptCategory::make(QStringLiteral("Cafe"), QStringLiteral("tag"), QStringLiteral("#8E8E93")));
    context.insert(
        ReceiptCategory::make(QStringLiteral("Cafes"), QStringLiteral("tag"), QStringLiteral("#8E8E93")));
    context.insert(ReceiptTag::make(QStringLiteral("  ")));
    context.insert(ReceiptTag::make(QStringLiteral(" ")));
    context.insert(Book::make(QStringLiteral("2024"), 2024));
    context.insert(Book::make(QStringLiteral("2024"), 2024));
    ASSERT_TRUE(succeeded(context.save()));
    auto none = SyncMerge::mergeDuplicates(context);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, 0);
    EXPECT_FALSE(context.hasChanges());
}

// Rows that share the keeper's own id: nothing that pointed at the id may
// be lost with the duplicate.
TEST_F(SyncMergeStoreTest, DuplicatesSharingTheKeepersIDKeepEveryLink)
{
    // One id serves the pairs of all four kinds, so ids can't tell keeper and duplicate apart. A
    // redirect that skipped links whose id already equals the keeper's would leave them on the row
    // about to be deleted, and the links would go with it.
    const QUuid shared = uid("0F");
    {
        ModelContext context(*container_);
        auto bookA = withID(Book::make(QStringLiteral("A"), std::nullopt), shared);
        auto bookB = withID(Book::make(QStringLiteral("B"), std::nullopt), shared);
        bookA->setLegacyID(QStringLiteral("L"));
        bookB->setLegacyID(QStringLiteral("L"));
        auto categoryA = withID(
            ReceiptCategory::make(QStringLiteral("Fuel"), QStringLiteral("tag"), QStringLiteral("#8E8E93")),
            shared);
        auto categoryB = withID(
            ReceiptCategory::make(QStringLiteral("fuel"), QStringLiteral("tag"), QStringLiteral("#8E8E93")),
            shared);
        auto typeA = withID(DocumentType::make(QStringLiteral("Bill"), QStringLiteral("doc")), shared);
        auto typeB = withID(DocumentType::make(QStringLiteral("Bill"), QStringLiteral("doc")), shared);
        typeA->setSourceID(QStringLiteral("t"));
        typeB->setSourceID(QStringLiteral("t"));
        auto field = CustomField::make(QStringLiteral("Ref"), CustomFieldKind::text);
        auto folderA = withID(Folder::make(QStringLiteral("F")), shared);
        auto folderB = withID(Folder::make(QStringLiteral("F")), shared);
        folderA->setSourceID(QStringLiteral("f"));
        folderB->setSourceID(QStringLiteral("f"));
        auto rule = ReadingRule::make(QStringLiteral("fuel"), std::nullopt);
        // The rule names the category by id only. That id is both the removed row's and the
        // keeper's, so it must stay and not be cleared.
        rule->setCategoryID(shared);
        for (const auto& object : std::initializer_list<std::shared_ptr<objectstore::PersistentModel>>{
                 bookA, bookB, categoryA, categoryB, typeA, typeB, field, folderA, folderB, rule})
            context.insert(object);
        // Odd receipts use the A rows and even ones the B rows, and 2 and 3 are in Recently
        // Deleted. Each side thus has one live and one deleted receipt, so whichever row is kept,
        // links of both sorts have to move.
        for (int i = 0; i < 4; ++i) {
            auto receipt = Receipt::make(Decimal(i), QStringLiteral("USD"));
            receipt->setBook(i % 2 ? bookA : bookB);
            receipt->setCategory(i % 2 ? categoryA : categoryB);
            receipt->setDocumentType(i % 2 ? typeA : typeB);
            receipt->setFolders({i % 2 ? folderA : folderB});
            if (i >= 2)
                receipt->setDeletedAt(at(1));
            context.insert(receipt);
        }
        field->setDocumentTypes({typeA, typeB});
        ASSERT_TRUE(succeeded(context.save()));
    }
    ModelContext context(*container_);
    auto merged = SyncMerge::mergeDuplicates(context);
    ASSERT_TRUE(merged.ok());
    EXPECT_EQ(*merged, 4);
    ASSERT_TRUE(succeeded(context.save()));

    // Reads the saved store anew, so the links are checked as written and not as objects held in
    // memory.
    ModelContext fresh(*container_);
    const auto receipts = all<Receipt>(fresh);
    ASSERT_EQ(receipts.size(), 4);
    int inRecentlyDeleted = 0;
    for (const auto& receipt : receipts) {
        ASSERT_TRUE(receipt->book() && receipt->category() && receipt->documentType());
        EXPECT_EQ(receipt->book()->id(), shared);
        EXPECT_EQ(receipt->category()->id(), shared);
        EXPECT_EQ(receipt->documentType()->id(), shared);
        ASSERT_EQ(receipt->folders().size(), 1);
        EXPECT_EQ(receipt->folders()[0]->id(), shared);
        inRecentlyDeleted += receipt->deletedAt() ? 1 : 0;
    }
    EXPECT_EQ(inRecentlyDeleted, 2);
    EXPECT_EQ(all<ReadingRule>(fresh)[0]->categoryID(), shared);
    EXPECT_EQ(ids(all<CustomField>(fresh)[0]->documentTypes()), QList<QUuid>{shared});
}

TEST_F(SyncMergeStoreTest, KeeperFolderInsideItsDuplicateFormsNoLoop)
{
    ModelContext context(*container_);
    auto duplicate = withID(Folder::make(QStringLiteral("Work")), uid("F2"));
    auto middle = withID(Folder::make(QStringLiteral("Middle")), uid("F3"));
    auto keeper = withID(Folder::make(QStringLiteral("Work")), uid("F1"));
    duplicate->setSourceID(QStringLiteral("w"));
    keeper->setSourceID(QStringLiteral("w"));
    // The chain runs from duplicate down to middle and then to keeper. Moving the duplicate's
    // child under the keeper makes middle a child of keeper while keeper is still a child of
    // middle, a loop cut off from the top. So keeper has to leave middle and end without a parent.
    middle->setParent(duplicate);
    keeper->setParent(middle);
    for (const auto& folder : {duplicate, middle, keeper})
        context.insert(folder);
    auto merged = SyncMerge::mergeDuplicates(context);
    ASSERT_TRUE(merged.ok());
    EXPECT_EQ(*merged, 1);
    EXPECT_EQ(keeper->parent(), nullptr);
    EXPECT_EQ(middle->parent(), keeper);
}

TEST_F(SyncMergeStoreTest, FailedFetchEndsTheRunAndKeepsEarlierStepsUnsaved)
{
    {
        ModelContext context(*container_);
        context.insert(LibrarySettings::make(RegionProfile::unitedStates));
        context.insert(LibrarySettings::make(RegionProfile::unitedStates));
        ASSERT_TRUE(succeeded(context.save()));
    }
    // Removing the tag table makes a later fetch fail, after the settings step has merged the two
    // rows. The run reports the failure but neither saves nor rolls back, so hasChanges() is true
    // and the caller decides what becomes of the work done so far.
    shell(QStringLiteral("DROP TABLE ZRECEIPTTAG"));
    ModelContext context(*container_);
    auto merged = SyncMerge::mergeDuplicates(context);
    EXPECT_FALSE(merged.ok());
    EXPECT_TRUE(context.hasChanges());
}

// Receipts sharing an id, by their import and creation times (hours).
struct SharedIDCase {
    const char* name;
    // One entry for each receipt, its import time in hours; no value means that it was made by
    // hand.
    std::vector<std::optional<double>> imported;
    qint64 deleted;
    int keepsID; // index of the receipt that keeps the id
};

TEST_F(SyncMergeStoreTest, ReceiptsSharingAnIDAreSettledByImportAndCreation)
{
    const std::vector<SharedIDCase> cases{
        {"earlier import stays", {11.0, 10.0}, 1, 1},
        {"earliest of three stays", {11.0, 10.0, 11.0}, 2, 1},
        {"same instant keeps both", {10.0, 10.0}, 0, 1},
        {"one made by hand keeps both", {10.0, std::nullopt}, 0, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ModelContext context(*container_);
        QList<std::shared_ptr<Receipt>> receipts;
        for (size_t i = 0; i < each.imported.size(); ++i) {
            // The creation hours come out as 110, 99 and 98. In the cases that keep both receipts,
            // index 1 with 99 was created before index 0 with 110 and so keeps the id.
            auto receipt = withID(Receipt::make(Decimal(1), QStringLiteral("USD")), uid("AB"));
            receipt->setImportedAt(maybeAt(each.imported[i]));
            // The first is created last, so creation and input order differ.
            receipt->setCreatedAt(at(100.0 - static_cast<double>(i) - (i == 0 ? -10.0 : 0.0)));
            context.insert(receipt);
            receipts.append(receipt);
        }
        // Reversed input gives the same result.
        QList<std::shared_ptr<Receipt>> input = receipts;
        std::reverse(input.begin(), input.end());
        EXPECT_EQ(SyncMerge::settleSharedID(input, context), each.deleted);
        int remaining = 0;
        for (int i = 0; i < receipts.size(); ++i) {
            remaining += receipts[i]->isDeleted() ? 0 : 1;
            if (!receipts[i]->isDeleted()) {
                // With deletions a single receipt is left, and it keeps the id. Without them the
                // comparison works both ways: the receipt at keepsID has the id, and the other one
                // must have been given a different id.
                EXPECT_EQ(receipts[i]->id() == uid("AB"), i == each.keepsID || each.deleted > 0) << i;
            }
        }
        EXPECT_EQ(remaining, receipts.size() - each.deleted);
        if (each.deleted > 0)
            EXPECT_FALSE(receipts[each.keepsID]->isDeleted());
        else
            EXPECT_EQ(SyncMerge::receiptsByID(receipts).size(), receipts.size());
        // Nothing was saved, so the rollback drops this case's receipts and the next case starts
        // without them.
        context.rollback();
    }
}

// Pairs of rows that are, or are not, one row by their identity keys.
TEST(SyncMergeKeys, SameRowOrNot)
{
    auto category = [](const char* name, std::optional<const char*> seed = {},
                       std::optional<const char*> legacy = {}) {
        auto row =
            ReceiptCategory::make(QString::fromUtf8(name), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
        row->setSeedKey(maybeText(seed));
        row->setLegacyID(maybeText(legacy));
        return SyncMerge::categoryKey(*row);
    };
    auto merchant = [](const char* name, std::optional<const char*> taxID) {
        auto row = Merchant::make(QString::fromUtf8(name));
        row->setTaxID(maybeText(taxID));
        return SyncMerge::merchantKey(*row);
    };
    auto rule = [](const char* text, const char* merchantName) {
        return SyncMerge::readingRuleKey(
            *ReadingRule::make(QString::fromUtf8(text), QString::fromUtf8(merchantName)));
    };
    struct Case {
        const char* name;
        QString a, b;
        bool same;
    };
    // A seed key outweighs the name, so "Food" and "Meals" match under one key, while "Food" with
    // and without the key do not. A tax id on one side alone keeps merchants of the same name
    // apart. Rule texts are folded, but the merchant names in rules are compared exactly.
    const std::vector<Case> cases{
        {"seed key wins over names", category("Food", "food"), category("Meals", "food"), true},
        {"seeded and hand-made apart", category("Food", "food"), category("Food"), false},
        {"empty seed key counts", category("A", ""), category("B", ""), true},
        {"legacy id", category("A", {}, "L1"), category("B", {}, "L1"), true},
        {"folded names", category("Café"), category(" cafe"), true},
        {"other names", category("Cafe"), category("Cafes"), false},
        {"tax id digits", merchant("ACME", "EL 123456789"), merchant("acme", "123456789"), true},
        {"tax id missing", merchant("ACME", {}), merchant("ACME", "123"), false},
        {"blank merchants", merchant(" ", {}), merchant("", {}), true},
        {"rule words", rule("Coffee  Shop", "Acme"), rule("coffee shop", "Acme"), true},
        {"rule merchant exact", rule("coffee shop", "Acme"), rule("coffee shop", "ACME"), false},
        {"composed and decomposed", category("Caf\xc3\xa9"), category("Cafe\xcc\x81"), true},
    };
    for (const auto& each : cases) {
        // QString compares code units, so é as one character and as e with a combining accent
        // would differ although they are the same text. Both keys are brought to one form before
        // the comparison.
        const QString a = each.a.normalized(QString::NormalizationForm_C);
        const QString b = each.b.normalized(QString::NormalizationForm_C);
        EXPECT_EQ(a == b, each.same) << each.name << ": " << each.a.toStdString() << " / "
                                     << each.b.toStdString();
    }

    // Rules leading to another category or book stay apart.
    auto withCategory = ReadingRule::make(QStringLiteral("lunch"), std::nullopt);
    auto withoutCategory = ReadingRule::make(QStringLiteral("lunch"), std::nullopt);
    withCategory->setCategoryID(uid("01"));
    EXPECT_NE(SyncMerge::readingRuleKey(*withCategory), SyncMerge::readingRuleKey(*withoutCategory));
}

TEST(SyncMergeKeys, BlankTagsAndSavedSearchFoldersAreNeverGrouped)
{
    // Both names are blank once trimmed, yet that does not make the tags one row, so they are left
    // out of the groups. The folders do share a source id, but its savedSearch prefix excludes
    // them, and the books have equal names and years but no legacy id.
    auto blank1 = ReceiptTag::make(QStringLiteral("  "));
    auto blank2 = ReceiptTag::make(QStringLiteral("\n"));
    EXPECT_TRUE(SyncMerge::tagGroups({blank1, blank2}).isEmpty());
    auto saved1 = Folder::make(QStringLiteral("a"));
    auto saved2 = Folder::make(QStringLiteral("b"));
    saved1->setSourceID(QStringLiteral("savedSearch.X"));
    saved2->setSourceID(QStringLiteral("savedSearch.X"));
    EXPECT_TRUE(SyncMerge::folderGroups({saved1, saved2}).isEmpty());
    auto books = QList<std::shared_ptr<Book>>{Book::make(QStringLiteral("2024"), 2024),
                                              Book::make(QStringLiteral("2024"), 2024)};
    EXPECT_TRUE(SyncMerge::bookGroups(books).isEmpty());
    books[0]->setLegacyID(QString());
    books[1]->setLegacyID(QString());
    EXPECT_TRUE(SyncMerge::bookGroups(books).isEmpty());
}

// The keepers and the order of groups depend on stored values alone.
TEST(SyncMergeKeepers, ShuffledRowsGiveTheSameGroups)
{
    QList<std::shared_ptr<ReceiptCategory>> categories;
    const char* prefixes[] = {"B3", "0A", "9F", "C1", "05", "77"};
    for (int i = 0; i < 6; ++i) {
        auto category = withID(
            ReceiptCategory::make(QStringLiteral("x"), QStringLiteral("tag"), QStringLiteral("#8E8E93")),
            uid(prefixes[i]));
        category->setSeedKey(i < 3 ? QStringLiteral("first") : QStringLiteral("second"));
        categories.append(category);
    }
    // The first three rows share one seed key and the last three another. Rows are sorted by id
    // within a group, and the groups by their keeper's id, not by key: the group of 05 comes first
    // although its key is "second".
    const QList<QList<QUuid>> expected{{uid("05"), uid("77"), uid("C1")}, {uid("0A"), uid("9F"), uid("B3")}};
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(categories.begin(), categories.end(), rng);
        EXPECT_EQ(groupIDs(SyncMerge::categoryGroups(categories)), expected);
    }

    QList<std::shared_ptr<Receipt>> receipts;
    auto receipt = [&](const char* prefix, std::optional<double> imported, bool deleted) {
        auto row = withID(Receipt::make(Decimal(3), QStringLiteral("USD")), uid(prefix));
        row->setLegacyID(QStringLiteral("L"));
        row->setImportedAt(maybeAt(imported));
        if (deleted)
            row->setDeletedAt(at(0));
        receipts.append(row);
    };
    receipt("01", 1.0, true);           // deleted: last
    receipt("02", 5.0, false);          // later import
    receipt("03", std::nullopt, false); // never imported: first
    receipt("04", 2.0, false);
    receipt("05", 2.0, false); // same instant as 04: by id
    // A row that was never imported comes before the imported ones, which follow by import time
    // and then by id. A deleted row goes last, even though 01 has the earliest import of all.
    const QList<QList<QUuid>> keeperOrder{{uid("03"), uid("04"), uid("05"), uid("02"), uid("01")}};
    for (int round = 0; round < 20; ++round) {
        std::shuffle(receipts.begin(), receipts.end(), rng);
        EXPECT_EQ(groupIDs(SyncMerge::receiptGroups(receipts)), keeperOrder);
    }
}

TEST(SyncMergeKeepers, ReceiptsDifferingInTotalOrDateAreNotGrouped)
{
    auto a = Receipt::make(Decimal(10), QStringLiteral("USD"));
    auto b = Receipt::make(Decimal::fromString(QStringLiteral("10.00")).value(), QStringLiteral("USD"));
    auto c = Receipt::make(Decimal(11), QStringLiteral("USD"));
    auto d = Receipt::make(Decimal(10), QStringLiteral("USD"));
    for (const auto& each : {a, b, c, d}) {
        each->setLegacyID(QStringLiteral("L"));
        each->setPurchaseDate(at(0));
    }
    d->setPurchaseDate(at(24));
    // 10 and 10.00 are one total, so a and b form a pair. c differs in total and d is dated a day
    // later; a row with no partner forms no group, which leaves exactly one.
    const auto groups = SyncMerge::receiptGroups({a, b, c, d});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].size(), 2);
    EXPECT_TRUE(groups[0].contains(a) && groups[0].contains(b));
}

TEST(SyncMergeLists, UnitedList)
{
    auto list = [](std::initializer_list<const char*> items) {
        QStringList result;
        for (const char* item : items)
            result.append(QString::fromUtf8(item));
        return result;
    };
    struct Case {
        QStringList keeper, duplicate, expected;
    };
    // The keeper's items stay as they are, even ones that match each other, such as "a" and "A". A
    // duplicate's item is dropped only if it matches one the keeper had, so "9999" given twice is
    // added twice. Matching ignores case and outer spaces, and a new item keeps its own spelling.
    const std::vector<Case> cases{
        {list({"1234"}), list({"1234 ", "5678"}), list({"1234", "5678"})},
        {list({}), list({"9999", "9999"}), list({"9999", "9999"})},
        {list({"Acme Inc"}), list({"ACME INC", "Acmé Shop"}), list({"Acme Inc", "Acmé Shop"})},
        {list({"a", "A"}), list({}), list({"a", "A"})},
    };
    for (const auto& each : cases)
        EXPECT_EQ(SyncMerge::unitedList(each.keeper, each.duplicate), each.expected);
}

} // namespace
} // namespace qb::core
