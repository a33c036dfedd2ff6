#pragma once

#include "QBCore/Queries/ReceiptSort.h"

#include <QList>
#include <QMenu>

#include <optional>

namespace qb::ui {

class LibraryModel;

// The list's primary sort and its secondary order, written straight into
// the window model. The sorts offered only while current appear, ticked,
// only then; "Return By" only in the Returns list. Keeps no state.
class SortMenu : public QMenu {
    Q_OBJECT

public:
    explicit SortMenu(LibraryModel& model, QWidget* parent = nullptr);

    // The sorts to list, in declaration order.
    static QList<core::ReceiptSort> sortChoices(core::ReceiptSort current, bool showsReturnBy);
    // A custom field's name is shown as it is; without one, "Custom Field".
    static QString sortTitle(core::ReceiptSort sort, const std::optional<QString>& customFieldName = {});
    static QString thenByTitle(core::ReceiptThenBy thenBy);
    // `thenBy`, or dateNewest when it adds nothing to `sort`.
    static core::ReceiptThenBy effectiveThenBy(core::ReceiptThenBy thenBy, core::ReceiptSort sort);

    QAction* sortAction(core::ReceiptSort sort) const { return sorts_.value(static_cast<int>(sort)); }
    QAction* thenByAction(core::ReceiptThenBy thenBy) const
    {
        return thenBys_.value(static_cast<int>(thenBy));
    }

private:
    void refresh();

    LibraryModel& model_;
    QList<QAction*> sorts_;   // by case
    QList<QAction*> thenBys_; // by case
};

} // namespace qb::ui
