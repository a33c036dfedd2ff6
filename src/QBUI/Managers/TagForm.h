#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;

namespace qb::core {
class ReceiptTag;
}

namespace qb::ui {

// The form of the one tag selected in the Tags pane: its name, the live
// receipts that carry it, and "Merge Into". A new name is committed by
// Return, when the field loses the focus and when the form goes
// (commitOnLeaving): it renames the one tag, so every receipt shows it at
// once. A typed name that another tag carries (compared trimmed and folded)
// never renames: from Return or the focus leaving it asks the pane, through
// `merge`, to merge this tag into that one; when the form goes it is
// dropped. The form never merges by itself. GUI thread only; the context
// must outlive the form.
class TagForm : public QWidget {
    Q_OBJECT

public:
    using Merge = std::function<void(const std::shared_ptr<core::ReceiptTag>& source,
                                     const std::shared_ptr<core::ReceiptTag>& target)>;

    // `tags` is every tag of the library in the pane's order, `tag` among
    // them; `startsWithName` puts the focus into the name field once the
    // form is on screen.
    TagForm(std::shared_ptr<core::ReceiptTag> tag, QList<std::shared_ptr<core::ReceiptTag>> tags,
            bool startsWithName, Merge merge, objectstore::ModelContext& context, QWidget* parent = nullptr);

    const std::shared_ptr<core::ReceiptTag>& tag() const { return tag_; }
    QLineEdit* nameField() const { return name_; }
    QLabel* receiptsValue() const { return receipts_; }
    // "Choose a Tag", then every other tag.
    QComboBox* mergePicker() const { return mergeInto_; }

    void commitName(bool mergingAllowed);
    // The commit of a form that goes away: merging not allowed.
    void commitOnLeaving() { commitName(false); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<core::ReceiptTag> tag_;
    QList<std::shared_ptr<core::ReceiptTag>> tags_;
    bool startsWithName_;
    Merge merge_;
    objectstore::ModelContext& context_;
    QLineEdit* name_;
    QLabel* receipts_;
    QComboBox* mergeInto_;
    bool focused_ = false;
    // Set while the form goes off screen: the pane commits it then, without
    // a merge, and the focus leaving the field asks nothing.
    bool leaving_ = false;
};

} // namespace qb::ui
