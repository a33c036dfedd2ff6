/*
 * Runs fetches of several kinds against real store files in temporary directories and compares
 * what comes back with known titles, with a second way of reading the same data, or with the same
 * predicate evaluated in memory. Most tests fill a small fixed set of items through the main
 * context, save, and then read through that context or a fresh one, which shows what the file
 * holds. Others reach under the contexts: they compile a predicate to SQL, ask SQLite for its
 * query plan, or alter rows directly. The later groups use schemas with an order or search index
 * added.
 */
#include "TestModels.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/PredicateEngine.h"
#include "Platform/ObjectStore/SqliteDatabase.h"
#include "Platform/ObjectStore/StoreLayout.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "SqliteShell.h"
#include "StoreAssertions.h"

#include "DecimalText.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

using namespace qb::testsupport;
using qb::foundation::Date;
using qb::foundation::Decimal;
using E = qb::objectstore::Expression;
using C = qb::objectstore::Expression::Comparison;

namespace {

// Takes the name as a single member of the fetched record, read as Latin-1. A member of a related
// record is reached through the expression that ifPresent or anyElement hands to its callback,
// while sort descriptors spell such a path with a dot, as in "shelf.name".
E field(const char* name)
{
    return E::root().member(QString::fromLatin1(name));
}

// Gives each test its own store file, so keys, counts and unsaved changes from one test cannot
// show up in another. Tests that need to see the file rather than objects already in memory make a
// second ModelContext on the same container.
class Fetching : public testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests may use
    // container_ without checking it.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        auto container = ModelContainer::open(dir_.filePath(QStringLiteral("Library.store")), testSchema());
        ASSERT_TRUE(container.ok());
        container_ = std::move(container).value();
    }
    // The reference belongs to the container and is the same main context on each call, so unsaved
    // inserts and edits pile up across the calls of a test until it saves or rolls back.
    ModelContext& context() { return container_->mainContext(); }

    // Titles of the items a descriptor selects, in order.
    QStringList titles(ModelContext& in, const FetchDescriptor& descriptor)
    {
        // A failed fetch is recorded with EXPECT, because ASSERT cannot be used in a function that
        // returns a value. The list then stays empty, and the recorded failure is what tells it
        // apart from a fetch that rightly selects nothing.
        auto items = in.fetch<Item>(descriptor);
        EXPECT_TRUE(items.ok()) << (items.ok() ? "" : items.error().description().toStdString());
        QStringList out;
        if (items.ok()) {
            for (const auto& item : *items)
                out << item->title();
        }
        return out;
    }

    // The rows are picked to tell orders and filters apart: prices whose text order differs from
    // their value order, titles in mixed case, with an accent and with numbers, one item without a
    // shelf and two without labels. Expected lists all over the tests depend on these rows and on
    // their order, so a change here reaches far. The ASSERT at the end leaves only this helper,
    // not the test that called it.
    void addItems()
    {
        const struct {
            const char* title;
            const char* price;
            const char* shelf;
            const char* label;
        } rows[] = {
            {"Apple", "1.50", "Fruit", "green"},   {"banana", "0.25", "Fruit", nullptr},
            {"Cherry", "12", "Fruit", "red"},      {"Éclair", "3.10", nullptr, "sweet"},
            {"file 10", "100", "Office", nullptr}, {"file 2", "-5", "Office", "red"},
        };
        // One object is kept per name, so items share it: Apple, banana and Cherry get the same
        // Fruit shelf, and Cherry and "file 2" the same red label. Without the lookup each item
        // would bring a shelf of its own, and a fetch of the shelf named Fruit would find three
        // instead of one.
        QHash<QString, std::shared_ptr<Shelf>> shelves;
        QHash<QString, std::shared_ptr<Label>> labels;
        for (const auto& row : rows) {
            // Titles go through fromUtf8 because of "Éclair"; the shelf and label names are plain
            // ASCII, for which Latin-1 is enough.
            auto item = Item::make(QString::fromUtf8(row.title), dec(row.price));
            context().insert(item);
            if (row.shelf) {
                const QString name = QString::fromLatin1(row.shelf);
                if (!shelves.contains(name))
                    shelves.insert(name, Shelf::make(name));
                // Shelves and labels are not inserted on their own. They come into the store by
                // being linked to an item that is already in the context, which the tests that
                // fetch them by name rely on.
                item->setShelf(shelves.value(name));
            }
            if (row.label) {
                const QString text = QString::fromLatin1(row.label);
                if (!labels.contains(text))
                    labels.insert(text, Label::make(text));
                item->addLabel(labels.value(text));
            }
        }
        ASSERT_TRUE(succeeded(context().save()));
    }

    // Members are destroyed in reverse order, so the container goes first and the directory is
    // removed after it. Swapping the two would delete the store file while the container still has
    // it.
    QTemporaryDir dir_;
    std::unique_ptr<ModelContainer> container_;
};

// By value the prices run -5, 0.25, 1.5, 3.1, 12, 100. Sorted as text, 100 would come before 12
// and 12 before 3.1, which would put "file 10" ahead of Cherry and Cherry ahead of Éclair.
TEST_F(Fetching, sortsByDecimalValueNotByText)
{
    addItems();
    FetchDescriptor d =
        FetchDescriptor::of<Item>(std::nullopt, {SortDescriptor{QStringLiteral("price"), true}});
    EXPECT_EQ(titles(context(), d).join(u','), QStringLiteral("file 2,banana,Apple,Éclair,Cherry,file 10"));
    // The same descriptor is turned round in place; descending, the price of 100 comes first.
    d.sortBy.front().ascending = false;
    EXPECT_EQ(titles(context(), d).front(), QStringLiteral("file 10"));
}

TEST_F(Fetching, localizedSortIgnoresCaseAndReadsNumbers)
{
    addItems();
    // The current locale belongs to the process, not to the fixture, so it is replaced again at
    // the end of the test. The checks in between are EXPECTs, which do not return early and so
    // cannot skip that last step.
    qb::foundation::Locale::setCurrent(QStringLiteral("en_US"));
    const FetchDescriptor d = FetchDescriptor::of<Item>(
        std::nullopt,
        {SortDescriptor{QStringLiteral("title"), true, SortDescriptor::Comparator::localizedStandard}});
    EXPECT_EQ(titles(context(), d).join(u','), QStringLiteral("Apple,banana,Cherry,Éclair,file 2,file 10"));
    // Without the localized comparator the order follows the characters' codes: capitals before
    // small letters, "file 10" before "file 2" because 1 is below 2, and É after all ASCII
    // letters.
    const FetchDescriptor binary =
        FetchDescriptor::of<Item>(std::nullopt, {SortDescriptor{QStringLiteral("title"), true}});
    EXPECT_EQ(titles(context(), binary).join(u','),
              QStringLiteral("Apple,Cherry,banana,file 10,file 2,Éclair"));
    qb::foundation::Locale::setCurrent(QString());
}

TEST_F(Fetching, pagesWithLimitAndOffsetStably)
{
    addItems();
    // Sorted by shelf name the six items run Éclair, Apple, banana, Cherry, "file 10", "file 2".
    // Three of them tie on Fruit and two on Office, so a page is only repeatable because ties fall
    // back to record order. Skipping two and taking two gives banana and Cherry.
    FetchDescriptor d =
        FetchDescriptor::of<Item>(std::nullopt, {SortDescriptor{QStringLiteral("shelf.name"), true}});
    d.fetchLimit = 2;
    d.fetchOffset = 2;
    // Absent shelf first, then Fruit (three, by record order), then Office.
    EXPECT_EQ(titles(context(), d).join(u','), QStringLiteral("banana,Cherry"));
    // The count is that of the page, not of the whole selection: six items match, but the limit
    // leaves two.
    EXPECT_EQ(context().fetchCount(d).value(), 2);
    // Skipping five of six leaves one record, fewer than the limit of two, and both the fetch and
    // the identifiers stop there without an error.
    d.fetchOffset = 5;
    EXPECT_EQ(titles(context(), d).join(u','), QStringLiteral("file 2"));
    EXPECT_EQ(context().fetchIdentifiers(d).value().size(), 1);
}

TEST_F(Fetching, predicatesOfEveryKind)
{
    addItems();
    // Each result is sorted by title in code order, so the expected texts below list their items
    // in the order Apple, Cherry, banana, "file 10", "file 2", Éclair.
    const auto select = [&](const E& predicate) {
        return titles(context(),
                      FetchDescriptor::of<Item>(predicate, {SortDescriptor{QStringLiteral("title"), true}}))
            .join(u',');
    };
    // Éclair was stored as "3.10" and sits exactly on the bound "3.1", so it passes only if the
    // two are compared as numbers. Compared as text, Cherry's 12 would also fall below 3.1 and
    // drop out.
    EXPECT_EQ(select(E::compare(C::greaterOrEqual, field("price"), E::constant(dec("3.1")))),
              QStringLiteral("Cherry,file 10,Éclair"));
    EXPECT_EQ(select(E::compare(C::less, field("price"), E::constant(Decimal(0)))), QStringLiteral("file 2"));
    EXPECT_EQ(select(E::isNil(field("shelf"))), QStringLiteral("Éclair"));
    // The last argument is the answer for a record whose optional is absent. Here it is true, so
    // Éclair, which has no shelf, is selected along with the two Office items; with false it would
    // be left out.
    EXPECT_EQ(select(E::ifPresent(
                  field("shelf"),
                  [](const E& shelf) {
                      return E::compare(C::equal, shelf.member(QStringLiteral("name")),
                                        E::constant(QStringLiteral("Office")));
                  },
                  true)),
              QStringLiteral("file 10,file 2,Éclair"));
    EXPECT_EQ(select(E::anyElement(field("labels"),
                                   [](const E& label) {
                                       return E::compare(C::equal, label.member(QStringLiteral("text")),
                                                         E::constant(QStringLiteral("red")));
                                   })),
              QStringLiteral("Cherry,file 2"));
    // An element test that is true for anything asks whether there is any label at all. Negated,
    // it selects the items with none, which are banana and "file 10".
    EXPECT_EQ(select(E::negate(E::anyElement(field("labels"), [](const E&) { return E::constant(true); }))),
              QStringLiteral("banana,file 10"));
    // The search ignores both case and accents, so ECL is found in Éclair.
    EXPECT_EQ(select(E::standardContains(field("title"), E::constant(QStringLiteral("ECL")))),
              QStringLiteral("Éclair"));
    EXPECT_EQ(select(E::standardContains(field("title"), E::constant(QStringLiteral("FILE")))),
              QStringLiteral("file 10,file 2"));
    EXPECT_EQ(select(E::listContains(E::list(QStringList{QStringLiteral("Apple"), QStringLiteral("banana")}),
                                     field("title"))),
              QStringLiteral("Apple,banana"));
    // Nothing is contained in an empty list, so the predicate has to select no record and still
    // run as a valid query.
    EXPECT_EQ(select(E::listContains(E::list(QStringList{}), field("title"))), QString());
    // The second branch needs both a shelf and a price above 50, which only "file 10" meets; Apple
    // comes in through the first branch by its title.
    EXPECT_EQ(select(E::either(E::compare(C::equal, field("title"), E::constant(QStringLiteral("Apple"))),
                               E::both(E::notNil(field("shelf")),
                                       E::compare(C::greater, field("price"), E::constant(Decimal(50)))))),
              QStringLiteral("Apple,file 10"));
    // A missing optional never passes an order test.
    EXPECT_EQ(select(E::compare(C::less, field("weight"), E::constant(1.0))), QString());
    // No item has a weight, and a missing value counts as different from 1.0, so all six pass.
    // That departs from plain SQL, where comparing NULL yields NULL and would drop them. Splitting
    // an empty text gives one part, so a size of 6 can only come from six titles.
    EXPECT_EQ(select(E::compare(C::notEqual, field("weight"), E::constant(1.0))).split(u',').size(), 6);
}

TEST_F(Fetching, textsKeepALeadingByteOrderMarkAndAreFoundByIt)
{
    // U+FEFF at the start of a text is a character of the title here. Text decoders may take it
    // for an encoding mark and drop it, which would change the title on its way through the file.
    const QString title = QString(QChar(0xFEFF)) + QStringLiteral("Zeta");
    context().insert(Item::make(title, Decimal(1)));
    context().insert(Item::make(QStringLiteral("Café"), Decimal(2)));
    ASSERT_TRUE(succeeded(context().save()));

    // A context of its own holds none of the objects just inserted, so the titles compared below
    // have been read back from the store.
    ModelContext reader(*container_);
    auto items = reader.fetch<Item>(
        FetchDescriptor::of<Item>(E::standardContains(field("title"), E::constant(QStringLiteral("zeta")))));
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->front()->title(), title);
    EXPECT_EQ(titles(reader, FetchDescriptor::of<Item>(
                                 E::standardContains(field("title"), E::constant(QStringLiteral("CAFE")))))
                  .join(u','),
              QStringLiteral("Café"));
}

TEST_F(Fetching, unknownFieldsAreRefused)
{
    // A misspelt field has to be an error. Treated as merely absent, it would make this test for
    // nil true for every item and return the whole table.
    auto result = context().fetch(FetchDescriptor::of<Item>(E::isNil(field("colour"))));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, StoreError::Kind::invalidRequest);
    // A to-many relationship has no single value to sort by, so the descriptor is refused although
    // the field does exist.
    auto sorted = context().fetch(
        FetchDescriptor::of<Item>(std::nullopt, {SortDescriptor{QStringLiteral("labels"), true}}));
    EXPECT_FALSE(sorted.ok());
}

TEST_F(Fetching, unsavedChangesTakePartUnlessAskedNotTo)
{
    addItems();
    auto items = context().fetch<Item>(FetchDescriptor::of<Item>(
        E::compare(C::equal, field("title"), E::constant(QStringLiteral("Apple")))));
    ASSERT_EQ(items->size(), 1);
    // From here three kinds of unsaved change are pending at once: Apple's price goes from 1.5 to
    // 1000, which brings it into the filter below, Zucchini exists only in memory, and banana is
    // deleted. Nothing is saved in this test after addItems.
    items->front()->setPrice(dec("1000"));
    auto fresh = Item::make(QStringLiteral("Zucchini"), dec("2000"));
    context().insert(fresh);
    auto banana = context().fetch<Item>(FetchDescriptor::of<Item>(
        E::compare(C::equal, field("title"), E::constant(QStringLiteral("banana")))));
    context().deleteObject(banana->front());

    FetchDescriptor d =
        FetchDescriptor::of<Item>(E::compare(C::greater, field("price"), E::constant(Decimal(50))),
                                  {SortDescriptor{QStringLiteral("price"), false}});
    // Above 50 in descending price these are Zucchini at 2000, Apple at 1000 and "file 10" at 100.
    // Apple has to be found by its new price although its stored row still says 1.5.
    EXPECT_EQ(titles(context(), d).join(u','), QStringLiteral("Zucchini,Apple,file 10"));
    EXPECT_EQ(context().fetchCount(d).value(), 3);
    // Six saved items plus the inserted one, less the deleted one, is six again.
    EXPECT_EQ(context().fetchCount(FetchDescriptor::of<Item>()).value(), 6);
    // With pending changes left out the stored prices decide, and of those only the 100 of "file
    // 10" is above 50.
    d.includePendingChanges = false;
    EXPECT_EQ(titles(context(), d).join(u','), QStringLiteral("file 10"));
}

// The titles, prices and shelf keys of fetchFieldValues rows, one text each.
QStringList fieldRows(const std::vector<FieldValues>& rows, ModelContext& context)
{
    QStringList out;
    // The values are taken by position, so callers must ask for title, price and shelf in that
    // order, and a row needs at least three values. A value of the wrong type shows as "?" instead
    // of throwing, an absent shelf as "-", and a shelf key that leads to no record as "?". Apple,
    // for instance, gives "Apple 1.5 Fruit".
    for (const FieldValues& row : rows) {
        const auto title = std::get_if<QString>(&row.values[0]);
        const auto price = std::get_if<Decimal>(&row.values[1]);
        QString shelf = QStringLiteral("-");
        if (const auto key = std::get_if<qint64>(&row.values[2])) {
            const auto found = context.model<Shelf>({QStringLiteral("Shelf"), *key});
            shelf = found ? found->name() : QStringLiteral("?");
        }
        // The three texts go into one arg call, which fills all the places at once. Chained calls
        // would treat a "%2" inside a title as a place to fill.
        out << QStringLiteral("%1 %2 %3")
                   .arg(title ? *title : QStringLiteral("?"), price ? price->toString() : QStringLiteral("?"),
                        shelf);
    }
    return out;
}

TEST_F(Fetching, fieldValuesAreReadInTheFetchOrderWithUnsavedChanges)
{
    addItems();
    const QStringList fields = {QStringLiteral("title"), QStringLiteral("price"), QStringLiteral("shelf")};
    FetchDescriptor d = FetchDescriptor::of<Item>(
        E::compare(C::greater, field("price"), E::constant(Decimal(1))),
        {SortDescriptor{QStringLiteral("title"), true, SortDescriptor::Comparator::localizedStandard}});
    auto rows = context().fetchFieldValues(d, fields);
    ASSERT_TRUE(rows.ok()) << rows.error().description().toStdString();
    // banana at 0.25 and "file 2" at -5 fail the filter. Prices print without trailing zeros, so
    // the stored "1.50" reads 1.5 and "3.10" reads 3.1.
    EXPECT_EQ(fieldRows(*rows, context()).join(u','),
              QStringLiteral("Apple 1.5 Fruit,Cherry 12 Fruit,Éclair 3.1 -,file 10 100 Office"));
    // Each row names its record.
    for (const FieldValues& row : *rows) {
        const auto item = context().model<Item>(row.id);
        ASSERT_TRUE(item);
        EXPECT_EQ(std::get<QString>(row.values[0]), item->title());
    }

    // Unsaved: a new item, a changed price and shelf, a deleted one.
    auto apple = context().fetch<Item>(FetchDescriptor::of<Item>(
        E::compare(C::equal, field("title"), E::constant(QStringLiteral("Apple")))));
    auto eclair = context().fetch<Item>(FetchDescriptor::of<Item>(
        E::compare(C::equal, field("title"), E::constant(QStringLiteral("Éclair")))));
    // Éclair gets its shelf from Apple, so the new link points to a record that already has a key.
    // Apple then drops to 0.5 and out of the filter, Cherry is deleted, and Date comes in at 7
    // without a shelf, which leaves Date, Éclair and "file 10".
    eclair->front()->setShelf(apple->front()->shelf());
    apple->front()->setPrice(dec("0.5"));
    auto cherry = context().fetch<Item>(FetchDescriptor::of<Item>(
        E::compare(C::equal, field("title"), E::constant(QStringLiteral("Cherry")))));
    context().deleteObject(cherry->front());
    context().insert(Item::make(QStringLiteral("Date"), dec("7")));
    rows = context().fetchFieldValues(d, fields);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(fieldRows(*rows, context()).join(u','),
              QStringLiteral("Date 7 -,Éclair 3.1 Fruit,file 10 100 Office"));
    // The same context still holds the edited objects, yet the rows must now show the saved
    // values, with Apple at 1.5, Cherry present and Éclair without a shelf.
    d.includePendingChanges = false;
    rows = context().fetchFieldValues(d, fields);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(fieldRows(*rows, context()).join(u','),
              QStringLiteral("Apple 1.5 Fruit,Cherry 12 Fruit,Éclair 3.1 -,file 10 100 Office"));
}

// The values column by column are the records' values in the same order,
// for an order kept by key, one sorted in memory, one sorted by the store,
// and with unsaved changes.
TEST_F(Fetching, fieldColumnsHoldTheFieldValuesOfEachRecordInItsOrder)
{
    addItems();
    ASSERT_TRUE(succeeded(context().save()));
    const QStringList fields = {QStringLiteral("title"), QStringLiteral("price"), QStringLiteral("shelf")};
    // Reads the same descriptor as rows and as columns, turns the columns back into rows and
    // compares the two. The ASSERTs inside leave only this lambda, so the loop below goes on with
    // the next order after a failure.
    const auto same = [&](ModelContext& reader, const FetchDescriptor& d) {
        auto rows = reader.fetchFieldValues(d, fields);
        auto columns = reader.fetchFieldColumns(d, fields);
        ASSERT_TRUE(rows.ok() && columns.ok());
        ASSERT_EQ(columns->columns.size(), fields.size());
        ASSERT_EQ(columns->size(), rows->size());
        // Two empty results would agree in everything that follows, so an empty one counts as a
        // failure.
        ASSERT_FALSE(rows->empty());
        std::vector<FieldValues> transposed;
        for (std::size_t r = 0; r < columns->size(); ++r) {
            // Columns carry the entity name once and one primary key per record; together they
            // rebuild the identifier that each fetched row has of its own. Position r must mean
            // the same record in primaryKeys and in every column.
            FieldValues row{{columns->entityName, columns->primaryKeys[r]}, {}};
            for (const auto& column : columns->columns)
                row.values.push_back(column.at(r));
            transposed.push_back(std::move(row));
        }
        EXPECT_EQ(fieldRows(transposed, reader), fieldRows(*rows, reader));
        // The texts above would not notice two records with equal values being swapped, so the
        // identifiers are compared as well.
        for (std::size_t r = 0; r < rows->size(); ++r)
            EXPECT_EQ(transposed[r].id, (*rows)[r].id);
    };
    const std::vector<std::vector<SortDescriptor>> orders = {
        {},
        {SortDescriptor{QStringLiteral("title"), false, SortDescriptor::Comparator::localizedStandard}},
        {SortDescriptor{QStringLiteral("shelf.name"), true}, SortDescriptor{QStringLiteral("price"), true}},
    };
    for (const auto& order : orders) {
        const FetchDescriptor d = FetchDescriptor::of<Item>(std::nullopt, order);
        {
            SCOPED_TRACE("saved");
            ModelContext reader(*container_);
            same(reader, d);
        }
        // Goes into the main context only and is rolled back at the end of each round. Otherwise a
        // second item called Unsaved would be pending in the next round, and the rounds would no
        // longer test the same data.
        context().insert(Item::make(QStringLiteral("Unsaved"), dec("2")));
        {
            SCOPED_TRACE("unsaved");
            same(context(), d);
        }
        context().rollback();
    }
}

TEST_F(Fetching, fieldValuesOfRepeatedTextsAndDecimalsReadAsStoredRowByRow)
{
    // Titles that repeat, one long enough to be read on its own each time,
    // and a leading byte-order mark, over saved rows.
    const QString longTitle = QString(80, u'w') + QStringLiteral("é");
    // The marked title has to keep its first character when it is read as a bare value, just as
    // when it is read through an object.
    const QString marked = QString(QChar(0xFEFF)) + QStringLiteral("Zeta");
    // Apple stands at both ends of the pattern, so when the pattern repeats two neighbouring rows
    // have the same title, as with rows 4 and 5. Over 40 rows each entry is used eight times,
    // which makes sixteen Apples.
    const QStringList pattern = {QStringLiteral("Apple"), longTitle, QString(), marked,
                                 QStringLiteral("Apple")};
    // Prices run from 0.05 to 39.05, all different. The temporary string behind c_str lives until
    // the end of the full expression, so the pointer is valid for the whole call of dec.
    for (int i = 0; i < 40; ++i)
        context().insert(Item::make(pattern[i % pattern.size()], dec((std::to_string(i) + ".05").c_str())));
    ASSERT_TRUE(succeeded(context().save()));

    ModelContext reader(*container_);
    // Runs once in the store's own order and once sorted by price, since values may be read along
    // a different path when rows have to be ordered. The rows must be right in both.
    for (const bool ordered : {false, true}) {
        FetchDescriptor d = FetchDescriptor::of<Item>();
        if (ordered)
            d.sortBy = {SortDescriptor{QStringLiteral("price"), true}};
        auto rows = reader.fetchFieldValues(d, {QStringLiteral("title"), QStringLiteral("price")});
        ASSERT_TRUE(rows.ok()) << rows.error().description().toStdString();
        ASSERT_EQ(rows->size(), 40u);
        for (const FieldValues& row : *rows) {
            // The comparison goes through the object with the row's identifier, so each value is
            // checked against its own record and not just against a list of expected values.
            const auto item = reader.model<Item>(row.id);
            ASSERT_TRUE(item);
            EXPECT_EQ(std::get<QString>(row.values[0]), item->title());
            EXPECT_EQ(std::get<Decimal>(row.values[1]).toString(), item->price().toString());
        }
    }
}

TEST_F(Fetching, fieldValuesComeInTheOrderTheStoreSortsIn)
{
    addItems();
    // Ties, absent values, decimals, dates and texts in both directions.
    auto items = context().fetch<Item>(FetchDescriptor::of<Item>());
    ASSERT_TRUE(items.ok());
    // Leaves gaps on purpose. Items 1, 3 and 5 get dates of one, zero and two days past the base,
    // the others none; item 0 gets a weight of 0 and item 3 one of 1.5, the other four none, so a
    // zero has to sort apart from an absent value. The counts alternate between 0 and 1, which
    // gives ties.
    for (qsizetype i = 0; i < items->size(); ++i) {
        if (i % 2)
            (*items)[i]->setBought(Date::fromUnixSeconds(1'700'000'000 + 86'400 * (i % 3)));
        if (i % 3 == 0)
            (*items)[i]->setWeight(1.5 * static_cast<double>(i % 2));
        (*items)[i]->setCount(i % 2);
    }
    ASSERT_TRUE(succeeded(context().save()));
    using S = SortDescriptor;
    const auto localized = S::Comparator::localizedStandard;
    // Most of the orders pair a field that has ties or absent values with a second one that
    // settles them, often in the other direction. The last one, without any descriptor, asks for
    // the store's default order.
    const std::vector<std::vector<SortDescriptor>> orders = {
        {S{QStringLiteral("bought"), true}, S{QStringLiteral("price"), false}},
        {S{QStringLiteral("bought"), false}, S{QStringLiteral("title"), true, localized}},
        {S{QStringLiteral("weight"), true}, S{QStringLiteral("count"), false}},
        {S{QStringLiteral("isNew"), true}, S{QStringLiteral("title"), false}},
        {S{QStringLiteral("title"), false, localized}},
        {S{QStringLiteral("shelf.name"), true}, S{QStringLiteral("price"), true}},
        {},
    };
    ModelContext reader(*container_);
    for (std::size_t o = 0; o < orders.size(); ++o) {
        const FetchDescriptor d = FetchDescriptor::of<Item>(std::nullopt, orders[o]);
        // The identifiers and the field values are fetched by separate calls, and both must come
        // to the same order, also among equal values. A caller can then match the two results by
        // position.
        const auto ids = reader.fetchIdentifiers(d);
        const auto rows = reader.fetchFieldValues(d, {QStringLiteral("price")});
        ASSERT_TRUE(ids.ok() && rows.ok()) << o;
        std::vector<PersistentIdentifier> fromRows;
        for (const FieldValues& row : *rows)
            fromRows.push_back(row.id);
        EXPECT_EQ(fromRows, *ids) << "order " << o;
    }
}

// Visited rows are the fetched rows: in the fetch's order when it has one,
// otherwise in any order; saved or unsaved; and the same refusals.
TEST_F(Fetching, visitedFieldValuesAreTheFetchedOnes)
{
    addItems();
    const QStringList fields = {QStringLiteral("title"), QStringLiteral("price"), QStringLiteral("shelf")};
    // The callback gets a reference to a row and copies it, so that the collected rows can be
    // compared once the visit is over.
    const auto visited = [&](ModelContext& context, const FetchDescriptor& d) {
        std::vector<FieldValues> rows;
        const StoreStatus status =
            context.visitFieldValues(d, fields, [&](const FieldValues& row) { rows.push_back(row); });
        EXPECT_TRUE(status.ok());
        return fieldRows(rows, context);
    };
    const auto sortedText = [](QStringList rows) {
        rows.sort();
        return rows.join(u',');
    };
    const FetchDescriptor unordered =
        FetchDescriptor::of<Item>(E::compare(C::greater, field("price"), E::constant(Decimal(1))));
    const FetchDescriptor ordered =
        FetchDescriptor::of<Item>(unordered.predicate, {SortDescriptor{QStringLiteral("price"), false}});
    // The saved round has to come first: the Date item inserted in the second round stays pending
    // for the rest of the test.
    for (const bool unsaved : {false, true}) {
        if (unsaved)
            context().insert(Item::make(QStringLiteral("Date"), dec("7")));
        // The descriptor is copied in each round, so that readsCarriedFields can be set on it
        // without touching the originals. Whichever way that switch is set, the rows must be the
        // same.
        for (FetchDescriptor d : {unordered, ordered}) {
            for (const bool carried : {false, true}) {
                d.readsCarriedFields = carried;
                const QStringList fetched =
                    fieldRows(context().fetchFieldValues(d, fields).value(), context());
                const QStringList rows = visited(context(), d);
                if (d.sortBy.empty())
                    EXPECT_EQ(sortedText(rows), sortedText(fetched)) << unsaved;
                else
                    EXPECT_EQ(rows, fetched) << unsaved;
                // Both reads could agree and still both miss the unsaved item. This pins it down:
                // Date shows up in the second round and in no earlier one.
                EXPECT_EQ(rows.contains(QStringLiteral("Date 7 -")), unsaved);
            }
        }
    }
    // Counts the calls to make sure a refused visit fails before it hands over a first row, so a
    // caller never works on part of a result.
    int calls = 0;
    const StoreStatus refused = context().visitFieldValues(
        FetchDescriptor::of<Item>(), {QStringLiteral("labels")}, [&](const FieldValues&) { ++calls; });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, StoreError::Kind::invalidRequest);
    EXPECT_EQ(calls, 0);
}

// A typed row reads each field as fetchFieldValues holds it: every type,
// absent values, a damaged row's required fields as their defaults, saved
// or unsaved, ordered or not; a type or kind other than the field's reads
// absent.
TEST_F(Fetching, typedRowsReadWhatFieldValuesHold)
{
    addItems();
    auto items = context().fetch<Item>(FetchDescriptor::of<Item>());
    ASSERT_TRUE(items.ok());
    // Each optional field is set on some items and absent on others. The counts run from -2 to 3,
    // so negative numbers and zero are read too, and item 0 has a weight of 0 that must not be
    // read as absent.
    for (qsizetype i = 0; i < items->size(); ++i) {
        if (i % 2)
            (*items)[i]->setBought(Date::fromUnixSeconds(1'700'000'000 + 86'400 * i));
        if (i % 3 == 0)
            (*items)[i]->setWeight(0.5 * static_cast<double>(i));
        (*items)[i]->setCount(i - 2);
        (*items)[i]->setIsNew(i % 2 == 0);
    }
    ASSERT_TRUE(succeeded(context().save()));
    // Banana's key is noted before its row is damaged, because its title will be gone afterwards
    // and can no longer find it.
    const qint64 bananaKey = (*items)[1]->persistentModelID().primaryKey;
    ASSERT_EQ((*items)[1]->title(), QStringLiteral("banana"));
    // Damaged behind the store's back: a required text, number and flag
    // stored NULL, an unreadable decimal, an identifier of the wrong length.
    sqliteShell(dir_.filePath(QStringLiteral("Library.store")),
                QStringLiteral("UPDATE ZITEM SET ZTITLE = NULL, ZCOUNT = NULL, ZISNEW = NULL, ZPRICE = 'x1', "
                               "ZID = x'0102' WHERE ZTITLE = 'banana'"));
    // The order of this list fixes the numbers used to read a row below, from 0 for id to 7 for
    // shelf. Adding or moving a field means changing those numbers as well.
    const QStringList fields = {QStringLiteral("id"),    QStringLiteral("title"),  QStringLiteral("price"),
                                QStringLiteral("count"), QStringLiteral("weight"), QStringLiteral("bought"),
                                QStringLiteral("isNew"), QStringLiteral("shelf")};
    // Turns a typed read into the same variant that fetchFieldValues returns, with an absent value
    // becoming the default one, so that both sides can be compared as lists.
    const auto value = [](const auto& typed) {
        return typed ? qb::objectstore::AttributeValue(*typed) : qb::objectstore::AttributeValue();
    };
    const auto typedValues = [&](const FieldRow& row) {
        return std::vector<qb::objectstore::AttributeValue>{
            value(row.uuid(0)), value(row.text(1)), value(row.decimal(2)), value(row.integer(3)),
            value(row.real(4)), value(row.date(5)), value(row.boolean(6)), value(row.relatedKey(7))};
    };
    const FetchDescriptor unordered = FetchDescriptor::of<Item>();
    const FetchDescriptor ordered =
        FetchDescriptor::of<Item>(std::nullopt, {SortDescriptor{QStringLiteral("title"), false}});
    for (const bool unsaved : {false, true}) {
        // A reader that sees the damaged row as stored; the main context
        // with an unsaved item.
        ModelContext reader(*container_);
        if (unsaved)
            context().insert(Item::make(QStringLiteral("Date"), dec("7")));
        // The main context loaded all six items before the damage and has an unsaved one besides,
        // while the fresh reader knows nothing but the file. Expected and visited rows always come
        // from the same one of the two.
        ModelContext& in = unsaved ? context() : reader;
        for (FetchDescriptor d : {unordered, ordered}) {
            for (const bool carried : {false, true}) {
                d.readsCarriedFields = carried;
                const auto expected = in.fetchFieldValues(d, fields);
                ASSERT_TRUE(expected.ok());
                // Keyed by primary key, because an unordered visit may give the rows in another
                // order than the fetch does.
                QHash<qint64, std::vector<qb::objectstore::AttributeValue>> byKey;
                for (const FieldValues& row : *expected)
                    byKey.insert(row.id.primaryKey, row.values);
                std::vector<qint64> keys;
                const StoreStatus status = in.visitFieldRows(d, fields, [&](const FieldRow& row) {
                    keys.push_back(row.primaryKey());
                    std::vector<qb::objectstore::AttributeValue> values = typedValues(row);
                    // A key the fetch did not return gives an empty list here, and the size check
                    // that follows reports it. That ASSERT ends only the current callback, and the
                    // visit goes on with the next row.
                    std::vector<qb::objectstore::AttributeValue> wanted = byKey.value(row.primaryKey());
                    ASSERT_EQ(values.size(), wanted.size());
                    // A damaged identifier takes a new one on each read.
                    EXPECT_TRUE(std::holds_alternative<QUuid>(values[0]));
                    // In the saved round the empty title marks the damaged row. Its identifier is
                    // made up afresh by each read, so the two reads cannot agree on it; the
                    // expected one is copied over and the other seven values are still compared.
                    if (!unsaved && std::get<QString>(wanted[1]).isEmpty())
                        values[0] = wanted[0];
                    EXPECT_TRUE(values == wanted)
                        << "key " << row.primaryKey() << " carried " << carried << " unsaved " << unsaved;
                    // Another type, or a relationship read as an attribute.
                    EXPECT_FALSE(row.text(2) || row.decimal(1) || row.integer(7) || row.relatedKey(3) ||
                                 row.real(5) || row.date(4) || row.boolean(3) || row.uuid(1));
                });
                ASSERT_TRUE(status.ok());
                std::vector<qint64> fetchedKeys;
                for (const FieldValues& row : *expected)
                    fetchedKeys.push_back(row.id.primaryKey);
                // Without a sort order only the set of records is fixed, so both lists of keys are
                // sorted first. With one, they must match as they came.
                if (d.sortBy.empty()) {
                    std::sort(keys.begin(), keys.end());
                    std::sort(fetchedKeys.begin(), fetchedKeys.end());
                }
                EXPECT_EQ(keys, fetchedKeys);
                EXPECT_EQ(keys.size(), unsaved ? 7u : 6u);
            }
        }
    }
    // The damaged row's defaults as such.
    ModelContext reader(*container_);
    // The checks on the damaged row sit in a callback that returns early for other rows. This
    // counter shows that they ran, and ran exactly once.
    int damaged = 0;
    ASSERT_TRUE(reader
                    .visitFieldRows(unordered, fields,
                                    [&](const FieldRow& row) {
                                        if (row.primaryKey() != bananaKey)
                                            return;
                                        ++damaged;
                                        // The typed reads return optionals, and comparing one with
                                        // a plain value fails when it is absent. So these lines
                                        // say that a damaged required field is present and holds
                                        // its default, not that it is missing.
                                        EXPECT_EQ(row.text(1), QString());
                                        EXPECT_EQ(row.integer(3), 0);
                                        EXPECT_EQ(row.boolean(6), false);
                                        EXPECT_EQ(row.decimal(2), Decimal());
                                        EXPECT_FALSE(row.uuid(0)->isNull());
                                    })
                    .ok());
    EXPECT_EQ(damaged, 1);
    const StoreStatus refused = reader.visitFieldRows(FetchDescriptor::of<Item>(), {QStringLiteral("labels")},
                                                      [&](const FieldRow&) { ADD_FAILURE(); });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, StoreError::Kind::invalidRequest);
}

TEST_F(Fetching, fieldValuesAndRelatedKeysRefuseWhatTheyCannotRead)
{
    addItems();
    const struct {
        const char* field;
    } refused[] = {{"labels"}, {"nothing"}};
    // Two ways for a field to be unreadable: labels exists but holds many records, so it has no
    // single value for a row, and "nothing" is not a field at all. Both give the same kind of
    // error.
    for (const auto& c : refused) {
        const auto rows =
            context().fetchFieldValues(FetchDescriptor::of<Item>(), {QString::fromLatin1(c.field)});
        ASSERT_FALSE(rows.ok()) << c.field;
        EXPECT_EQ(rows.error().kind, StoreError::Kind::invalidRequest);
    }
    // A page limit is refused outright by both calls rather than ignored, so a caller cannot take
    // the whole selection for a page.
    FetchDescriptor paged = FetchDescriptor::of<Item>();
    paged.fetchLimit = 2;
    EXPECT_FALSE(context().fetchFieldValues(paged, {QStringLiteral("title")}).ok());
    EXPECT_FALSE(context().fetchRelatedKeys(paged, QStringLiteral("labels")).ok());
    // The related keys have to be asked for a relationship such as labels, where an item has many
    // labels and a label many items. The item's single shelf and the shelf's own items are both
    // turned down.
    EXPECT_FALSE(context().fetchRelatedKeys(FetchDescriptor::of<Item>(), QStringLiteral("shelf")).ok());
    EXPECT_FALSE(context().fetchRelatedKeys(FetchDescriptor::of<Shelf>(), QStringLiteral("items")).ok());
}

TEST_F(Fetching, relatedKeysPairEachSelectedRecordWithItsLinks)
{
    addItems();
    // Builds one "title:text" per link and sorts them, so the comparison does not depend on the
    // order in which the pairs come back.
    const auto pairsText = [&](const FetchDescriptor& d) {
        const auto pairs = context().fetchRelatedKeys(d, QStringLiteral("labels"));
        EXPECT_TRUE(pairs.ok());
        QStringList out;
        for (const auto& [item, label] : pairs.value()) {
            out << context().model<Item>({QStringLiteral("Item"), item})->title() + u':' +
                       context().model<Label>({QStringLiteral("Label"), label})->text();
        }
        out.sort();
        return out.join(u',');
    };
    // Prices below 5 select Apple, banana, Éclair and "file 2". Banana has no label and therefore
    // no pair at all, and Cherry's red label stays out because Cherry costs 12.
    const FetchDescriptor cheap =
        FetchDescriptor::of<Item>(E::compare(C::less, field("price"), E::constant(Decimal(5))));
    EXPECT_EQ(pairsText(cheap), QStringLiteral("Apple:green,file 2:red,Éclair:sweet"));
    // An unsaved link counts.
    auto banana = context().fetch<Item>(FetchDescriptor::of<Item>(
        E::compare(C::equal, field("title"), E::constant(QStringLiteral("banana")))));
    auto labels = context().fetch<Label>(
        FetchDescriptor::of<Label>(E::compare(C::equal, field("text"), E::constant(QStringLiteral("red")))));
    // This link exists only in the context, and the pair banana:red must appear without a save.
    banana->front()->addLabel(labels->front());
    EXPECT_EQ(pairsText(cheap), QStringLiteral("Apple:green,banana:red,file 2:red,Éclair:sweet"));
}

TEST_F(Fetching, largeColumnsAreNotReadWithTheList)
{
    auto item = Item::make(QStringLiteral("letter"), Decimal(1));
    item->setNotes(QStringLiteral("first notes"));
    context().insert(item);
    ASSERT_TRUE(succeeded(context().save()));

    // The main context already has the item with its notes in memory, so only a new context can
    // show when each column is read from the file.
    ModelContext reader(*container_);
    auto items = reader.fetch<Item>(FetchDescriptor::of<Item>());
    ASSERT_EQ(items->size(), 1);
    // Change the row behind the reader's back, leaving its version as it
    // was: a column read with the list keeps the old value, a large one not
    // yet read shows the new one.
    sqliteShell(dir_.filePath(QStringLiteral("Library.store")),
                QStringLiteral("UPDATE ZITEM SET ZNOTES = 'second notes', ZTITLE = 'changed'"));
    EXPECT_EQ(items->front()->title(), QStringLiteral("letter"));
    EXPECT_EQ(items->front()->notes(), QStringLiteral("second notes"));
}

TEST_F(Fetching, propertiesToFetchLoadTheRestLater)
{
    addItems();
    FetchDescriptor d =
        FetchDescriptor::of<Item>(std::nullopt, {SortDescriptor{QStringLiteral("title"), true}});
    // Only the title is asked for, yet the price must still read correctly when it is used. The
    // list controls what is loaded at once, not what may be used afterwards; the shelf and the
    // labels are named for prefetching and must lead to the right records.
    d.propertiesToFetch = QStringList{QStringLiteral("title")};
    d.relationshipKeyPathsForPrefetching = {QStringLiteral("shelf"), QStringLiteral("labels")};
    ModelContext reader(*container_);
    auto items = reader.fetch<Item>(d);
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 6);
    EXPECT_EQ(items->front()->title(), QStringLiteral("Apple"));
    EXPECT_EQ(items->front()->price(), dec("1.5"));
    EXPECT_EQ(items->front()->shelf()->name(), QStringLiteral("Fruit"));
    EXPECT_EQ(items->front()->labels().front()->text(), QStringLiteral("green"));
}

// Generated data and generated predicates: what the store selects with SQL
// and what the same predicates select in memory must agree.
TEST_F(Fetching, sqlAndMemoryAgreeOnGeneratedPredicates)
{
    // A fixed seed makes the generator give the same numbers in each run, so a predicate that
    // fails once can be met again.
    std::mt19937 rng(42);
    const QStringList words = {QStringLiteral("apple"), QStringLiteral("Äpfel"), QStringLiteral("pear"),
                               QStringLiteral("PEACH"), QStringLiteral("plum"),  QString()};
    std::vector<std::shared_ptr<Shelf>> shelves;
    std::vector<std::shared_ptr<Label>> labels;
    // The shelves take the first four words and the labels the words from the third on, so the two
    // sets overlap without being the same.
    for (int i = 0; i < 4; ++i) {
        shelves.push_back(Shelf::make(words[i]));
        context().insert(shelves.back());
        labels.push_back(Label::make(words[(i + 2) % words.size()]));
        context().insert(labels.back());
    }
    std::vector<std::shared_ptr<Item>> items;
    for (int i = 0; i < 120; ++i) {
        // The draw is cast to a signed type before 200 is taken off; in unsigned arithmetic a
        // small draw would wrap round to a huge number. A draw of 0 gives -200 / 8 = -25 and one
        // of 399 gives 24.875.
        auto item =
            Item::make(words[static_cast<qsizetype>(rng() % words.size())] + QString::number(rng() % 3),
                       Decimal(static_cast<long long>(rng() % 400) - 200) / Decimal(8));
        context().insert(item);
        // About a third of the items keep no weight. Those that get one have quarters from 0 to
        // 2.25, which a double holds exactly, so tests for equality are meaningful.
        if (rng() % 3)
            item->setWeight(static_cast<double>(rng() % 10) / 4);
        if (rng() % 2)
            item->setBought(Date(static_cast<double>(rng() % 5) * 1000));
        item->setIsNew(rng() % 2);
        item->setCount(static_cast<qint64>(rng() % 5));
        if (rng() % 4)
            item->setShelf(shelves[rng() % shelves.size()]);
        for (const auto& label : labels) {
            if (rng() % 3 == 0)
                item->addLabel(label);
        }
        items.push_back(item);
    }
    ASSERT_TRUE(succeeded(context().save()));

    // Random predicates built from every kind.
    std::function<E(int)> generate = [&](int depth) -> E {
        // From depth 3 on only the first eight kinds are drawn, none of which calls generate
        // again. This is what ends the recursion: a path holds at most three joins or negations
        // before it reaches a plain test.
        const int pick = static_cast<int>(rng() % (depth > 2 ? 8 : 12));
        // The cast draws from the values 0 to 5 and relies on the Comparison enumerators filling
        // that range. It is drawn in every call, even for the kinds that do not use it.
        const auto comparison = static_cast<C>(rng() % 6);
        switch (pick) {
        case 0:
            // The constants are quarters from -7.5 to 7.25 while the stored prices are eighths
            // from -25 to 24.875, so some of the equality tests do hit.
            return E::compare(comparison, field("price"),
                              E::constant(Decimal(static_cast<long long>(rng() % 60) - 30) / Decimal(4)));
        case 1:
            return E::compare(comparison, field("weight"), E::constant(static_cast<double>(rng() % 10) / 4));
        case 2:
            return E::compare(comparison, field("bought"),
                              E::constant(Date(static_cast<double>(rng() % 5) * 1000)));
        case 3:
            // A flag is only tested for being equal or not equal; the order comparisons are left
            // to the numbers and dates.
            return E::compare(rng() % 2 ? C::equal : C::notEqual, field("isNew"),
                              E::constant(rng() % 2 == 0));
        case 4:
            // Searching for three letters instead of a word lets one text match several titles:
            // PEA is in both "pear1" and "PEACH0" once case is ignored.
            return E::standardContains(field("title"),
                                       E::constant(words[static_cast<qsizetype>(rng() % 5)].left(3)));
        case 5:
            return rng() % 2 ? E::isNil(field(rng() % 2 ? "weight" : "shelf")) : E::notNil(field("bought"));
        case 6:
            return E::listContains(
                E::list(QStringList{words[0] + QStringLiteral("1"), words[3] + QStringLiteral("0")}),
                field("title"));
        case 7:
            return E::compare(comparison, field("count"), E::constant(static_cast<qint64>(rng() % 5)));
        case 8:
            return E::both(generate(depth + 1), generate(depth + 1));
        case 9:
            return E::either(generate(depth + 1), generate(depth + 1));
        case 10:
            return E::negate(generate(depth + 1));
        default:
            // The last kind tests related records. Half the time it looks at the shelf's name,
            // with the answer for a missing shelf drawn as well, and otherwise it looks for a
            // label with a given text.
            if (rng() % 2) {
                const QString name = words[static_cast<qsizetype>(rng() % 4)];
                return E::ifPresent(
                    field("shelf"),
                    [&](const E& shelf) {
                        return E::standardContains(shelf.member(QStringLiteral("name")),
                                                   E::constant(name.left(2)));
                    },
                    rng() % 2 == 0);
            }
            const QString text = words[static_cast<qsizetype>(rng() % 6)];
            return E::anyElement(field("labels"), [&](const E& label) {
                return E::compare(C::equal, label.member(QStringLiteral("text")), E::constant(text));
            });
        }
    };

    ModelContext reader(*container_);
    // Fetched without a sort order. The identifiers picked from this list keep its order, and they
    // are compared with the SQL result position by position, so both sides have to use the same
    // default order.
    auto all = reader.fetch<Item>(FetchDescriptor::of<Item>());
    ASSERT_TRUE(all.ok());
    int nonTrivial = 0;
    for (int round = 0; round < 300; ++round) {
        const E predicate = generate(0);
        FetchDescriptor d = FetchDescriptor::of<Item>(predicate);
        d.includePendingChanges = false;
        auto bySql = reader.fetchIdentifiers(d);
        ASSERT_TRUE(bySql.ok()) << predicate.toString().toStdString() << ": "
                                << bySql.error().description().toStdString();
        std::vector<PersistentIdentifier> inMemory;
        for (const auto& item : *all) {
            if (qb::objectstore::PredicateEngine::evaluate(predicate, item))
                inMemory.push_back(item->persistentModelID());
        }
        ASSERT_EQ(*bySql, inMemory) << predicate.toString().toStdString();
        // A predicate that selects nothing or everything proves little, as both sides could agree
        // by accident. Only those that split the items are counted, and more than a third of the
        // 300 rounds must do so.
        if (!inMemory.empty() && static_cast<qsizetype>(inMemory.size()) < all->size())
            ++nonTrivial;
    }
    // The generator must produce tests that actually split the data.
    EXPECT_GT(nonTrivial, 100);
}

// Parts joined from the left, as filters join their words and tokens.
E chain(int count, const std::function<E(int)>& part, bool all)
{
    // The first part is taken without a check, so count must be at least 1. Three parts become
    // both(both(p0, p1), p2), a tree whose depth grows with the number of parts, which is what
    // puts SQLite's bound on depth to the test.
    E result = part(0);
    for (int i = 1; i < count; ++i)
        result = all ? E::both(result, part(i)) : E::either(result, part(i));
    return result;
}

// Tests of thousands of parts, as a stored filter may hold: SQLite bounds
// the depth of an expression, the arguments of a call and the parameters of
// a statement, and the store still counts, lists and pages what the same
// tests select in memory.
TEST_F(Fetching, testsOfThousandsOfPartsAgreeWithMemory)
{
    // Prices run in quarters from 0 to 49.75 and counts from 0 to 6. Items whose number divides by
    // 3 have no notes; the others say "Note 0 of the shelf" up to "Note 10 of the shelf".
    for (int i = 0; i < 200; ++i) {
        auto item = Item::make(QStringLiteral("item %1").arg(i), Decimal(i) / Decimal(4));
        item->setCount(i % 7);
        if (i % 3)
            item->setNotes(QStringLiteral("Note %1 of the shelf").arg(i % 11));
        context().insert(item);
    }
    ASSERT_TRUE(succeeded(context().save()));
    const auto titleIs = [](int i) {
        return E::compare(C::equal, field("title"), E::constant(QStringLiteral("item %1").arg(i)));
    };
    const auto notesHold = [](const QString& text) {
        return E::standardContains(field("notes"), E::constant(text));
    };
    const auto price = [](C op, const Decimal& value) {
        return E::compare(op, field("price"), E::constant(value));
    };
    // Every group names items 0, 3, 6 up to 114 and one title of its own, such as "item 1007",
    // that no record has. The 40 groups therefore differ as expressions and yet select the same 39
    // items, so requiring all of them still leaves those 39.
    const auto titlesOfAGroup = [&](int group) {
        return chain(
            40, [&](int j) { return titleIs(j < 39 ? 3 * j : 1000 + group); }, false);
    };
    // The numbers go well past the 200 items, so most parts match nothing. The first case names
    // titles 0 to 7497 in steps of 3 and finds the 67 that exist; the second shuts out the odd
    // numbers and leaves the 100 even ones.
    const struct {
        const char* what;
        int parts;
        std::function<E(int)> part;
        bool all;
    } cases[] = {
        {"titles, one of them", 2500, [&](int i) { return titleIs(3 * i); }, false},
        {"titles, none of them", 2500, [&](int i) { return E::negate(titleIs(2 * i + 1)); }, true},
        {"ranges of prices, one of them", 1500,
         [&](int i) {
             // Part i covers prices from i up to but not including i + 0.25, for example 3 up to
             // 3.25. With prices in quarters this leaves just the whole numbers, 0 to 49, which
             // are 50 items.
             return E::both(price(C::greaterOrEqual, Decimal(i)),
                            price(C::less, Decimal(4 * i + 1) / Decimal(4)));
         },
         false},
        {"texts in a large field, one of them", 1500,
         [&](int i) { return notesHold(QStringLiteral("note %1 ").arg(i % 5)); }, false},
        {"texts in a large field, all of them", 300,
         [&](int i) { return notesHold(i % 2 ? QStringLiteral("NOTE") : QStringLiteral("of the shelf")); },
         true},
        {"texts in a large field or counts, all of them", 300,
         [&](int i) {
             // Over all parts the count would have to equal 0, 1 and 2 at once, which no item can
             // manage. Only the branch on the notes can carry an item through, and "note 1" is
             // found in the notes numbered 1 and 10.
             return E::either(notesHold(QStringLiteral("note 1")),
                              E::compare(C::equal, field("count"), E::constant(qint64(i % 3))));
         },
         true},
        {"groups of titles, all of them", 40, titlesOfAGroup, true},
    };

    ModelContext reader(*container_);
    auto all = reader.fetch<Item>(FetchDescriptor::of<Item>());
    ASSERT_TRUE(all.ok());
    for (const auto& c : cases) {
        const E predicate = chain(c.parts, c.part, c.all);
        std::vector<PersistentIdentifier> expected;
        for (const auto& item : *all) {
            if (qb::objectstore::PredicateEngine::evaluate(predicate, item))
                expected.push_back(item->persistentModelID());
        }
        // Together with the next check this keeps a case from passing because it selects nothing
        // or everything.
        EXPECT_GT(expected.size(), 0u) << c.what;
        EXPECT_LT(expected.size(), all->size()) << c.what;

        FetchDescriptor d = FetchDescriptor::of<Item>(predicate);
        d.includePendingChanges = false;
        auto ids = reader.fetchIdentifiers(d);
        ASSERT_TRUE(ids.ok()) << c.what << ": " << ids.error().description().toStdString();
        EXPECT_EQ(*ids, expected) << c.what;
        auto count = reader.fetchCount(d);
        ASSERT_TRUE(count.ok()) << c.what << ": " << count.error().description().toStdString();
        EXPECT_EQ(*count, qint64(expected.size())) << c.what;
        d.fetchOffset = 1;
        d.fetchLimit = 3;
        auto page = reader.fetch<Item>(d);
        ASSERT_TRUE(page.ok()) << c.what << ": " << page.error().description().toStdString();
        // One record is skipped, so a page has at most the selection's size less one, and no more
        // than three. Its entry i must be entry i + 1 of the records selected in memory.
        ASSERT_EQ(page->size(), std::min<qsizetype>(3, qsizetype(expected.size()) - 1)) << c.what;
        for (qsizetype i = 0; i < page->size(); ++i)
            EXPECT_EQ((*page)[i]->persistentModelID(), expected[std::size_t(i) + 1]) << c.what;
    }
}

// A value repeated in a test takes one parameter of the statement; more
// different values than SQLite takes are refused in words, not by SQLite.
TEST_F(Fetching, repeatedValuesShareParametersAndTooManyAreRefusedClearly)
{
    addItems();
    // The bound is asked of SqliteDatabase instead of being written down here. Both lists below go
    // one past it, so the only difference between them is whether the values repeat.
    const int limit = qb::objectstore::SqliteDatabase::limits().parameters;
    QStringList repeated;
    for (int i = 0; i <= limit; ++i)
        repeated << (i % 2 ? QStringLiteral("Apple") : QStringLiteral("Cherry"));
    // The list is longer than the bound but holds two different texts, so the statement needs few
    // parameters and finds Apple and Cherry.
    auto count =
        context().fetchCount(FetchDescriptor::of<Item>(E::listContains(E::list(repeated), field("title"))));
    ASSERT_TRUE(count.ok()) << count.error().description().toStdString();
    EXPECT_EQ(*count, 2);

    QStringList different;
    for (int i = 0; i <= limit; ++i)
        different << QString::number(i);
    count =
        context().fetchCount(FetchDescriptor::of<Item>(E::listContains(E::list(different), field("title"))));
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(count.error().kind, StoreError::Kind::invalidRequest);
    EXPECT_TRUE(count.error().message.contains(QStringLiteral("too large to run")))
        << count.error().message.toStdString();
}

// An "and" that looks related records up by a value starts from the
// records the relationship's index names instead of reading every record,
// and looks them up once; under a "not" the exact test decides.
TEST_F(Fetching, lookupsOfRelatedRecordsStartFromTheRelationshipsIndex)
{
    addItems();
    const auto fruit = context().fetch<Shelf>(FetchDescriptor::of<Shelf>(
        E::compare(C::equal, field("name"), E::constant(QStringLiteral("Fruit")))));
    ASSERT_TRUE(fruit.ok());
    ASSERT_EQ(fruit->size(), 1u);
    const QUuid fruitID = fruit->front()->id();
    // In the first case banana is on the Fruit shelf but shut out by its title, which leaves Apple
    // and Cherry. In the second, Cherry and "file 2" are both labelled red, and only Cherry has a
    // price above 0. The related name is the table the lookup should read.
    const struct {
        const char* name;
        const char* related;
        E predicate;
        QStringList expected;
    } cases[] = {
        {"to-one",
         "ZSHELF",
         E::both(E::compare(C::notEqual, field("title"), E::constant(QStringLiteral("banana"))),
                 E::ifPresent(
                     field("shelf"),
                     [&](const E& shelf) {
                         return E::compare(C::equal, shelf.member(QStringLiteral("id")),
                                           E::constant(fruitID));
                     },
                     false)),
         {QStringLiteral("Apple"), QStringLiteral("Cherry")}},
        {"to-many",
         "ZLABEL",
         E::both(E::anyElement(field("labels"),
                               [](const E& label) {
                                   // The constant stands on the left here and on the right in the
                                   // case above, so the lookup has to be recognised either way
                                   // round.
                                   return E::compare(C::equal, E::constant(QStringLiteral("red")),
                                                     label.member(QStringLiteral("text")));
                               }),
                 E::compare(C::greater, field("price"), E::constant(Decimal(0)))),
         {QStringLiteral("Cherry")}},
    };

    auto db = qb::objectstore::SqliteDatabase::open(dir_.filePath(QStringLiteral("Library.store")),
                                                    qb::objectstore::SqliteDatabase::Mode::readWrite);
    ASSERT_TRUE(db.ok());
    // The layout turns model names into tables and columns and needs the numbers recorded in this
    // very file, so it is built from the open connection and not from the schema alone.
    const StoreLayout layout(testSchema(), StoreLayout::readNumbers(**db).value());
    for (const auto& c : cases) {
        auto sql = qb::objectstore::PredicateEngine::compile(layout, FetchDescriptor::of<Item>(c.predicate));
        ASSERT_TRUE(sql.ok()) << c.name;
        auto plan = (*db)->prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT COUNT(*) FROM ZITEM t0 WHERE ") +
                                   sql->where);
        ASSERT_TRUE(plan.ok()) << c.name;
        // SQLite numbers the parameters of a statement from 1, hence the shift from the vector's
        // index.
        for (std::size_t i = 0; i < sql->parameters.size(); ++i)
            qb::objectstore::PredicateEngine::bind(*plan, int(i) + 1, sql->parameters[i]);
        QStringList steps;
        // The fourth column of EXPLAIN QUERY PLAN holds the readable text of a step. A step that
        // reads the whole item table is exactly "SCAN t0", and the list is searched for that
        // entire text, which is also why the statement gives the table the alias t0.
        while (plan->step())
            steps << plan->text(3);
        EXPECT_FALSE(steps.contains(QStringLiteral("SCAN t0")))
            << c.name << ": " << steps.join(u'\n').toStdString();
        EXPECT_EQ(titles(context(), FetchDescriptor::of<Item>(
                                        c.predicate, {SortDescriptor{QStringLiteral("title"), true}})),
                  c.expected)
            << c.name;
        const QRegularExpression related(
            QStringLiteral("\\b(FROM|JOIN) %1\\b").arg(QLatin1String(c.related)));
        // The related table must be read in one place of the condition only. Its name is matched
        // as a whole word after FROM or JOIN, so longer names that start the same way are not
        // counted.
        EXPECT_EQ(sql->where.count(related), 1) << c.name << ": " << sql->where.toStdString();

        // Negated, a record without the relationship passes; the lookup alone
        // would leave it out as unknown.
        QStringList all = titles(context(), FetchDescriptor::of<Item>(E::constant(true)));
        // Taking the expected titles away from all of them leaves what the negated predicate has
        // to select. A record that neither form returns, as three-valued logic in SQL can bring
        // about, would show up as a difference.
        for (const QString& title : c.expected)
            all.removeOne(title);
        QStringList negated = titles(context(), FetchDescriptor::of<Item>(E::negate(c.predicate)));
        all.sort();
        negated.sort();
        EXPECT_EQ(negated, all) << c.name;
        EXPECT_TRUE(negated.contains(QStringLiteral("Éclair"))) << c.name;
    }
}

// The test schema with an order index of the items' counts.
const Schema& countOrderedSchema()
{
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // the container and for the layout. Version and entities are those of the test schema; only
    // the index is added.
    static const Schema schema(
        testSchema().versionIdentifier(), testSchema().entities(),
        {qb::objectstore::OrderIndex{QStringLiteral("Item"), {QStringLiteral("count")}}});
    return schema;
}

// A page of the records in a long list (the receipts of a large folder)
// walks the order index and tests each key against the list; a short list
// is read by key and sorted. Both give the records the order gives.
TEST(ListPages, aLongListWalksTheOrderIndexAndAShortOneIsReadByKey)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Library.store"));
    auto container = ModelContainer::open(path, countOrderedSchema());
    ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
    // The counts are shuffled so that the order of the keys says nothing about the order of the
    // counts. A page that came back in key order would then be seen to be wrong.
    std::vector<int> counts(1500);
    std::iota(counts.begin(), counts.end(), 0);
    std::shuffle(counts.begin(), counts.end(), std::mt19937(5));
    QHash<QString, std::vector<int>> listed; // label: the counts of its items
    {
        ModelContext writer(**container);
        auto longList = Label::make(QStringLiteral("long"));
        auto shortList = Label::make(QStringLiteral("short"));
        for (int count : counts) {
            auto item = Item::make(QString::number(count), Decimal());
            item->setCount(count);
            writer.insert(item);
            // Leaves out every fifth count, which puts 1200 of the 1500 items on the long list.
            // The short one gets the counts 7, 207 and so on up to 1407, eight items that are on
            // the long list as well.
            if (count % 5 != 0) {
                item->addLabel(longList);
                listed[QStringLiteral("long")].push_back(count);
            }
            if (count % 200 == 7) {
                item->addLabel(shortList);
                listed[QStringLiteral("short")].push_back(count);
            }
        }
        ASSERT_TRUE(succeeded(writer.save()));
    }
    auto db = qb::objectstore::SqliteDatabase::open(path, qb::objectstore::SqliteDatabase::Mode::readWrite);
    ASSERT_TRUE(db.ok());
    const StoreLayout layout(countOrderedSchema(), StoreLayout::readNumbers(**db).value());
    // Stands in for the store's own judgement of whether a list is long: compile hands it the SQL
    // that yields the list's keys, and it says yes from 1000 keys on. The long list with 1200 gets
    // a yes, the short one with 8 a no, and the plans checked below follow from that.
    const qb::objectstore::PredicateEngine::KeyEstimate many =
        [&](const QString& keys, const std::vector<qb::objectstore::AttributeValue>& parameters) {
            auto statement = (*db)->prepare(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(keys));
            for (std::size_t i = 0; i < parameters.size(); ++i)
                qb::objectstore::PredicateEngine::bind(*statement, int(i) + 1, parameters[i]);
            return statement.ok() && statement->step() && statement->int64(0) >= 1000;
        };

    ModelContext reader(**container);
    const struct {
        const char* label;
        int offset;
        const char* plan;
    } cases[] = {{"long", 0, "t0 USING COVERING INDEX ZITEM_ZCOUNT_ORDER"},
                 {"long", 600, "t0 USING COVERING INDEX ZITEM_ZCOUNT_ORDER"},
                 {"short", 0, "SEARCH t0 USING INTEGER PRIMARY KEY"}};
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.label);
        // The test on the count holds for every item and narrows nothing. It puts the list inside
        // an "and", so the choice of plan has to work with another condition beside it.
        FetchDescriptor page = FetchDescriptor::of<Item>(
            E::both(E::compare(C::greaterOrEqual, E::root().member(QStringLiteral("count")),
                               E::constant(qint64(0))),
                    E::anyElement(E::root().member(QStringLiteral("labels")),
                                  [&](const E& label) {
                                      return E::compare(C::equal, label.member(QStringLiteral("text")),
                                                        E::constant(text));
                                  })),
            {SortDescriptor{QStringLiteral("count"), false}});
        page.fetchOffset = c.offset;
        page.fetchLimit = 50;

        std::vector<int> expected = listed.value(text);
        std::sort(expected.begin(), expected.end(), std::greater<>());
        QStringList wanted;
        // Sorted downwards, the long list starts 1499, 1498, 1497, 1496, 1494. Each five numbers
        // give four entries, so skipping 600 goes down by 750 and the second page starts at 749.
        // The short list ends after its eight items, well before the limit of 50.
        for (std::size_t i = c.offset; i < std::min<std::size_t>(expected.size(), c.offset + 50); ++i)
            wanted << QString::number(expected[i]);
        auto items = reader.fetch<Item>(page);
        ASSERT_TRUE(items.ok()) << c.label;
        QStringList got;
        for (const auto& item : *items)
            got << item->title();
        EXPECT_EQ(got, wanted) << c.label << " from " << c.offset;

        // No search estimate is passed, only the one for keys, which is the fourth argument.
        auto sql = qb::objectstore::PredicateEngine::compile(layout, page, nullptr, &many);
        ASSERT_TRUE(sql.ok()) << c.label;
        // Puts the compiled condition and order into the form of a paged query on keys. The 50
        // written here has to stay equal to the page's fetchLimit, as the limit is part of what
        // SQLite plans for.
        auto plan = (*db)->prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT t0.Z_PK FROM ZITEM t0 WHERE %1 "
                                                  "ORDER BY %2 LIMIT 50 OFFSET %3")
                                       .arg(sql->where, sql->orderBy)
                                       .arg(c.offset));
        ASSERT_TRUE(plan.ok()) << c.label;
        for (std::size_t i = 0; i < sql->parameters.size(); ++i)
            qb::objectstore::PredicateEngine::bind(*plan, int(i) + 1, sql->parameters[i]);
        QStringList steps;
        while (plan->step())
            steps << plan->text(3);
        EXPECT_TRUE(steps.join(u'\n').contains(QLatin1String(c.plan)))
            << c.label << ": " << steps.join(u'\n').toStdString();
    }
}

// The test schema with a search index of the items' titles.
const Schema& searchedSchema()
{
    // Keeps the test schema's order indexes and adds a search index as the fourth argument. The
    // container and the layout must both use this schema, or the compiled SQL would not match the
    // tables in the file.
    static const Schema schema(
        testSchema().versionIdentifier(), testSchema().entities(), testSchema().orderIndexes(),
        {qb::objectstore::SearchIndex{QStringLiteral("Item"), {QStringLiteral("title")}}});
    return schema;
}

// Two words that each name many records may name few together: the index
// is asked for both at once, and records saved since it was brought up to
// date are still tested.
TEST(SearchNarrowing, wordsAreLookedUpTogetherAndRecordsWaitingForTheIndexStillCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Library.store"));
    auto container = ModelContainer::open(path, searchedSchema());
    ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
    {
        ModelContext writer(**container);
        const QStringList colours = {QStringLiteral("Red"), QStringLiteral("Green"),
                                     QStringLiteral("Yellow")};
        const QStringList fruits = {QStringLiteral("Apple"), QStringLiteral("Pear"), QStringLiteral("Plum"),
                                    QStringLiteral("Péar")};
        // The colour repeats every 3 items and the fruit every 4. Red falls on multiples of 3, and
        // Pear or Péar on odd numbers, so both words meet at 3, 9, 15 up to 57, ten items, while
        // red alone has 20 and pear 30.
        for (int i = 0; i < 60; ++i)
            writer.insert(Item::make(colours[i % 3] + u' ' + fruits[i % 4], Decimal(i)));
        ASSERT_TRUE(succeeded(writer.save()));
    }
    (*container)->waitForSearchIndexes();

    auto db = qb::objectstore::SqliteDatabase::open(path, qb::objectstore::SqliteDatabase::Mode::readWrite);
    ASSERT_TRUE(db.ok());
    const StoreLayout layout(searchedSchema(), StoreLayout::readNumbers(**db).value());
    // The index names few records for the words together only.
    QStringList asked;
    // Answers that a query finds few records only if it joins two terms, and notes each query it
    // is asked about. Compile therefore has a reason to use the index for the two words together
    // and none for either word alone.
    const qb::objectstore::PredicateEngine::SearchEstimate estimate = [&](const auto&, const QString& query) {
        asked << query;
        return query.contains(QStringLiteral(") AND ("));
    };
    const E predicate = E::both(E::standardContains(field("title"), E::constant(QStringLiteral("RED"))),
                                E::standardContains(field("title"), E::constant(QStringLiteral("pear"))));
    auto sql =
        qb::objectstore::PredicateEngine::compile(layout, FetchDescriptor::of<Item>(predicate), &estimate);
    ASSERT_TRUE(sql.ok());
    // One question is enough: the joined query is tried at once instead of each word first.
    EXPECT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(sql->where.contains(QStringLiteral("MATCH"))) << sql->where.toStdString();

    // Runs a condition straight on the table, past the contexts, so the narrowed SQL and the full
    // scan are counted in the same way on the same connection.
    const auto count = [&](const QString& where,
                           const std::vector<qb::objectstore::AttributeValue>& parameters) {
        auto statement = (*db)->prepare(QStringLiteral("SELECT COUNT(*) FROM ZITEM t0 WHERE ") + where);
        EXPECT_TRUE(statement.ok());
        for (std::size_t i = 0; i < parameters.size(); ++i)
            qb::objectstore::PredicateEngine::bind(*statement, int(i) + 1, parameters[i]);
        EXPECT_TRUE(statement->step());
        return statement->int64(0);
    };
    // Every record read in full, for comparison.
    const QString scan = QStringLiteral("qb_contains(t0.ZTITLE, 'RED') AND qb_contains(t0.ZTITLE, 'pear')");
    EXPECT_EQ(count(sql->where, sql->parameters), 10);
    EXPECT_EQ(count(scan, {}), 10);

    // Titles changed behind the index, waiting for it.
    const QString pending = StoreLayout::pendingTable(*searchedSchema().entity(QStringLiteral("Item")));
    // Writing straight to the table goes past the code that would note the changed titles for the
    // index. The next statement therefore enters the keys in the pending table by hand, and OR
    // IGNORE lets a key that is already there stand.
    ASSERT_TRUE(
        (*db)->execute(QStringLiteral("UPDATE ZITEM SET ZTITLE = 'Pear, red' WHERE Z_PK % 7 = 0")).ok());
    ASSERT_TRUE(
        (*db)
            ->execute(QStringLiteral("INSERT OR IGNORE INTO %1 SELECT Z_PK FROM ZITEM WHERE Z_PK % 7 = 0")
                          .arg(pending))
            .ok());
    // The expected number is taken from the full scan, because some of the changed rows had both
    // words before. It must be above 10, or the last check could pass without one of the waiting
    // records being found.
    const qint64 expected = count(scan, {});
    EXPECT_GT(expected, 10);
    // The SQL compiled before the change is run again unaltered, so the look at the pending
    // records has to be part of the condition itself.
    EXPECT_EQ(count(sql->where, sql->parameters), expected);
}

// The search index's commits change no record: a context holding a long
// list does not read every version again after each of them, while another
// context's save is still read at the next fetch.
TEST(SearchIndexCommits, leaveWhatAContextHoldsUnreadWhileSavesAreStillFound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto container = ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), searchedSchema());
    ASSERT_TRUE(container.ok()) << container.error().description().toStdString();
    ModelContext held(**container);
    // Holding the pointers keeps all 3000 objects in use, so the context has something to check
    // after a commit, and their titles can be read later without another fetch of items.
    std::vector<std::shared_ptr<Item>> items;
    for (int i = 0; i < 3000; ++i) {
        items.push_back(Item::make(QStringLiteral("item %1").arg(i), Decimal(i)));
        held.insert(items.back());
    }
    ASSERT_TRUE(succeeded(held.save()));
    // The index takes in the 3000 titles in commits of its own.
    (*container)->waitForSearchIndexes();

    // Every statement the context prepares, while `work` runs.
    static QStringList* prepared = nullptr;
    // Collects what is logged in the SQL category while the work runs. Qt takes a plain function
    // pointer as handler, so the lambda it gets cannot capture, and the list is reached through
    // the static pointer. An ASSERT inside the work leaves only that inner lambda, so the old
    // handler and the filter rules are still put back.
    const auto statementsOf = [](const std::function<void()>& work) {
        QStringList statements;
        prepared = &statements;
        QLoggingCategory::setFilterRules(QStringLiteral("qb.objectstore.sql.debug=true"));
        const QtMessageHandler before =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& where, const QString& text) {
                // While this handler is in place it takes the messages of all categories; those
                // that are not SQL are dropped.
                if (prepared && qstrcmp(where.category, "qb.objectstore.sql") == 0)
                    prepared->append(text);
            });
        work();
        qInstallMessageHandler(before);
        QLoggingCategory::setFilterRules(QString());
        // The pointer refers to a local list and has to be cleared before the function returns.
        prepared = nullptr;
        return statements.join(u'\n');
    };
    // The beginning of the query that reads the items' versions, matched as plain text. The first
    // check wants it absent and the later one wants it present, so a change in its wording makes
    // the later one fail rather than letting both pass.
    const QString versions = QStringLiteral("SELECT Z_PK, Z_OPT FROM ZITEM");

    // Counts labels, not items, so that any read of the items table comes from the context
    // checking what it holds and not from the fetch itself.
    const QString afterIndexing =
        statementsOf([&] { ASSERT_TRUE(held.fetchCount(FetchDescriptor::of<Label>()).ok()); });
    EXPECT_FALSE(afterIndexing.contains(versions)) << afterIndexing.toStdString();

    {
        // This save does change a record, so the next fetch has to read the versions again. The
        // object already held for item 1500 then shows the new title, and its neighbour 1499 keeps
        // its own.
        ModelContext writer(**container);
        auto other = writer.model<Item>(items[1500]->persistentModelID());
        ASSERT_TRUE(other);
        other->setTitle(QStringLiteral("changed elsewhere"));
        ASSERT_TRUE(succeeded(writer.save()));
    }
    (*container)->waitForSearchIndexes();
    const QString afterSave =
        statementsOf([&] { ASSERT_TRUE(held.fetchCount(FetchDescriptor::of<Label>()).ok()); });
    EXPECT_TRUE(afterSave.contains(versions)) << afterSave.toStdString();
    EXPECT_EQ(items[1500]->title(), QStringLiteral("changed elsewhere"));
    EXPECT_EQ(items[1499]->title(), QStringLiteral("item 1499"));

    // A container of its own on the same file, as another process has: no
    // notice of its save reaches this one, the count in the file does.
    {
        auto other = ModelContainer::open(dir.filePath(QStringLiteral("Library.store")), searchedSchema());
        ASSERT_TRUE(other.ok()) << other.error().description().toStdString();
        ModelContext writer(**other);
        auto item = writer.model<Item>(items[10]->persistentModelID());
        ASSERT_TRUE(item);
        item->setTitle(QStringLiteral("changed by another process"));
        ASSERT_TRUE(succeeded(writer.save()));
        (*other)->waitForSearchIndexes();
    }
    // Again a fetch of labels is what makes the context look for changes; the held item shows the
    // other container's title only after it.
    ASSERT_TRUE(held.fetchCount(FetchDescriptor::of<Label>()).ok());
    EXPECT_EQ(items[10]->title(), QStringLiteral("changed by another process"));
}

} // namespace
