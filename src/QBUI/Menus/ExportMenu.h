#pragma once

#include "QBUI/WindowModel/ExportKind.h"

#include <QMenu>
#include <QSet>
#include <QUuid>

namespace qb::ui {

class LibraryModel;

// The "Export" submenu of the receipt menus: one entry per kind of export.
// Choosing one selects the receipts `ids` and asks the window for the export
// sheet of that kind (the model's export request).
class ExportMenu : public QMenu {
    Q_OBJECT

public:
    ExportMenu(LibraryModel& model, QSet<QUuid> ids, QWidget* parent = nullptr);

    const QSet<QUuid>& ids() const { return ids_; }
    // Selects the receipts, then asks for the sheet.
    void exportAs(ExportKind kind);

private:
    LibraryModel& model_;
    QSet<QUuid> ids_;
};

} // namespace qb::ui
