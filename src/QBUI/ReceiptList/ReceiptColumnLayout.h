#pragma once

#include "QBCore/Settings/ColumnCustomization.h"
#include "QBCore/Settings/ColumnRequest.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

namespace qb::ui {

class LibraryModel;

// The receipt table's column layout and where it is kept: the layout of the
// list area in view (its own, else a document type's book's, else the
// library-wide one, else the main library's), stored on every change the
// person makes (the widths of a drag once they come to rest), and the column
// requests of the View menu and the header's menu (save, use and delete a
// named setup, use everywhere, reset to All Receipts' columns, show or hide
// a column).
//
// Follows the model's scope (loading the new area's layout, after
// endEditing) and, while the table is shown, its column requests. The
// settings are the model's. GUI thread only; must not outlive the model.
class ReceiptColumnLayout : public QObject {
    Q_OBJECT

public:
    // How long resized widths must stay unchanged before they are stored.
    static constexpr std::chrono::milliseconds storeDelay{500};

    explicit ReceiptColumnLayout(LibraryModel& model, QObject* parent = nullptr);
    // Stores a resized layout still waiting.
    ~ReceiptColumnLayout() override;

    // The layout the table shows.
    const core::ColumnCustomization& columns() const { return columns_; }
    // The area whose layout is loaded; none before the first load. Part of
    // the table's identity.
    const std::optional<QString>& columnsArea() const { return columnsArea_; }

    // The person moved, showed or hid a column: the layout is shown and
    // stored under the loaded area (the scope's when none is loaded). A
    // layout that does not encode is shown but not stored.
    void setColumns(const core::ColumnCustomization& layout);
    // The person is dragging a column's edge, which resizes it many times a
    // second: the layout is shown at once and stored as setColumns() does
    // storeDelay after the last step, or before anything reads or replaces
    // stored layouts (another area's loading, a column request, the table
    // hidden or gone, a setColumns()).
    void resizeColumns(const core::ColumnCustomization& layout);
    // Stores a resized layout still waiting now.
    void storePending();
    bool isStorePending() const { return pending_.has_value(); }

    // Loads the layout of the scope's area, unless it is loaded already and
    // `force` is off. Stores nothing but a resized layout still waiting.
    void loadColumns(bool force);
    // The book of a book scope when a document type files into it: it keeps
    // an old layout of its own. None otherwise.
    std::optional<QUuid> columnsBook() const;
    void performColumnRequest(const core::ColumnRequest& request);
    // Once per application: folds the old per-book layouts of the main
    // library into its library-wide one. Whether it stored a layout.
    bool shareColumnsAcrossBooks();

    // The table was placed: the main library folds old book layouts, the
    // area's layout is loaded, and column requests are carried out from now
    // on (not one already waiting).
    void tableShown();
    void tableHidden();
    bool isTableShown() const { return tableShown_; }
    // Run before a scope change loads another layout: ends a cell edit with
    // its change kept.
    void setEndEditing(std::function<void()> endEditing) { endEditing_ = std::move(endEditing); }

Q_SIGNALS:
    void columnsChanged();
    void columnsAreaChanged();
    // A request to show or hide the column with this layout identifier.
    // The table carries it out on its header, where the column keeps its
    // place, and hands the header's layout back through setColumns().
    void columnShownRequested(const QString& identifier, bool shown);

private:
    void scopeDidChange();
    void columnRequestDidChange();
    // columnsArea, else the scope's area key.
    QString area() const;
    void show(const core::ColumnCustomization& layout);

    LibraryModel& model_;
    core::ColumnCustomization columns_;
    std::optional<QString> columnsArea_;
    bool tableShown_ = false;
    std::function<void()> endEditing_;
    // A layout shown and not yet stored, and where it goes.
    struct Pending {
        QString area;
        QString suffix;
    };
    std::optional<Pending> pending_;
    QTimer storeTimer_;
};

} // namespace qb::ui
