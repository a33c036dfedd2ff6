/*
 * Builds the sheet that confirms deleting one book and passes the choice on to ReceiptActions. The
 * constructor reads the book, the other books and the receipt count once, and makes the radio
 * buttons only when that count is at least 1. Button ids link the two: 0 is Recently Deleted and i
 * + 1 is otherBooks_[i], and destinationID and setDestinationID rely on that. deleteBook takes the
 * choice, closes the sheet and then starts the deletion.
 */
#include "DeleteBookDialog.h"

#include "QBUI/Shared/SheetSupport.h"

#include "QBUI/Menus/MoveToBookMenu.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Book.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qb::ui {

using core::ReceiptFilter;

DeleteBookDialog::DeleteBookDialog(ReceiptActions& actions, const QUuid& bookID, QWidget* parent)
    : QDialog(parent)
    , actions_(&actions)
    , choices_(new QButtonGroup(this))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Delete Book"));
    setFixedWidth(400);
    auto& context = actions.model().mainContext();
    book_ = SheetSupport::fetchByID<core::Book>(context, bookID);
    auto books = context.fetch<core::Book>(MoveToBookMenu::booksQuery());
    if (books.ok()) {
        for (const auto& book : *books) {
            if (book->id() != bookID)
                otherBooks_.append(book);
        }
    }
    // When the book is not found the count stays 0, so no radio buttons are made and the title
    // shows an empty name.
    if (book_)
        liveCount_ = SheetSupport::liveReceiptCount(context, ReceiptFilter::Scope::book(bookID));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    QLabel* title =
        ScreenStyle::wrappingLabel(tr("Delete “%1”?").arg(book_ ? book_->name() : QString()), this);
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::headline);
    column->addWidget(title);

    if (liveCount_ >= 1) {
        column->addWidget(ScreenStyle::wrappingLabel(
            tr("%1 receipts are in this book.", nullptr, static_cast<int>(liveCount_))
                .arg(ScreenStyle::locale().toString(liveCount_)),
            this));
        auto* radios = new QVBoxLayout;
        radios->setSpacing(6);
        auto* trash = new QRadioButton(tr("Move them to Recently Deleted"), this);
        trash->setChecked(true);
        choices_->addButton(trash, 0);
        radios->addWidget(trash);
        for (int i = 0; i < otherBooks_.size(); ++i) {
            // A radio button does not wrap: a long name is shortened, and
            // shown whole in the tooltip.
            const QString text = tr("Move them to “%1”").arg(otherBooks_[i]->name());
            // The button exists before its text because its own font decides where the text is
            // cut. The margins leave 400 - 2 * 20 = 360 pixels, so 320 for the text keeps 40 for
            // the indicator.
            auto* choice = new QRadioButton(this);
            choice->setText(choice->fontMetrics().elidedText(text, Qt::ElideRight, 320));
            if (choice->text() != text)
                choice->setToolTip(ScreenStyle::plainToolTip(text));
            choices_->addButton(choice, i + 1);
            radios->addWidget(choice);
        }
        column->addLayout(radios);
    }

    const SheetSupport::DeleteButtons buttons =
        SheetSupport::addDeleteButtons(*this, *column, tr("Delete Book"));
    cancel_ = buttons.cancel;
    delete_ = buttons.destructive;
    connect(delete_, &QPushButton::clicked, this, &DeleteBookDialog::deleteBook);
}

std::optional<QUuid> DeleteBookDialog::destinationID() const
{
    // The checked id is -1 when no radio buttons were made and 0 for Recently Deleted; both give
    // none. With two other books, id 2 gives otherBooks_[1].
    const int chosen = choices_->checkedId();
    if (chosen < 1 || chosen > otherBooks_.size())
        return std::nullopt;
    return otherBooks_[chosen - 1]->id();
}

void DeleteBookDialog::setDestinationID(const std::optional<QUuid>& id)
{
    for (int i = 0; i < otherBooks_.size(); ++i) {
        if (id && otherBooks_[i]->id() == *id) {
            if (QAbstractButton* button = choices_->button(i + 1))
                button->setChecked(true);
            return;
        }
    }
    // Reached for none and for an id that is not offered. Without radio buttons the lookup gives
    // null and nothing changes.
    if (QAbstractButton* trash = choices_->button(0))
        trash->setChecked(true);
}

void DeleteBookDialog::deleteBook()
{
    if (actions_ && book_) {
        LibraryModel& model = actions_->model();
        if (model.scope() == ReceiptFilter::Scope::book(book_->id()))
            model.setScope(ReceiptFilter::Scope::all());
        // The sheet closes first; the deletion's progress shows next.
        const QPointer<ReceiptActions> actions = actions_;
        // The id and the destination are copied before accept(), so nothing after it reads the
        // dialog's members. The local QPointer turns null if the actions are destroyed during
        // closing.
        const QUuid id = book_->id();
        const std::optional<QUuid> destination = destinationID();
        accept();
        if (actions)
            actions->deleteBook(id, destination);
        return;
    }
    accept();
}

} // namespace qb::ui
