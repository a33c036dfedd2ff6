/*
 * Carries a column layout to a QHeaderView and back. apply() sets order, width and visibility from
 * a layout, fill() then sizes the column that cannot hide, and read() turns the header's state
 * into a layout again. They all rely on a logical section being the column's index in the list,
 * and go no further than the shorter of header and list.
 */
#include "HeaderLayout.h"

#include <QHash>
#include <QHeaderView>
#include <QSet>

#include <algorithm>

namespace qb::ui::HeaderLayout {

void apply(QHeaderView& header, const QList<ReceiptColumn>& columns, const core::ColumnCustomization& layout)
{
    const int count = std::min<int>(header.count(), static_cast<int>(columns.size()));
    QHash<QString, int> logical;
    for (int i = 0; i < count; ++i)
        logical.insert(columns[i].identifier, i);

    // The named columns, in the layout's order, fill the slots they have in
    // the catalogue; new columns stay where the catalogue puts them.
    QList<int> named;
    for (const auto& entry : layout.entries()) {
        if (const auto found = logical.constFind(entry.identifier); found != logical.cend())
            named.append(found.value());
    }
    // The same indexes twice: named in layout order, slots sorted. With columns A, B, C, D and a
    // layout naming C then A, named is 2, 0 and slots is 0, 2, so the order becomes C, B, A, D.
    QList<int> slots = named;
    std::sort(slots.begin(), slots.end());
    QList<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    for (qsizetype i = 0; i < slots.size(); ++i)
        order[slots[i]] = named[i];

    // Works from the left, so a move shifts only sections at or after this place and those already
    // placed stay put. The current index is looked up afresh because earlier moves change it.
    for (int visual = 0; visual < count; ++visual) {
        const int from = header.visualIndex(order[visual]);
        if (from != visual)
            header.moveSection(from, visual);
    }
    for (int i = 0; i < count; ++i) {
        const ReceiptColumn& column = columns[i];
        const bool visible =
            !column.canHide || layout.visibility(column.identifier).value_or(column.shownByDefault);
        const int width =
            std::max(layout.width(column.identifier).value_or(column.idealWidth), column.minimumWidth);
        header.setSectionResizeMode(i, column.canHide ? QHeaderView::Interactive : QHeaderView::Fixed);
        // The width is set for hidden columns too, so that showing one later brings it back at
        // that width.
        header.resizeSection(i, width);
        header.setSectionHidden(i, !visible);
    }
}

void fill(QHeaderView& header, const QList<ReceiptColumn>& columns, int available)
{
    const int count = std::min<int>(header.count(), static_cast<int>(columns.size()));
    int filler = -1;
    int others = 0;
    for (int i = 0; i < count; ++i) {
        if (!columns[i].canHide)
            filler = i;
        else if (!header.isSectionHidden(i))
            others += header.sectionSize(i);
    }
    if (filler < 0)
        return;
    // With 800 available, 600 taken by the others and a minimum of 250, the result is 250 rather
    // than 200, and the table scrolls.
    const int width = std::max(columns[filler].minimumWidth, available - others);
    if (header.sectionSize(filler) != width)
        header.resizeSection(filler, width);
}

core::ColumnCustomization read(const QHeaderView& header, const QList<ReceiptColumn>& columns,
                               const core::ColumnCustomization& previous)
{
    const int count = std::min<int>(header.count(), static_cast<int>(columns.size()));
    QList<core::ColumnCustomization::Entry> entries;
    QSet<QString> present;
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header.logicalIndex(visual);
        if (logical < 0 || logical >= count)
            continue;
        const ReceiptColumn& column = columns[logical];
        const bool hidden = column.canHide && header.isSectionHidden(logical);
        // A hidden section reports a size of 0, so its width has to come from the previous layout
        // and may stay unset.
        std::optional<int> width = previous.width(column.identifier);
        // The lower bound is at least 1 even for a column without a minimum. std::clamp needs it
        // to be no greater than maxWidth.
        if (!hidden)
            width = std::clamp(header.sectionSize(logical), std::max(column.minimumWidth, 1),
                               core::ColumnCustomization::maxWidth);
        entries.append({column.identifier, !hidden, width});
        present.insert(column.identifier);
    }
    for (const auto& entry : previous.entries()) {
        if (!present.contains(entry.identifier))
            entries.append(entry);
    }
    return core::ColumnCustomization(std::move(entries));
}

} // namespace qb::ui::HeaderLayout
