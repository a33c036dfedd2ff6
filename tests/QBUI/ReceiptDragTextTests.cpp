/*
 * Checks the text form of dragged receipt ids in both directions: a prefix, then upper-case ids
 * joined by commas. Reading splits at the commas and skips a part that is no id, but gives up on
 * the whole text when the prefix differs or a size limit is passed. Order and duplicates survive
 * both ways.
 */
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

// Given in lower case while A below is its upper-case form, so the writer has to change the case
// to pass.
const QUuid a(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
const QUuid b(QStringLiteral("123e4567-e89b-12d3-a456-426614174000"));
const QString A = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString B = QStringLiteral("123E4567-E89B-12D3-A456-426614174000");
const QString prefix = QStringLiteral("quillbin-receipts:");

// `count` ids joined by ",", all `id`.
QString repeated(const QString& id, qsizetype count)
{
    QString text = prefix;
    // An id takes 36 characters and its comma one more, so this leaves room for one comma that is
    // never written.
    text.reserve(prefix.size() + count * 37);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            text += u',';
        text += id;
    }
    return text;
}

TEST(ReceiptDragText, WritesThePrefixAndUpperCaseIdsInOrder)
{
    EXPECT_EQ(receiptDragText({}), prefix);
    EXPECT_EQ(receiptDragText({a}), prefix + A);
    EXPECT_EQ(receiptDragText({b, a, b}), prefix + B + u',' + A + u',' + B);
}

TEST(ReceiptDragText, ReadsBackWhatItWrites)
{
    // The random id guards against a reader that copes with the two fixed ones only.
    const QList<QUuid> ids{b, a, a, QUuid::createUuid()};
    EXPECT_EQ(parseReceiptDragText(receiptDragText(ids)), ids);
}

struct ParseCase {
    const char* name;
    QString text;
    QList<QUuid> ids;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReceiptDragTextReading : public testing::TestWithParam<ParseCase> {};

TEST_P(ReceiptDragTextReading, ReadsExactlyTheWellFormedIds)
{
    // Lists are compared, so order and repeats count.
    EXPECT_EQ(parseReceiptDragText(GetParam().text), GetParam().ids);
}

// A part must be an id exactly: in "A, B" the second part starts with a space and is skipped,
// leaving {a}, while "A;B" is a single part and yields nothing. The padded case holds one valid
// id, but its commas alone reach the maximum length, so prefix and id push it over and even that
// id is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReceiptDragTextReading,
    testing::Values(
        // Good.
        ParseCase{"prefixAlone", prefix, {}}, ParseCase{"one", prefix + A, {a}},
        ParseCase{"two", prefix + A + u',' + B, {a, b}}, ParseCase{"lowerCase", prefix + A.toLower(), {a}},
        ParseCase{"duplicatesKept", prefix + A + u',' + A + u',' + B, {a, a, b}},
        ParseCase{"trailingComma", prefix + A + u',', {a}},
        ParseCase{"doubledComma", prefix + A + QStringLiteral(",,") + B, {a, b}},
        ParseCase{"leadingComma", prefix + u',' + B, {b}},
        // Malformed.
        ParseCase{"empty", QString(), {}}, ParseCase{"noPrefix", A, {}},
        ParseCase{"capitalPrefix", prefix.toUpper() + A, {}},
        ParseCase{"leadingSpace", u' ' + prefix + A, {}},
        ParseCase{"spaceAfterComma", prefix + A + QStringLiteral(", ") + B, {a}},
        ParseCase{"braces", prefix + u'{' + A + u'}', {}},
        ParseCase{"missingHyphen", prefix + QString(A).remove(8, 1), {}},
        ParseCase{"lineBreak", prefix + A + u'\n', {}}, ParseCase{"semicolons", prefix + A + u';' + B, {}},
        // Other applications' and other forms of receipts texts.
        ParseCase{"otherApplication", QStringLiteral("otherapp-receipts:") + A, {}},
        ParseCase{"libraryIdentityIsNoId", prefix + QStringLiteral("main,") + B, {b}},
        ParseCase{"prefixWithoutColon", QStringLiteral("quillbin-receipts") + A, {}},
        // Sizes.
        ParseCase{"atTheLimit", repeated(A, maximumReceiptDragIDs), QList<QUuid>(maximumReceiptDragIDs, a)},
        ParseCase{"oversized", repeated(A, maximumReceiptDragIDs + 1), {}},
        ParseCase{"oversizedByPadding", repeated(A, 1) + QString(maximumReceiptDragTextLength, u','), {}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qb::ui
