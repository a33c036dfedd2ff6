#include "QBExtraction/Reading/TextRows.h"

#include <gtest/gtest.h>

#include <cmath>

using qb::extraction::TextRows::Piece;
using qb::extraction::TextRows::rows;

namespace {

// An upright box of `width` × `height` whose centre is at (cx, cy).
Piece box(const QString& text, double cx, double cy, double width, double height)
{
    const double l = cx - width / 2, r = cx + width / 2, t = cy + height / 2, b = cy - height / 2;
    return {text, {l, t}, {r, t}, {l, b}, {r, b}};
}

// The same box turned by `angle` radians about the origin, as a tilted photo
// shows it.
Piece turned(const Piece& p, double angle)
{
    auto turn = [&](const QPointF& q) {
        return QPointF(q.x() * std::cos(angle) - q.y() * std::sin(angle),
                       q.x() * std::sin(angle) + q.y() * std::cos(angle));
    };
    return {p.text, turn(p.topLeft), turn(p.topRight), turn(p.bottomLeft), turn(p.bottomRight)};
}

QStringList list(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out.append(QString::fromUtf8(t));
    return out;
}

} // namespace

TEST(TextRows, NoPiecesGiveNoRowsAndOnePieceOneRow)
{
    EXPECT_TRUE(rows({}).isEmpty());
    EXPECT_EQ(rows({box(QStringLiteral("MILK"), 10, 10, 40, 10)}), list({"MILK"}));
}

TEST(TextRows, LabelAndAmountAtOneHeightShareARowLeftToRight)
{
    // Given amount first, as recognition often reports them.
    EXPECT_EQ(
        rows({box(QStringLiteral("12.50"), 300, 100, 50, 10), box(QStringLiteral("TOTAL"), 40, 100, 50, 10)}),
        list({"TOTAL  12.50"}));
}

TEST(TextRows, RowMembershipIsStrictlyUnderHalfTheTallerHeight)
{
    struct Case {
        double offset;
        double secondHeight;
        QStringList expected;
    } cases[] = {
        {4.9, 10, list({"A  B"})},
        {5.0, 10, list({"A", "B"})},
        {14.9, 30, list({"A  B"})}, // a tall piece next to a short anchor
        {15.0, 30, list({"A", "B"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(rows({box(QStringLiteral("A"), 10, 100, 10, 10),
                        box(QStringLiteral("B"), 50, 100 - c.offset, 10, c.secondHeight)}),
                  c.expected);
    }
}

TEST(TextRows, EachPieceIsComparedWithTheAnchorOnly)
{
    // Centres drift down by 0.4 of the height: the third is 0.8 below the
    // anchor and starts a row though it is close to the second.
    EXPECT_EQ(rows({box(QStringLiteral("one"), 10, 100, 10, 10), box(QStringLiteral("two"), 30, 96, 10, 10),
                    box(QStringLiteral("three"), 50, 92, 10, 10)}),
              list({"one  two", "three"}));
}

TEST(TextRows, PiecesAtOnePlaceKeepTheirOrderAndEmptyTextTakesItsPlace)
{
    EXPECT_EQ(
        rows({box(QStringLiteral("first"), 10, 10, 10, 10), box(QStringLiteral("second"), 10, 10, 10, 10)}),
        list({"first  second"}));
    EXPECT_EQ(rows({box(QString(), 10, 10, 10, 10), box(QStringLiteral("x"), 30, 10, 10, 10)}),
              list({"  x"}));
}

TEST(TextRows, TiltedPhotoComesOutAsALevelPage)
{
    // Long lines of a receipt, 12 units apart, each with an amount at the
    // right, the whole page turned by 10 degrees. Without straightening the
    // amounts would land in the rows above their labels.
    const double angle = 10 * M_PI / 180;
    QList<Piece> pieces;
    const char* labels[] = {"COFFEE BEANS 1KG", "WHOLE MILK 2L", "SOURDOUGH LOAF", "TOTAL DUE NOW"};
    for (int i = 0; i < 4; ++i) {
        const double y = 200 - i * 12;
        pieces.append(turned(box(QString::fromUtf8(labels[i]), 60, y, 100, 8), angle));
        pieces.append(turned(box(QStringLiteral("%1.00").arg(i + 1), 380, y, 30, 8), angle));
    }
    EXPECT_EQ(rows(pieces), list({"COFFEE BEANS 1KG  1.00", "WHOLE MILK 2L  2.00", "SOURDOUGH LOAF  3.00",
                                  "TOTAL DUE NOW  4.00"}));
}

TEST(TextRows, SkewIsTheUpperMiddleAngleOfLongPiecesOnly)
{
    // Two long pieces at 0.1 and 0.3 radians about the origin, and a short
    // probe at (100, 20). Turned back by 0.3 the probe lies about 10 below
    // them (its own row after theirs); by 0.1 it would lie about 10 above.
    const Piece low = turned(box(QStringLiteral("low"), 0, 0, 100, 10), 0.1);
    const Piece high = turned(box(QStringLiteral("high"), 0, 0, 100, 10), 0.3);
    const Piece probe = box(QStringLiteral("probe"), 100, 20, 2, 2);
    const QStringList result = rows({low, high, probe});
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[1], QStringLiteral("probe"));
}

TEST(TextRows, NoLongPieceMeansNoStraightening)
{
    // Turned by 0.5 the second centre would drop about 48 below the first;
    // neither piece is more than three times as wide as high, so both stay
    // level in one row.
    EXPECT_EQ(
        rows({turned(box(QStringLiteral("p"), 0, 0, 25, 10), 0.5), box(QStringLiteral("q"), 100, 0, 25, 10)}),
        list({"p  q"}));
}
