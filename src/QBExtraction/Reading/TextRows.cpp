#include "TextRows.h"

#include <algorithm>
#include <cmath>

namespace qb::extraction::TextRows {

namespace {

struct Placed {
    QString text;
    double x = 0; // along the rows, after straightening
    double y = 0; // across the rows; larger is higher on the page
    double height = 0;
};

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// The median angle of the long pieces: short ones (single words, amounts)
// say little about the slant of the page.
double skewAngle(const QList<Piece>& pieces)
{
    std::vector<double> angles;
    for (const Piece& p : pieces) {
        const double width = distance(p.topLeft, p.topRight);
        const double height = distance(p.topLeft, p.bottomLeft);
        if (width > 3 * height)
            angles.push_back(std::atan2(p.topRight.y() - p.topLeft.y(), p.topRight.x() - p.topLeft.x()));
    }
    if (angles.empty())
        return 0;
    std::sort(angles.begin(), angles.end());
    return angles[angles.size() / 2];
}

} // namespace

QStringList rows(const QList<Piece>& pieces)
{
    const double theta = skewAngle(pieces);
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);

    std::vector<Placed> placed;
    placed.reserve(pieces.size());
    for (const Piece& p : pieces) {
        const QPointF c = (p.topLeft + p.topRight + p.bottomLeft + p.bottomRight) * 0.25;
        placed.push_back({p.text, c.x() * cosT + c.y() * sinT, c.y() * cosT - c.x() * sinT,
                          distance(p.topLeft, p.bottomLeft)});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.y > b.y; });

    // Each piece is compared with the anchor of the last row only: a row
    // never reaches back to take in a piece that an earlier row passed over.
    std::vector<std::vector<Placed>> grouped;
    for (Placed& p : placed) {
        if (!grouped.empty()) {
            const Placed& anchor = grouped.back().front();
            if (std::abs(anchor.y - p.y) < 0.5 * std::max(anchor.height, p.height)) {
                grouped.back().push_back(std::move(p));
                continue;
            }
        }
        grouped.push_back({std::move(p)});
    }

    QStringList result;
    result.reserve(qsizetype(grouped.size()));
    for (std::vector<Placed>& row : grouped) {
        std::stable_sort(row.begin(), row.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
        QString joined;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                joined += QStringLiteral("  ");
            joined += row[i].text;
        }
        result.append(joined);
    }
    return result;
}

} // namespace qb::extraction::TextRows
