#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>

class QLineEdit;

class QToolButton;

namespace qb::core {
class Merchant;
}

namespace qb::ui {

class DetailArea;
class LibraryModel;
class ManagerList;
struct ManagerRow;

// The Merchants pane: the merchants the library remembers, by name, with a
// filter on their names, a mark for recurring bills (else for templates),
// the merchant form for the one selected and a confirmed delete of those
// selected. Merchants come from receipts: each time the pane is shown it
// links the confirmed receipts that carry a name but no merchant, creating
// the merchants that are missing except those deleted here before
// (core::DeletedMerchantNames). Deleting forgets what was learned about a
// merchant; its receipts keep their merchant name.
//
// The rows (names and marks) are read on a worker, from what is saved,
// when the pane is made and after every save: a library of thousands of
// merchants never holds the GUI thread. Whether receipts need linking is
// worked out there too; the linking itself runs on the GUI thread, in the
// main context, only when it would change something.
//
// Selected merchants the filter hides stay selected but are not acted on.
// The list follows saves made anywhere. GUI thread only; `library` must
// outlive the pane.
class MerchantManager : public QWidget {
    Q_OBJECT

public:
    explicit MerchantManager(LibraryModel& library, QWidget* parent = nullptr);
    ~MerchantManager() override;

    // Every merchant's id, by name; the rows keep names and marks, the
    // merchants themselves are read only when one is acted on.
    const QList<QUuid>& merchantIDs() const { return ids_; }
    // The ids that pass the filter, and the selected ones among them, in
    // list order.
    QList<QUuid> visibleIDs() const;
    QList<QUuid> selectedIDs() const;
    // The selected merchants themselves.
    QList<std::shared_ptr<core::Merchant>> selectedMerchants() const;
    void setSelection(const QSet<QUuid>& ids);
    const QSet<QUuid>& selection() const;

    QLineEdit* filterField() const { return filter_; }
    ManagerList* list() const { return list_; }
    QToolButton* deleteButton() const { return delete_; }
    DetailArea* detail() const { return detail_; }
    // The delete confirmation while it is on screen, and what it is about.
    QMessageBox* deleteConfirmation() const { return confirmation_; }
    const QList<std::shared_ptr<core::Merchant>>& confirmingDelete() const { return confirmingDelete_; }

    // While the rows are being read (after the pane is made and after every
    // save); rowsRead() tells when they are listed.
    bool isReading() const { return reading_ > 0; }

    void setFilter(const QString& text);
    // Links receipts to merchants as when the pane is shown.
    void linkOnAppear();
    void askToDelete();
    void deleteConfirmed();
    void reload();

Q_SIGNALS:
    void rowsRead();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showDetail();
    void updateButtons();
    void takeRows(QList<ManagerRow> rows);
    // Reads the rows on a worker; `checksLinks`: and links receipts to
    // merchants afterwards when that would change anything.
    void read(bool checksLinks);

    LibraryModel& library_;
    quint64 generation_ = 0;
    int reading_ = 0;
    bool shownBefore_ = false;
    QList<QUuid> ids_;
    QLineEdit* filter_;
    ManagerList* list_;
    QToolButton* delete_;
    DetailArea* detail_;
    QUuid shownID_;
    int shownCount_ = -1;
    QList<std::shared_ptr<core::Merchant>> confirmingDelete_;
    QPointer<QMessageBox> confirmation_;
};

} // namespace qb::ui
