// Column arrangements in the settings: the stored form, the requests, area
// keys, the fallback chain, the one-time Paid With switch, use everywhere
// and named setups.

#include "QBCore/Settings/ColumnCustomization.h"
#include "QBCore/Settings/ColumnLayouts.h"
#include "QBCore/Settings/ColumnRequest.h"

#include "Platform/Foundation/Uuid.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "ScopedLocale.h"

#include <optional>
#include <vector>

namespace qb::core {
namespace {

using foundation::Defaults;
namespace CL = ColumnLayouts;

// Takes a view and returns an owned QString, because the tests hand Defaults its keys as QString
// and compare key lists as QStringList.
QString q(QStringView text)
{
    return text.toString();
}

// Entries as "id" (shown) or "-id" (hidden), joined by spaces.
QString render(const ColumnCustomization& arrangement)
{
    // Only order and visibility are written out, not widths, so two arrangements that differ only
    // in width render the same. Tests about widths have to compare the arrangement or its bytes
    // instead.
    QStringList parts;
    for (const auto& entry : arrangement.entries())
        parts.append((entry.visible ? QString() : QStringLiteral("-")) + entry.identifier);
    return parts.join(u' ');
}

// Reads the notation render writes. Entries go in through setVisibility, so a repeated identifier
// changes the earlier entry instead of adding a second one, and "a -a" gives just "-a". Tests that
// need repeated identifiers or widths must use the constructor that takes a list of entries.
ColumnCustomization parse(const QString& rendered)
{
    ColumnCustomization arrangement;
    for (const QString& part : rendered.split(u' ', Qt::SkipEmptyParts)) {
        if (part.startsWith(u'-'))
            arrangement.setVisibility(part.mid(1), false);
        else
            arrangement.setVisibility(part, true);
    }
    return arrangement;
}

// value() throws when the arrangement does not encode, so this suits only text whose arrangement
// is valid. Tests with invalid arrangements build them directly and pass them to the function
// under test.
QByteArray bytesOf(const QString& rendered)
{
    return parse(rendered).jsonEncoded().value();
}

const QUuid libraryID = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
const QUuid otherLibraryID = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
const QUuid bookID = QUuid::fromString(QStringLiteral("{abcdefab-cdef-4abc-8def-abcdefabcdef}"));
// The same UUID as libraryID, in upper case, without braces and with a leading dot. The two are
// typed out separately, so a change to one must be made to the other. An empty suffix stands for
// the main library throughout these tests.
const QString fileSuffix = QStringLiteral(".0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QString otherSuffix = QStringLiteral(".11111111-2222-4333-8444-555555555555");
// The book's older key, which has neither a library suffix nor an ".area." part. It differs from
// the area key of the same book, "receiptColumns.area.book." plus the id, and a lookup consults it
// only when it is given the book's id.
const QString bookKey = QStringLiteral("receiptColumns.book.ABCDEFAB-CDEF-4ABC-8DEF-ABCDEFABCDEF");

// GoogleTest builds a new fixture for each TEST_F, so every test starts with a settings file of
// its own in an empty folder. Loops inside one test share that file and have to tidy up between
// cases themselves.
class ColumnLayoutsTest : public ::testing::Test {
protected:
    // Must stay declared before defaults_: the file path is taken from this folder during
    // construction, and members are destroyed in reverse order, so defaults_ is gone before the
    // folder is deleted.
    QTemporaryDir folder_;
    Defaults defaults_{folder_.filePath(QStringLiteral("Settings.json"))};

    // Writes the encoded bytes straight to the key, past the functions under test, so a test can
    // set up a state without relying on saveArea or saveSetup.
    void store(const QString& key, const QString& rendered) { defaults_.setValue(key, bytesOf(rendered)); }
    // Reads one key directly, without the fallback chain. The two marker texts keep a key that
    // gives no bytes apart from one whose bytes do not decode, so a failed expectation shows which
    // of them happened.
    QString stored(const QString& key) const
    {
        const auto bytes = defaults_.bytes(key);
        if (!bytes)
            return QStringLiteral("<none>");
        const auto arrangement = ColumnCustomization::fromJson(*bytes);
        return arrangement ? render(*arrangement) : QStringLiteral("<undecodable>");
    }
};

// --- The stored form ---

TEST(ColumnCustomizationTest, setVisibilityChangesInPlaceOrAddsAtTheEnd)
{
    ColumnCustomization arrangement = parse(QStringLiteral("date merchant -total"));
    // Known columns keep their place: total is shown and stays third, merchant is hidden and stays
    // second. Only payment, which was not listed, goes to the end.
    arrangement.setVisibility(QStringLiteral("total"), true);
    arrangement.setVisibility(QStringLiteral("merchant"), false);
    arrangement.setVisibility(QStringLiteral("payment"), true);
    EXPECT_EQ(render(arrangement), QStringLiteral("date -merchant total payment"));
    // Visibility has three answers: true, false for a listed but hidden column, and nullopt for a
    // column the arrangement does not mention. Callers must not treat the last two as the same.
    EXPECT_EQ(arrangement.visibility(u"merchant"), false);
    EXPECT_EQ(arrangement.visibility(u"notes"), std::nullopt);

    ColumnCustomization empty;
    EXPECT_TRUE(empty.isEmpty());
    // Hiding an unlisted column is not a no-op. It adds a hidden entry, so the choice is recorded.
    empty.setVisibility(QStringLiteral("payment"), false);
    EXPECT_EQ(render(empty), QStringLiteral("-payment"));
}

TEST(ColumnCustomizationTest, encodingReadsBackExactly)
{
    // Covers what could get lost on the way through JSON: no entries at all, a slash and quotes
    // that may need escaping, a character outside ASCII and one that takes a surrogate pair in
    // UTF-16, and the smallest and largest widths that read back, 1 and 100000.
    const std::vector<ColumnCustomization> cases{
        ColumnCustomization(),
        parse(QStringLiteral("date -merchant total")),
        ColumnCustomization(
            {{QStringLiteral("a/b \"quoted\" \u00e9\U0001F600"), false}, {QStringLiteral("x"), true}}),
        ColumnCustomization(
            {{QStringLiteral("merchant"), true, 1}, {QStringLiteral("total"), false, 100'000}}),
    };
    for (const auto& arrangement : cases) {
        const auto bytes = arrangement.jsonEncoded();
        // An assertion that ends the test, because the next line dereferences the optional.
        ASSERT_TRUE(bytes) << qPrintable(render(arrangement));
        EXPECT_EQ(ColumnCustomization::fromJson(*bytes), arrangement) << bytes->constData();
    }
    // Pins the exact bytes, including member order and the lack of spaces. An entry without a
    // width leaves the member out rather than writing null or zero, and zero would not read back.
    EXPECT_EQ(parse(QStringLiteral("date -payment")).jsonEncoded(),
              QByteArray(R"({"columns":[{"identifier":"date","visible":true},)"
                         R"({"identifier":"payment","visible":false}]})"));
    const ColumnCustomization widths({{QStringLiteral("date"), true, 120}, {QStringLiteral("tax"), false}});
    EXPECT_EQ(widths.jsonEncoded(),
              QByteArray(R"({"columns":[{"identifier":"date","visible":true,"width":120},)"
                         R"({"identifier":"tax","visible":false}]})"));
    EXPECT_EQ(widths.width(u"date"), 120);
    // A listed column without a width and an unlisted column both give nullopt. Only visibility
    // tells them apart.
    EXPECT_EQ(widths.width(u"tax"), std::nullopt);
    EXPECT_EQ(widths.width(u"notes"), std::nullopt);
}

TEST(ColumnCustomizationTest, malformedBytesDoNotDecode)
{
    const QByteArray longID(ColumnCustomization::maxIdentifierLength + 1, 'x');
    // The loop runs to maxEntries inclusive, so it writes one entry more than allowed. The
    // identifiers c0, c1 and so on all differ, which keeps the repeated-identifier rule from being
    // the reason for the refusal.
    QByteArray tooMany = "{\"columns\":[";
    for (int i = 0; i <= ColumnCustomization::maxEntries; ++i)
        tooMany += (i ? "," : "") + QByteArray(R"({"identifier":"c)") + QByteArray::number(i) +
                   R"(","visible":true})";
    tooMany += "]}";
    // A valid document followed by maxEncodedBytes spaces. JSON allows trailing whitespace, so it
    // is the size alone that makes this one unreadable.
    QByteArray tooLarge = R"({"columns":[{"identifier":"a","visible":true}]})";
    tooLarge += QByteArray(ColumnCustomization::maxEncodedBytes, ' ');

    // Decoding is strict: an unknown member, a wrong type or a missing member refuses the whole
    // text instead of being skipped or given a default. Widths must be plain whole numbers from 1
    // to 100000. 1e2 equals 100, which is in range, yet it is refused for its notation, and 100001
    // is one past the top.
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"empty", ""},
        {"not JSON", "columns"},
        {"truncated", R"({"columns":[{"identifier":"a","visible":true})"},
        {"array at the top", "[]"},
        {"no columns", "{}"},
        {"columns not an array", R"({"columns":{}})"},
        {"unknown top member", R"({"columns":[],"widths":[]})"},
        {"entry not an object", R"({"columns":["a"]})"},
        {"identifier a number", R"({"columns":[{"identifier":1,"visible":true}]})"},
        {"visible a text", R"({"columns":[{"identifier":"a","visible":"true"}]})"},
        {"visible missing", R"({"columns":[{"identifier":"a"}]})"},
        {"unknown entry member", R"({"columns":[{"identifier":"a","visible":true,"wide":3}]})"},
        {"width and an unknown member",
         R"({"columns":[{"identifier":"a","visible":true,"width":3,"wide":3}]})"},
        {"width a text", R"({"columns":[{"identifier":"a","visible":true,"width":"3"}]})"},
        {"width with a fraction", R"({"columns":[{"identifier":"a","visible":true,"width":3.5}]})"},
        {"width negative", R"({"columns":[{"identifier":"a","visible":true,"width":-3}]})"},
        {"width zero", R"({"columns":[{"identifier":"a","visible":true,"width":0}]})"},
        {"width with an exponent", R"({"columns":[{"identifier":"a","visible":true,"width":1e2}]})"},
        {"width too large", R"({"columns":[{"identifier":"a","visible":true,"width":100001}]})"},
        {"empty identifier", R"({"columns":[{"identifier":"","visible":true}]})"},
        {"repeated identifier",
         R"({"columns":[{"identifier":"a","visible":true},{"identifier":"a","visible":false}]})"},
        {"too deep", R"({"columns":[{"identifier":"a","visible":true,"x":[]}]})"},
        {"identifier too long", R"({"columns":[{"identifier":")" + longID + R"(","visible":true}]})"},
        {"too many entries", tooMany},
        {"too many bytes", tooLarge},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(ColumnCustomization::fromJson(bytes), std::nullopt) << what;

    // The same bounds at exactly the limit still read.
    const QByteArray longestID(ColumnCustomization::maxIdentifierLength, 'x');
    // Pairs with the "identifier too long" case above: maxIdentifierLength letters read, and one
    // letter more does not. Together they catch a limit that is off by one in either direction.
    EXPECT_TRUE(ColumnCustomization::fromJson(R"({"columns":[{"identifier":")" + longestID +
                                              R"(","visible":true}]})"));
}

TEST(ColumnCustomizationTest, entriesThatWouldNotReadBackDoNotEncode)
{
    using E = ColumnCustomization::Entry;
    QList<E> tooMany;
    // Again one entry past the limit, with the numbers 0, 1, 2 and so on as identifiers so that
    // none repeats.
    for (int i = 0; i <= ColumnCustomization::maxEntries; ++i)
        tooMany.append(E{QString::number(i), true});
    // The constructor accepts all of these lists, and the refusal comes only from jsonEncoded, as
    // nullopt. Holding a ColumnCustomization therefore does not prove it can be stored, and code
    // that saves one has to check the result.
    const std::vector<std::pair<const char*, QList<E>>> cases{
        {"repeated identifier", {E{QStringLiteral("a"), true}, E{QStringLiteral("a"), false}}},
        {"empty identifier", {E{QString(), true}}},
        {"identifier too long", {E{QString(ColumnCustomization::maxIdentifierLength + 1, u'x'), true}}},
        {"too many entries", tooMany},
        {"width zero", {E{QStringLiteral("a"), true, 0}}},
        {"width too large", {E{QStringLiteral("a"), true, ColumnCustomization::maxWidth + 1}}},
    };
    for (const auto& [what, entries] : cases)
        EXPECT_EQ(ColumnCustomization(entries).jsonEncoded(), std::nullopt) << what;
}

// --- Requests and area keys ---

TEST(ColumnRequestTest, equalWhenSameKindAndForNamedKindsSameName)
{
    using R = ColumnRequest;
    // The name counts exactly as given, without trimming, so "Tax" and " Tax" differ even though
    // saving a setup would trim both to the same name. For reset the name is not compared, which
    // the entry with the name "ignored" shows by building the request directly instead of through
    // the factory function.
    const std::vector<std::tuple<R, R, bool>> cases{
        {R::saveSetup(QStringLiteral("Tax")), R::saveSetup(QStringLiteral("Tax")), true},
        {R::saveSetup(QStringLiteral("Tax")), R::saveSetup(QStringLiteral(" Tax")), false},
        {R::saveSetup(QStringLiteral("Tax")), R::useSetup(QStringLiteral("Tax")), false},
        {R::useSetup(QStringLiteral("Tax")), R::deleteSetup(QStringLiteral("Tax")), false},
        {R::deleteSetup(QStringLiteral("a")), R::deleteSetup(QStringLiteral("b")), false},
        {R::useEverywhere(), R::useEverywhere(), true},
        {R::reset(), R::reset(), true},
        {R::reset(), R::useEverywhere(), false},
        {R{R::Kind::reset, QStringLiteral("ignored")}, R::reset(), true},
        {R::showColumn(QStringLiteral("book")), R::showColumn(QStringLiteral("book")), true},
        {R::showColumn(QStringLiteral("book")), R::hideColumn(QStringLiteral("book")), false},
        {R::hideColumn(QStringLiteral("book")), R::hideColumn(QStringLiteral("tax")), false},
    };
    for (const auto& [a, b, equal] : cases)
        EXPECT_EQ(a == b, equal) << int(a.kind) << qPrintable(a.name) << " / " << int(b.kind)
                                 << qPrintable(b.name);
}

TEST(ColumnLayoutsAreaKeyTest, everyScopeHasItsKey)
{
    using S = ReceiptFilter::Scope;
    // The form areaKey has to produce from bookID: upper case and no braces. A book, category, tag
    // and folder with the same UUID still get separate keys through their prefixes.
    const QString id = QStringLiteral("ABCDEFAB-CDEF-4ABC-8DEF-ABCDEFABCDEF");
    const std::vector<std::pair<S, QString>> cases{
        {S::all(), QStringLiteral("all")},
        {S::needsReview(), QStringLiteral("needsReview")},
        {S::notReimbursed(), QStringLiteral("notReimbursed")},
        {S::missingAttachment(), QStringLiteral("missingAttachment")},
        {S::warranties(), QStringLiteral("warranties")},
        {S::returns(), QStringLiteral("returns")},
        {S::recentlyDeleted(), QStringLiteral("recentlyDeleted")},
        {S::uncategorized(), QStringLiteral("uncategorized")},
        {S::book(bookID), QStringLiteral("book.") + id},
        {S::category(bookID), QStringLiteral("category.") + id},
        {S::tag(bookID), QStringLiteral("tag.") + id},
        {S::folder(bookID), QStringLiteral("folder.") + id},
    };
    // These texts become part of the stored settings keys. Changing one would leave arrangements
    // already saved under the old key unfound.
    for (const auto& [scope, key] : cases)
        EXPECT_EQ(CL::areaKey(scope), key);
}

TEST_F(ColumnLayoutsTest, eachAreaSavesUnderItsKey)
{
    // The key is "receiptColumns", then the library suffix, then ".area." and the area. The area
    // "all" is the exception: it has no ".area." part and uses the library-wide key itself, so
    // with an empty suffix it is plain "receiptColumns".
    const std::vector<std::tuple<QString, QString, QString>> cases{
        {QStringLiteral("all"), QString(), QStringLiteral("receiptColumns")},
        {QStringLiteral("all"), fileSuffix, QStringLiteral("receiptColumns") + fileSuffix},
        {QStringLiteral("needsReview"), QString(), QStringLiteral("receiptColumns.area.needsReview")},
        {QStringLiteral("tag.X"), fileSuffix,
         QStringLiteral("receiptColumns") + fileSuffix + QStringLiteral(".area.tag.X")},
    };
    for (const auto& [area, suffix, key] : cases) {
        CL::saveArea(parse(QStringLiteral("date")), area, suffix, defaults_);
        // Compares the full list of keys, so the test also fails if saving writes anything besides
        // the one arrangement.
        EXPECT_EQ(defaults_.keys(), QStringList{key});
        // No book is passed, so only the area's own key is dropped. That empties the store again,
        // which the next case relies on.
        CL::resetArea(area, suffix, std::nullopt, defaults_);
        EXPECT_TRUE(defaults_.keys().isEmpty()) << qPrintable(key);
    }
}

// --- The fallback chain ---

TEST_F(ColumnLayoutsTest, lookupTakesTheFirstReadableArrangementOfTheChain)
{
    // One lookup: what is stored beforehand, the arguments, and the rendered arrangement that must
    // come back. withBook decides whether bookID is passed, separately from whether a book
    // arrangement is stored.
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QVariant>> stored; // a text is a rendered arrangement
        QString area;
        QString suffix;
        bool withBook;
        QString expected;
    };
    const QString main = QStringLiteral("receiptColumns");
    const QString mainArea = QStringLiteral("receiptColumns.area.needsReview");
    const QString fileWide = main + fileSuffix;
    const QString fileArea = fileWide + QStringLiteral(".area.needsReview");
    const QVariant undecodable = QByteArray("{\"columns\":");
    const QVariant wrongType = 7;
    // The order is the area's own key, the book's older key if a book is given, the library-wide
    // key, then the application-wide key. A value that is unreadable or of the wrong type counts
    // as absent: with 7 in the area key and cut-off bytes in the book key, the third step answers
    // "wide". In the last case the suffix is empty, so the library-wide step already reads
    // "receiptColumns" and payment stays hidden, although the Paid With switch has not been used.
    const std::vector<Case> cases{
        {"own area first",
         {{fileArea, QStringLiteral("own")},
          {bookKey, QStringLiteral("book")},
          {fileWide, QStringLiteral("wide")},
          {main, QStringLiteral("app")}},
         QStringLiteral("needsReview"),
         fileSuffix,
         true,
         QStringLiteral("own")},
        {"book next when given",
         {{bookKey, QStringLiteral("book")},
          {fileWide, QStringLiteral("wide")},
          {main, QStringLiteral("app")}},
         QStringLiteral("needsReview"),
         fileSuffix,
         true,
         QStringLiteral("book")},
        {"book ignored when not given",
         {{bookKey, QStringLiteral("book")}, {fileWide, QStringLiteral("wide")}},
         QStringLiteral("needsReview"),
         fileSuffix,
         false,
         QStringLiteral("wide")},
        {"undecodable own bytes fall through",
         {{fileArea, undecodable}, {fileWide, QStringLiteral("wide")}},
         QStringLiteral("needsReview"),
         fileSuffix,
         false,
         QStringLiteral("wide")},
        {"own value of another type falls through",
         {{fileArea, wrongType}, {bookKey, undecodable}, {fileWide, QStringLiteral("wide")}},
         QStringLiteral("needsReview"),
         fileSuffix,
         true,
         QStringLiteral("wide")},
        {"another library's area is not this one's",
         {{mainArea, QStringLiteral("mainOwn")}, {fileWide, QStringLiteral("wide")}},
         QStringLiteral("needsReview"),
         fileSuffix,
         false,
         QStringLiteral("wide")},
        {"all reads the library-wide key",
         {{fileWide + QStringLiteral(".area.all"), QStringLiteral("stray")},
          {fileWide, QStringLiteral("wide")}},
         QStringLiteral("all"),
         fileSuffix,
         false,
         QStringLiteral("wide")},
        {"main library's own area",
         {{mainArea, QStringLiteral("mainOwn")}, {main, QStringLiteral("app")}},
         QStringLiteral("needsReview"),
         QString(),
         false,
         QStringLiteral("mainOwn")},
        {"main library-wide is the application-wide key",
         {{main, QStringLiteral("app -payment")}},
         QStringLiteral("needsReview"),
         QString(),
         false,
         QStringLiteral("app -payment")},
    };
    for (const auto& c : cases) {
        // The cases share one settings file. A key left from an earlier case could answer a step
        // that this case means to leave empty.
        for (const QString& key : defaults_.keys())
            defaults_.remove(key);
        for (const auto& [key, value] : c.stored) {
            // Texts are encoded as arrangements, and everything else is stored as it is. That is
            // how the cut-off bytes and the number 7 reach the settings unchanged.
            if (value.typeId() == QMetaType::QString)
                store(key, value.toString());
            else
                defaults_.setValue(key, value);
        }
        // Taken after the setup and before the lookup, because customization can write to the
        // settings: it stores the Paid With flag when the chain runs to its end.
        const QStringList before = defaults_.keys();
        const auto book = c.withBook ? std::optional<QUuid>(bookID) : std::nullopt;
        EXPECT_EQ(render(CL::customization(c.area, c.suffix, book, defaults_)), c.expected) << c.what;
        EXPECT_EQ(defaults_.keys(), before)
            << c.what << ": a lookup that finds an arrangement stores nothing";
    }
}

TEST_F(ColumnLayoutsTest, paidWithIsShownOnceForTheWholeApplication)
{
    // Given nothing stored, the first lookup shows Paid With and remembers it.
    EXPECT_EQ(render(CL::customization(u"all", u"", std::nullopt, defaults_)), QStringLiteral("payment"));
    // The lookup stores the flag but not the arrangement it returned. One flag serves all
    // libraries, which is why the lookup for another library below finds the switch already used.
    EXPECT_EQ(defaults_.boolean(q(CL::paidWithShownKey)), true);
    EXPECT_EQ(defaults_.keys(), QStringList{q(CL::paidWithShownKey)});

    // A second library's first lookup, and the first again, are left alone.
    EXPECT_TRUE(CL::customization(u"needsReview", fileSuffix, bookID, defaults_).isEmpty());
    // With the flag set and nothing stored, the result is an empty arrangement. The payment entry
    // appeared in the first answer only.
    EXPECT_TRUE(CL::customization(u"all", u"", std::nullopt, defaults_).isEmpty());
}

TEST_F(ColumnLayoutsTest, paidWithSwitchChangesTheApplicationWideArrangementWithoutStoringIt)
{
    store(QStringLiteral("receiptColumns"), QStringLiteral("date -payment total"));
    // A stored false counts the same as a missing flag: the switch is still to come.
    defaults_.setValue(q(CL::paidWithShownKey), false);

    // Nothing is stored for the area or the library, so the lookup reaches the application-wide
    // arrangement. The switch then shows payment in its place, in the middle, rather than adding
    // it at the end.
    EXPECT_EQ(render(CL::customization(u"tag.X", fileSuffix, std::nullopt, defaults_)),
              QStringLiteral("date payment total"));
    EXPECT_EQ(stored(QStringLiteral("receiptColumns")), QStringLiteral("date -payment total"));
    EXPECT_EQ(defaults_.boolean(q(CL::paidWithShownKey)), true);
    // The change lived only in the returned arrangement, so the second lookup gives the stored one
    // with payment hidden. A caller that wants to keep the first answer has to save it.
    EXPECT_EQ(render(CL::customization(u"tag.X", fileSuffix, std::nullopt, defaults_)),
              QStringLiteral("date -payment total"));
}

TEST_F(ColumnLayoutsTest, theSwitchIsNotSpentWhenAnEarlierStepAnswers)
{
    // The library-wide arrangement answers before the application-wide step, so its hidden payment
    // is respected and the flag is not written. The switch is still available to a later lookup
    // that gets as far as the last step.
    store(QStringLiteral("receiptColumns") + fileSuffix, QStringLiteral("-payment"));
    EXPECT_EQ(render(CL::customization(u"returns", fileSuffix, std::nullopt, defaults_)),
              QStringLiteral("-payment"));
    EXPECT_FALSE(defaults_.contains(q(CL::paidWithShownKey)));
}

// --- Saving and resetting areas ---

TEST_F(ColumnLayoutsTest, allSavesTheLibraryWideArrangementOthersFallBackTo)
{
    // With the flag already set, no lookup in this test can turn payment on, so the results depend
    // only on what is saved.
    defaults_.setValue(q(CL::paidWithShownKey), true);
    CL::saveArea(parse(QStringLiteral("date -notes")), u"all", fileSuffix, defaults_);
    EXPECT_EQ(stored(QStringLiteral("receiptColumns") + fileSuffix), QStringLiteral("date -notes"));
    EXPECT_EQ(render(CL::customization(u"needsReview", fileSuffix, std::nullopt, defaults_)),
              QStringLiteral("date -notes"));

    // From here needsReview has an arrangement of its own and no longer follows "all". After
    // "total" is saved for "all" below, needsReview still gives "merchant", while warranties,
    // which has nothing of its own, gives "total".
    CL::saveArea(parse(QStringLiteral("merchant")), u"needsReview", fileSuffix, defaults_);
    EXPECT_EQ(stored(QStringLiteral("receiptColumns") + fileSuffix + QStringLiteral(".area.needsReview")),
              QStringLiteral("merchant"));
    CL::saveArea(parse(QStringLiteral("total")), u"all", fileSuffix, defaults_);
    EXPECT_EQ(render(CL::customization(u"needsReview", fileSuffix, std::nullopt, defaults_)),
              QStringLiteral("merchant"));
    EXPECT_EQ(render(CL::customization(u"warranties", fileSuffix, std::nullopt, defaults_)),
              QStringLiteral("total"));
    EXPECT_EQ(render(CL::customization(u"all", fileSuffix, std::nullopt, defaults_)),
              QStringLiteral("total"));
}

TEST_F(ColumnLayoutsTest, anArrangementThatDoesNotEncodeStoresNothing)
{
    const QString key = QStringLiteral("receiptColumns.area.returns");
    store(key, QStringLiteral("date"));
    const ColumnCustomization repeated({{QStringLiteral("a"), true}, {QStringLiteral("a"), false}});
    // A failed save leaves the earlier arrangement in place. It neither removes the key nor
    // reports anything that is checked here.
    CL::saveArea(repeated, u"returns", u"", defaults_);
    EXPECT_EQ(stored(key), QStringLiteral("date"));
}

TEST_F(ColumnLayoutsTest, resetDropsTheAreasOwnAndTheBooksOldArrangement)
{
    const QString area = CL::areaKey(ReceiptFilter::Scope::book(bookID));
    // A book can have arrangements under two keys: this one and the older bookKey. Both are filled
    // here so that each reset shows which of them it drops.
    const QString areaStoreKey = QStringLiteral("receiptColumns.area.") + area;
    store(areaStoreKey, QStringLiteral("own"));
    store(bookKey, QStringLiteral("book"));
    store(QStringLiteral("receiptColumns"), QStringLiteral("wide"));

    // Without the book's id only the area key goes. The lookup that follows is given the id and
    // lands on the older book arrangement, not on the library-wide one.
    CL::resetArea(area, u"", std::nullopt, defaults_);
    EXPECT_FALSE(defaults_.contains(areaStoreKey));
    EXPECT_EQ(render(CL::customization(area, u"", bookID, defaults_)), QStringLiteral("book"));

    // With the id the older key goes too, and the lookup reaches the library-wide arrangement. The
    // area key is already gone by now, so this also shows that resetting an area with nothing of
    // its own still works.
    CL::resetArea(area, u"", bookID, defaults_);
    EXPECT_FALSE(defaults_.contains(bookKey));
    EXPECT_EQ(render(CL::customization(area, u"", bookID, defaults_)), QStringLiteral("wide"));
}

// --- Use everywhere ---

TEST_F(ColumnLayoutsTest, useEverywhereDropsOnlyThatLibrarysAreasAndForMainTheBookKeys)
{
    // Holds keys that a careless prefix match would delete: another library's area, the named
    // setups, and "receiptColumnsarea.x", which starts like the others but lacks the dot. For the
    // main library ".area." must follow "receiptColumns" directly, so area keys with a library
    // suffix stay.
    const QStringList seeded{
        QStringLiteral("receiptColumns"),
        QStringLiteral("receiptColumns.area.needsReview"),
        QStringLiteral("receiptColumns.area.tag.X"),
        bookKey,
        QStringLiteral("receiptColumns") + fileSuffix,
        QStringLiteral("receiptColumns") + fileSuffix + QStringLiteral(".area.returns"),
        QStringLiteral("receiptColumns") + otherSuffix + QStringLiteral(".area.returns"),
        QStringLiteral("receiptColumnSetups"),
        QStringLiteral("receiptColumnSetups") + fileSuffix,
        QStringLiteral("receiptColumnsarea.x"),
    };
    struct Case {
        const char* what;
        QString suffix;
        QStringList removed;
        bool encodes;
    };
    const ColumnCustomization good = parse(QStringLiteral("new"));
    // Book keys carry no library suffix and are dropped only for the main library. The last case
    // shows that the call is not all or nothing: when the new arrangement does not encode, the
    // library's areas are still removed and the library-wide key keeps its old value.
    const std::vector<Case> cases{
        {"library file",
         fileSuffix,
         {QStringLiteral("receiptColumns") + fileSuffix + QStringLiteral(".area.returns")},
         true},
        {"main library",
         QString(),
         {QStringLiteral("receiptColumns.area.needsReview"), QStringLiteral("receiptColumns.area.tag.X"),
          bookKey},
         true},
        {"library file, arrangement does not encode",
         fileSuffix,
         {QStringLiteral("receiptColumns") + fileSuffix + QStringLiteral(".area.returns")},
         false},
    };
    for (const auto& c : cases) {
        for (const QString& key : defaults_.keys())
            defaults_.remove(key);
        for (const QString& key : seeded)
            store(key, QStringLiteral("old"));

        // An empty identifier is enough to make the arrangement impossible to encode.
        const ColumnCustomization arrangement = c.encodes ? good : ColumnCustomization({{QString(), true}});
        CL::useEverywhere(arrangement, c.suffix, defaults_);

        QStringList expected = seeded;
        for (const QString& key : c.removed)
            expected.removeOne(key);
        // keys() returns sorted names, while the seeded list is in reading order. In the sorted
        // list "receiptColumnSetups" comes before "receiptColumns", because a capital S sorts
        // before a small one.
        expected.sort();
        EXPECT_EQ(defaults_.keys(), expected) << c.what;
        // The suffix picks the key that was written: "receiptColumns" itself for the main library,
        // or the library file's own key.
        EXPECT_EQ(stored(QStringLiteral("receiptColumns") + c.suffix),
                  c.encodes ? QStringLiteral("new") : QStringLiteral("old"))
            << c.what;
        EXPECT_EQ(stored(QStringLiteral("receiptColumnSetups") + c.suffix), QStringLiteral("old")) << c.what;
    }
}

// --- Named setups ---

TEST_F(ColumnLayoutsTest, savingTrimsTheNameAndReplacesDeletingDoesNot)
{
    CL::saveSetup(parse(QStringLiteral("old")), u"Tax", fileSuffix, defaults_);
    // Trimming turns this name into "Tax", so the save replaces the first setup instead of adding
    // a second.
    CL::saveSetup(parse(QStringLiteral("new")), u" \t Tax\n", fileSuffix, defaults_);
    EXPECT_EQ(CL::setupNames(fileSuffix, defaults_), QStringList{QStringLiteral("Tax")});
    EXPECT_EQ(render(CL::setupNamed(u"Tax", fileSuffix, defaults_).value()), QStringLiteral("new"));
    // Looking up a name does not trim. Only saving does, so callers must pass the name as
    // setupNames lists it.
    EXPECT_EQ(CL::setupNamed(u" Tax", fileSuffix, defaults_), std::nullopt);

    // Deleting does not trim either: " Tax " matches no setup, and "Tax" is still there
    // afterwards.
    CL::deleteSetup(u" Tax ", fileSuffix, defaults_);
    EXPECT_EQ(CL::setupNames(fileSuffix, defaults_), QStringList{QStringLiteral("Tax")});
    EXPECT_TRUE(CL::setups(u"", defaults_).isEmpty()) << "setups are per library";

    CL::deleteSetup(u"Tax", fileSuffix, defaults_);
    EXPECT_TRUE(CL::setups(fileSuffix, defaults_).isEmpty());
    // Deleting the last setup leaves an empty dictionary under the key instead of removing the
    // key.
    EXPECT_EQ(defaults_.dictionary(QStringLiteral("receiptColumnSetups") + fileSuffix), QVariantMap())
        << "the empty dictionary is stored again";
}

TEST_F(ColumnLayoutsTest, aNameOfOnlySpacesOrAnArrangementThatDoesNotEncodeSavesNothing)
{
    // U+3000 is the ideographic space, so trimming has to cover Unicode whitespace and not just
    // the ASCII kind. Nothing is left of the name, and the save is dropped.
    CL::saveSetup(parse(QStringLiteral("a")), u"  \n\u3000 ", u"", defaults_);
    CL::saveSetup(parse(QStringLiteral("a")), u"", u"", defaults_);
    CL::saveSetup(ColumnCustomization({{QString(), true}}), u"Broken", u"", defaults_);
    // A refused save writes no key at all, not even an empty dictionary. Deleting behaves
    // differently, as the next test shows.
    EXPECT_TRUE(defaults_.keys().isEmpty());
}

TEST_F(ColumnLayoutsTest, deletingAMissingNameStoresTheDictionaryAgain)
{
    // The store starts out empty, so this call creates the key. A delete writes the dictionary
    // back whether or not the name was found.
    CL::deleteSetup(u"Nothing", u"", defaults_);
    EXPECT_EQ(defaults_.dictionary(QStringLiteral("receiptColumnSetups")), QVariantMap());
}

TEST_F(ColumnLayoutsTest, setupsThatAreNotAllBytesReadAsEmptyAndAreReplacedOnSave)
{
    const QString key = QStringLiteral("receiptColumnSetups");
    // One value of the wrong type spoils the whole dictionary: "A" holds good bytes, but because
    // "B" is a text neither is listed. The other two cases are not dictionaries at all.
    const std::vector<std::pair<const char*, QVariant>> cases{
        {"one value a text", QVariantMap{{QStringLiteral("A"), bytesOf(QStringLiteral("a"))},
                                         {QStringLiteral("B"), QStringLiteral("text")}}},
        {"a list", QVariantList{bytesOf(QStringLiteral("a"))}},
        {"bytes", bytesOf(QStringLiteral("a"))},
    };
    for (const auto& [what, value] : cases) {
        defaults_.setValue(key, value);
        EXPECT_TRUE(CL::setups(u"", defaults_).isEmpty()) << what;
        EXPECT_TRUE(CL::setupNames(u"", defaults_).isEmpty()) << what;
        EXPECT_EQ(CL::setupNamed(u"A", u"", defaults_), std::nullopt) << what;

        // The save starts from what setups reads, which is empty here, so the old value is
        // overwritten completely. In the first case the readable setup "A" is lost and only "C"
        // remains.
        CL::saveSetup(parse(QStringLiteral("c")), u"C", u"", defaults_);
        EXPECT_EQ(CL::setupNames(u"", defaults_), QStringList{QStringLiteral("C")}) << what;
    }
}

TEST_F(ColumnLayoutsTest, aSetupWhoseBytesDoNotDecodeIsListedButGivesNothing)
{
    // Both values are bytes, so the dictionary is accepted, and their content is looked at only
    // when a setup is asked for by name. This is the counterpart to the test above, where a wrong
    // type hides every setup.
    defaults_.setValue(QStringLiteral("receiptColumnSetups"),
                       QVariantMap{{QStringLiteral("Bad"), QByteArray("{")},
                                   {QStringLiteral("Good"), bytesOf(QStringLiteral("g"))}});
    EXPECT_EQ(CL::setupNames(u"", defaults_), (QStringList{QStringLiteral("Bad"), QStringLiteral("Good")}));
    // A listed name can still give nullopt, the same answer as for a name that does not exist.
    // Code that takes a name from the list must handle that.
    EXPECT_EQ(CL::setupNamed(u"Bad", u"", defaults_), std::nullopt);
    EXPECT_EQ(CL::setupNamed(u"Missing", u"", defaults_), std::nullopt);
    EXPECT_EQ(render(CL::setupNamed(u"Good", u"", defaults_).value()), QStringLiteral("g"));
}

TEST_F(ColumnLayoutsTest, namesListInTheLocalizedStandardOrder)
{
    // The expected order depends on the locale, so it is fixed here. The object is a named
    // variable so that it lasts until the end of the test, past the call to setupNames.
    const testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    for (const char* name : {"Setup 10", "setup 2", "Setup 1", "\u00c9t\u00e9", "Zeta", "alpha"})
        CL::saveSetup(parse(QStringLiteral("a")), QString::fromUtf8(name), u"", defaults_);
    // Letter case is ignored, numbers compare by value so that 2 comes before 10, and the accented
    // capital sorts with e. Plain code point order would give "Setup 1", "Setup 10", "Zeta",
    // "alpha", "setup 2" and the accented name last.
    EXPECT_EQ(
        CL::setupNames(u"", defaults_),
        (QStringList{QStringLiteral("alpha"), QStringLiteral("\u00c9t\u00e9"), QStringLiteral("Setup 1"),
                     QStringLiteral("setup 2"), QStringLiteral("Setup 10"), QStringLiteral("Zeta")}));
}

} // namespace
} // namespace qb::core
