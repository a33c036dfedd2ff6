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

// The Merchants pane: the merchants the library remembers, by name, with a
// filter on their names, a mark for recurring bills (else for templates),
// the merchant form for the one selected and a confirmed delete of those
// selected. Merchants come from receipts: each time the pane is shown it
// links the confirmed receipts that carry a name but no merchant, creating
// the merchants that are missing except those deleted here before
// (core::DeletedMerchantNames). Deleting forgets what was learned about a
// merchant; its receipts keep their merchant name.
//
// Selected merchants the filter hides stay selected but are not acted on.
// The list follows saves made anywhere. GUI thread only; `library` must
// outlive the pane.
class MerchantManager : public QWidget {
    Q_OBJECT

public:
    explicit MerchantManager(LibraryModel& library, QWidget* parent = nullptr);
    ~MerchantManager() override;

    // Every merchant, by name.
    const QList<std::shared_ptr<core::Merchant>>& merchants() const { return merchants_; }
    // Those that pass the filter, and the selected ones among them.
    QList<std::shared_ptr<core::Merchant>> visibleMerchants() const;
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

    void setFilter(const QString& text);
    // Links receipts to merchants as when the pane is shown.
    void linkOnAppear();
    void askToDelete();
    void deleteConfirmed();
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showDetail();
    void updateButtons();

    LibraryModel& library_;
    QList<std::shared_ptr<core::Merchant>> merchants_;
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
