/*
 * Checks how the order of merchant sources and the set of switched-off ones are read from, and
 * written to, a settings file. Each test has its own temporary file, which starts without either
 * key. Reading repairs a stored order in memory, and the active order is that result less the
 * sources that are off. Moves and drops return the new order and save it, or return nothing and
 * leave the key unwritten. What was written is read through a second Defaults object on the same
 * file, so a value held only in memory wouldn't pass.
 */
#include "QBUI/Shared/MerchantSource.h"

#include "ParamNames.h"
#include "QtPrinting.h"

#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

namespace qb::ui {

// GoogleTest finds PrintTo by argument-dependent lookup, which doesn't look into unnamed
// namespaces, so this stands before the one below. Failures then show the raw names.
inline void PrintTo(MerchantSource source, std::ostream* out)
{
    *out << foundation::rawValue(source).toStdString();
}

namespace {

using testsupport::paramNames;
using enum MerchantSource;
using Order = QList<MerchantSource>;

class MerchantSourceStore : public testing::Test {
protected:
    // Must be declared before defaults_, whose initializer asks it for the file path; members are
    // built in this order and destroyed in reverse, so the directory also outlives the settings
    // object.
    QTemporaryDir dir_;
    foundation::Defaults defaults_{dir_.filePath(QStringLiteral("Settings.json"))};

    // An invalid value leaves the key absent, which is how the tables say "nothing stored"; an
    // empty list is valid and gets written.
    void store(QStringView key, const QVariant& value)
    {
        if (value.isValid()) {
            ASSERT_TRUE(defaults_.setValue(key.toString(), value));
        }
    }
    QVariant stored(QStringView key) const { return defaults_.value(key.toString()); }
    // A second object on the same file sees what was written.
    QVariant reread(QStringView key) const
    {
        return foundation::Defaults(defaults_.filePath()).value(key.toString());
    }
};

// Builds a list of QString values, the form in which source names are stored.
QVariantList strings(std::initializer_list<const char16_t*> items)
{
    QVariantList list;
    for (const char16_t* item : items)
        list.append(QString::fromUtf16(item));
    return list;
}

// Reading the stored order ----------------------------------------------------

struct OrderCase {
    const char* name;
    QVariant stored; // invalid: nothing stored
    Order expected;
};

class StoredOrder : public MerchantSourceStore, public testing::WithParamInterface<OrderCase> {};

// The second check compares the raw value, so a repair that saved its result would fail even with
// the right order returned.
TEST_P(StoredOrder, repairsWhatIsStoredWithoutWritingItBack)
{
    const OrderCase& c = GetParam();
    store(merchantSourceOrderKey, c.stored);

    EXPECT_EQ(storedOrder(defaults_), c.expected);
    EXPECT_TRUE(foundation::Defaults::sameValue(stored(merchantSourceOrderKey), c.stored));
}

// Unknown names and repeats go first, and case and spaces count, so "KnownInText" and " rules" are
// unknown. Each missing source then goes behind the furthest back of those before it in the
// default order, or to the front if there are none. From knownInText, rules: knownInFileName goes
// behind rules, then fileNameAsWritten behind knownInFileName. A value that isn't a list, or a
// list with one item that isn't text, gives the default order.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredOrder,
    testing::Values(
        OrderCase{"nothingStored", {}, {rules, knownInFileName, fileNameAsWritten, knownInText}},
        OrderCase{"emptyList", QVariantList{}, {rules, knownInFileName, fileNameAsWritten, knownInText}},
        OrderCase{"fullReversedOrder",
                  strings({u"knownInText", u"fileNameAsWritten", u"knownInFileName", u"rules"}),
                  {knownInText, fileNameAsWritten, knownInFileName, rules}},
        OrderCase{"missingAfterFurthestBackEarlierSource",
                  strings({u"knownInText", u"rules"}),
                  {knownInText, rules, knownInFileName, fileNameAsWritten}},
        OrderCase{"missingFirstGoesToFront",
                  strings({u"fileNameAsWritten"}),
                  {rules, knownInFileName, fileNameAsWritten, knownInText}},
        OrderCase{"repeatsAndLetterCaseDropped",
                  strings({u"knownInText", u"KnownInText", u"knownInText", u"knownInFileName"}),
                  {rules, knownInText, knownInFileName, fileNameAsWritten}},
        OrderCase{"unknownNamesDropped",
                  strings({u"knownInText", u"bogus", u" rules", u"fileNameAsWritten"}),
                  {rules, knownInFileName, knownInText, fileNameAsWritten}},
        OrderCase{"textIsNoList",
                  QStringLiteral("knownInText"),
                  {rules, knownInFileName, fileNameAsWritten, knownInText}},
        OrderCase{"listHoldingANumber",
                  QVariantList{QStringLiteral("knownInText"), qint64(3)},
                  {rules, knownInFileName, fileNameAsWritten, knownInText}},
        OrderCase{"dictionary",
                  QVariantMap{{QStringLiteral("knownInText"), true}},
                  {rules, knownInFileName, fileNameAsWritten, knownInText}}),
    paramNames([](const OrderCase& c) { return c.name; }));

// Switches and the active order -------------------------------------------------

struct ActiveCase {
    const char* name;
    QVariant order;
    QVariant off;
    Order expected;
};

// Separate from StoredOrder because both keys matter here: the order is repaired first, then
// filtered.
class ActiveOrder : public MerchantSourceStore, public testing::WithParamInterface<ActiveCase> {};

TEST_P(ActiveOrder, leavesOutTheSourcesThatAreOff)
{
    const ActiveCase& c = GetParam();
    store(merchantSourceOrderKey, c.order);
    store(merchantSourcesOffKey, c.off);

    EXPECT_EQ(activeOrder(defaults_), c.expected);
}

// An absent or wrongly typed off value means the default, with fileNameAsWritten off. Any list of
// texts replaces that default, even an empty one or one of unknown names only, which turn all four
// on. In the person's order, knownInText, rules is first filled up to four, then loses rules,
// leaving knownInText, knownInFileName, fileNameAsWritten.
INSTANTIATE_TEST_SUITE_P(
    Table, ActiveOrder,
    testing::Values(ActiveCase{"nothingStored", {}, {}, {rules, knownInFileName, knownInText}},
                    ActiveCase{"emptyOffListTurnsAllOn",
                               {},
                               QVariantList{},
                               {rules, knownInFileName, fileNameAsWritten, knownInText}},
                    ActiveCase{"offListAloneDecides",
                               {},
                               strings({u"rules", u"knownInText"}),
                               {knownInFileName, fileNameAsWritten}},
                    ActiveCase{"allOff",
                               {},
                               strings({u"fileNameAsWritten", u"knownInFileName", u"knownInText", u"rules"}),
                               {}},
                    ActiveCase{"unknownNamesHaveNoEffect",
                               {},
                               strings({u"bogus", u"Rules"}),
                               {rules, knownInFileName, fileNameAsWritten, knownInText}},
                    ActiveCase{"offInThePersonsOrder",
                               strings({u"knownInText", u"rules"}),
                               strings({u"rules"}),
                               {knownInText, knownInFileName, fileNameAsWritten}},
                    ActiveCase{"offWrongTypeCountsAsAbsent", {}, true, {rules, knownInFileName, knownInText}},
                    ActiveCase{"offListHoldingANumber",
                               {},
                               QVariantList{QStringLiteral("rules"), qint64(1)},
                               {rules, knownInFileName, knownInText}}),
    paramNames([](const ActiveCase& c) { return c.name; }));

TEST_F(MerchantSourceStore, turningTheDefaultOffSourceOnWritesAnEmptyList)
{
    EXPECT_EQ(sourcesOff(defaults_), offByDefault());

    setOn(fileNameAsWritten, true, defaults_);

    // The key has to stay, holding an empty list: without it the default would apply and switch
    // the source off again.
    EXPECT_TRUE(foundation::Defaults::sameValue(reread(merchantSourcesOffKey), QVariantList{}));
    EXPECT_EQ(activeOrder(defaults_), (Order{rules, knownInFileName, fileNameAsWritten, knownInText}));
}

TEST_F(MerchantSourceStore, switchesWriteTheSortedSetOfSourcesOff)
{
    setOn(rules, false, defaults_);
    setOn(knownInText, false, defaults_);

    // The off source of the default is carried into the list with the two switched here. The names
    // are sorted as text, not in the order of the sources or of the calls.
    EXPECT_TRUE(foundation::Defaults::sameValue(reread(merchantSourcesOffKey),
                                                strings({u"fileNameAsWritten", u"knownInText", u"rules"})));
    EXPECT_EQ(activeOrder(defaults_), Order{knownInFileName});

    setOn(rules, true, defaults_);
    EXPECT_TRUE(foundation::Defaults::sameValue(reread(merchantSourcesOffKey),
                                                strings({u"fileNameAsWritten", u"knownInText"})));
}

TEST_F(MerchantSourceStore, aSwitchLeftAsItWasStillWritesTheKey)
{
    // This source is already on, yet the call writes out the default set, so the key exists from
    // here on.
    setOn(rules, true, defaults_);

    EXPECT_TRUE(
        foundation::Defaults::sameValue(reread(merchantSourcesOffKey), strings({u"fileNameAsWritten"})));
    setOn(knownInText, false, defaults_);
    // From now on the list alone decides: nothing falls back to the default.
    setOn(fileNameAsWritten, true, defaults_);
    EXPECT_TRUE(foundation::Defaults::sameValue(reread(merchantSourcesOffKey), strings({u"knownInText"})));
}

TEST_F(MerchantSourceStore, aSwitchDropsStoredNamesOfNoSource)
{
    store(merchantSourcesOffKey, strings({u"bogus", u"Rules"}));
    // Neither name is a source, but the list counts as stored, so the default doesn't apply and
    // all four are active.
    EXPECT_EQ(activeOrder(defaults_).size(), 4);

    // Only the newly switched source is written. The unknown names go, and fileNameAsWritten
    // doesn't come back, since the stored list had already replaced the default.
    setOn(knownInFileName, false, defaults_);

    EXPECT_TRUE(
        foundation::Defaults::sameValue(reread(merchantSourcesOffKey), strings({u"knownInFileName"})));
}

TEST_F(MerchantSourceStore, aSwitchOverAWronglyTypedValueStartsFromTheDefault)
{
    // A plain text instead of a list, though it spells a source: it must not switch rules off, and
    // the result below is the default plus knownInText.
    store(merchantSourcesOffKey, QStringLiteral("rules"));

    setOn(knownInText, false, defaults_);

    EXPECT_TRUE(foundation::Defaults::sameValue(reread(merchantSourcesOffKey),
                                                strings({u"fileNameAsWritten", u"knownInText"})));
}

TEST_F(MerchantSourceStore, savingWritesTheListAsGiven)
{
    // The repeat and the missing sources are written as they are; it is reading that drops the
    // second knownInText and adds the two missing ones behind rules.
    saveOrder({knownInText, knownInText, rules}, defaults_);

    EXPECT_TRUE(foundation::Defaults::sameValue(reread(merchantSourceOrderKey),
                                                strings({u"knownInText", u"knownInText", u"rules"})));
    EXPECT_EQ(storedOrder(defaults_), (Order{knownInText, rules, knownInFileName, fileNameAsWritten}));
}

// Moving and dropping ------------------------------------------------------------

const Order initial{rules, knownInFileName, fileNameAsWritten, knownInText};

struct MoveCase {
    const char* name;
    Order order;
    MerchantSource source;
    MoveDirection direction;
    std::optional<Order> expected; // none: refused, nothing written
};

class MoveOneStep : public MerchantSourceStore, public testing::WithParamInterface<MoveCase> {};

TEST_P(MoveOneStep, swapsWithTheNeighbourOrWritesNothing)
{
    const MoveCase& c = GetParam();

    // The move works on the order passed in, not on a stored one; nothing has been stored yet at
    // this point.
    EXPECT_EQ(moveOneStep(c.order, c.source, c.direction, defaults_), c.expected);

    // Every expected order holds all four sources, so reading it back repairs nothing and shows
    // exactly what was saved. After a refusal the key must still be absent.
    if (c.expected)
        EXPECT_EQ(storedOrder(defaults_), *c.expected);
    else
        EXPECT_FALSE(reread(merchantSourceOrderKey).isValid());
}

// Refused at either end and for a source not in the list. Otherwise two neighbours swap:
// fileNameAsWritten at index 2 moved down changes places with knownInText at index 3.
INSTANTIATE_TEST_SUITE_P(
    Table, MoveOneStep,
    testing::Values(MoveCase{"firstUp", initial, rules, MoveDirection::up, std::nullopt},
                    MoveCase{"lastDown", initial, knownInText, MoveDirection::down, std::nullopt},
                    MoveCase{"secondUp", initial, knownInFileName, MoveDirection::up,
                             Order{knownInFileName, rules, fileNameAsWritten, knownInText}},
                    MoveCase{"thirdDown", initial, fileNameAsWritten, MoveDirection::down,
                             Order{rules, knownInFileName, knownInText, fileNameAsWritten}},
                    MoveCase{"notInTheList", Order{rules, knownInText}, knownInFileName, MoveDirection::down,
                             std::nullopt}),
    paramNames([](const MoveCase& c) { return c.name; }));

struct DropCase {
    const char* name;
    QString text;
    MerchantSource target;
    std::optional<Order> expected; // none: refused, nothing written
    // Stands last with a default so that a row can leave it out; only the row whose target is
    // missing from the list gives its own.
    Order order = initial;
};

class DropOnSource : public MerchantSourceStore, public testing::WithParamInterface<DropCase> {};

TEST_P(DropOnSource, movesTheDraggedSourceOrWritesNothing)
{
    const DropCase& c = GetParam();

    EXPECT_EQ(dropOnSource(c.order, c.text, c.target, defaults_), c.expected);

    if (c.expected)
        EXPECT_EQ(storedOrder(defaults_), *c.expected);
    else
        EXPECT_FALSE(reread(merchantSourceOrderKey).isValid());
}

// The dragged source takes the index its target had. Moving down it therefore lands behind the
// target: knownInFileName from 1 onto fileNameAsWritten at 2 ends at 2. Moving up it lands in
// front: knownInText dropped on rules ends at 0. The text must be the prefix and an exact raw
// name, so another letter case or a trailing space is refused, as is a drop on its own row.
INSTANTIATE_TEST_SUITE_P(
    Table, DropOnSource,
    testing::Values(
        DropCase{"firstOnLast", merchantSourceDragText(rules), knownInText,
                 Order{knownInFileName, fileNameAsWritten, knownInText, rules}},
        DropCase{"lastOnFirst", merchantSourceDragText(knownInText), rules,
                 Order{knownInText, rules, knownInFileName, fileNameAsWritten}},
        DropCase{"firstOnSecond", merchantSourceDragText(rules), knownInFileName,
                 Order{knownInFileName, rules, fileNameAsWritten, knownInText}},
        DropCase{"downwardsLandsAfterTheTarget", merchantSourceDragText(knownInFileName), fileNameAsWritten,
                 Order{rules, fileNameAsWritten, knownInFileName, knownInText}},
        DropCase{"ownTextOnOwnRow", merchantSourceDragText(fileNameAsWritten), fileNameAsWritten,
                 std::nullopt},
        DropCase{"noPrefix", QStringLiteral("rules"), knownInText, std::nullopt},
        DropCase{"otherLetterCase", QStringLiteral("tallyworth-merchant-source:Rules"), knownInText,
                 std::nullopt},
        DropCase{"textAfterTheRawValue", QStringLiteral("tallyworth-merchant-source:rules "), knownInText,
                 std::nullopt},
        DropCase{"prefixAlone", QStringLiteral("tallyworth-merchant-source:"), knownInText, std::nullopt},
        DropCase{"targetNotInTheList", merchantSourceDragText(rules), knownInText, std::nullopt,
                 Order{rules, knownInFileName}}),
    paramNames([](const DropCase& c) { return c.name; }));

TEST(MerchantSourceText, dragTextIsThePrefixAndTheRawValue)
{
    // Spelled out in full because the drop table builds its valid texts with the function itself
    // and wouldn't notice a changed prefix.
    EXPECT_EQ(merchantSourceDragText(knownInFileName),
              QStringLiteral("tallyworth-merchant-source:knownInFileName"));
    EXPECT_EQ(offByDefault(), QSet<MerchantSource>{fileNameAsWritten});
}

} // namespace
} // namespace qb::ui
