#pragma once

#include <QMenu>
#include <QSet>
#include <QUuid>

namespace qb::ui {

class LibraryModel;

// The "Export" submenu of the receipt menus: one entry per kind of export
// for the receipts `ids`. The export sheet does not exist yet, so the entries
// are shown but disabled; they become live when the model can carry an
// export request.
class ExportMenu : public QMenu {
    Q_OBJECT

public:
    ExportMenu(LibraryModel& model, QSet<QUuid> ids, QWidget* parent = nullptr);

    const QSet<QUuid>& ids() const { return ids_; }

private:
    LibraryModel& model_;
    QSet<QUuid> ids_;
};

} // namespace qb::ui
