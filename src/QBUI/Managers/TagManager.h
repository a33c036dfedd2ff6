#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QLineEdit;
class QMenu;

class QToolButton;

namespace qb::core {
class ReceiptTag;
}

namespace qb::ui {

class DetailArea;
class LibraryModel;
class ManagerList;
class TagForm;

// The Tags pane: every tag by name with the live receipts that carry it, a
// filter on names, "+" (New Tag, New Tag 2, ...), a confirmed delete of the
// selected tags, and a confirmed merge of one tag into another, asked for
// from a row's menu, the form's picker or a typed name. A merge is one save
// and one undo step; the merged tag's receipts and the smart folders that
// look for it take the other tag. Selected tags the filter hides stay
// selected but are not acted on. GUI thread only; `library` must outlive
// the pane.
class TagManager : public QWidget {
    Q_OBJECT

public:
    explicit TagManager(LibraryModel& library, QWidget* parent = nullptr);
    ~TagManager() override;

    const QList<std::shared_ptr<core::ReceiptTag>>& tags() const { return tags_; }
    QList<std::shared_ptr<core::ReceiptTag>> visibleTags() const;
    QList<std::shared_ptr<core::ReceiptTag>> selectedTags() const;
    const QSet<QUuid>& selection() const;
    void setSelection(const QSet<QUuid>& ids);

    QLineEdit* filterField() const { return filter_; }
    ManagerList* list() const { return list_; }
    QToolButton* newButton() const { return new_; }
    QToolButton* deleteButton() const { return delete_; }
    DetailArea* detail() const { return detail_; }
    TagForm* form() const;
    QMessageBox* deleteConfirmation() const { return deleteBox_; }
    QMessageBox* mergeConfirmation() const { return mergeBox_; }
    const QList<std::shared_ptr<core::ReceiptTag>>& confirmingDelete() const { return confirmingDelete_; }
    using Pair = std::pair<std::shared_ptr<core::ReceiptTag>, std::shared_ptr<core::ReceiptTag>>;
    const std::optional<Pair>& merging() const { return merging_; }

    void setFilter(const QString& text);
    void newTag();
    // Asks to delete the tags; nothing for none.
    void askToDelete(const QList<std::shared_ptr<core::ReceiptTag>>& tags);
    void deleteConfirmed();
    // Asks to merge `source` into `target`.
    void askToMerge(const std::shared_ptr<core::ReceiptTag>& source,
                    const std::shared_ptr<core::ReceiptTag>& target);
    void mergeConfirmed();
    // The row's menu of the tag: "Merge Into" and "Delete…".
    void fillRowMenu(QMenu& menu, const std::shared_ptr<core::ReceiptTag>& tag);
    void reload();

    // What deleting tags does to their receipts, as the confirmation says.
    static QString tagsRemovalMessage(const QList<std::shared_ptr<core::ReceiptTag>>& tags);

private:
    void showDetail();
    void updateButtons();
    std::shared_ptr<core::ReceiptTag> tagWithID(const QUuid& id) const;

    LibraryModel& library_;
    QList<std::shared_ptr<core::ReceiptTag>> tags_;
    QLineEdit* filter_;
    ManagerList* list_;
    QToolButton* new_;
    QToolButton* delete_;
    DetailArea* detail_;
    QUuid shownID_;
    int shownCount_ = -1;
    std::optional<QUuid> added_;
    QList<std::shared_ptr<core::ReceiptTag>> confirmingDelete_;
    std::optional<Pair> merging_;
    QPointer<QMessageBox> deleteBox_;
    QPointer<QMessageBox> mergeBox_;
};

} // namespace qb::ui
