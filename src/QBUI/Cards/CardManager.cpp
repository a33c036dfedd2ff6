/*
 * Shows the payment cards in a list beside a detail area and turns clicks, the Delete key and
 * drags into changes of the library. Each change ends in reload(), which fetches cards_ anew,
 * refills the list and calls showDetail() to match the detail to the selection. cards_ is thus a
 * snapshot: the rows, the selection lookup and the drag positions all refer to it, so it must be
 * fetched again after a change.
 */
#include "CardManager.h"

#include "CardForm.h"

#include "QBUI/Managers/ManagerList.h"
#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Transfer/PaymentCards.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace qb::ui {

using core::PaymentCard;

CardManager::CardManager(LibraryModel& library, QWidget* parent)
    : QWidget(parent)
    , library_(library)
    , list_(new ManagerList(true))
    , detail_(new DetailArea)
{
    list_->rows().setReorderable(true);
    QHBoxLayout* bar = layOutPane(*this, 220, nullptr, *list_, *detail_);
    new_ = barButton(u"plus", tr("New Card"), this);
    delete_ = barButton(u"minus", tr("Delete Card"), this);
    bar->addWidget(new_);
    bar->addWidget(delete_);
    bar->addStretch(1);

    connect(new_, &QToolButton::clicked, this, &CardManager::newCard);
    connect(delete_, &QToolButton::clicked, this, &CardManager::deleteOrConfirm);
    connect(list_, &ManagerList::deletePressed, this, &CardManager::deleteOrConfirm);
    connect(list_, &ManagerList::selectionChangedByPerson, this, &CardManager::showDetail);
    connect(&list_->rows(), &ManagerListModel::moveRequested, this,
            [this](const QList<int>& sources, int destination) {
                // The drop is still being handled: move after it.
                QMetaObject::invokeMethod(
                    this, [this, sources, destination] { moveCards(sources, destination); },
                    Qt::QueuedConnection);
            });
    connect(&library_, &LibraryModel::dataVersionChanged, this, &CardManager::reload);
    reload();
}

CardManager::~CardManager()
{
    // Null once the question has closed and been destroyed, so only one still around is scheduled
    // for deletion.
    if (deleteBox_)
        deleteBox_->deleteLater();
}

void CardManager::reload()
{
    auto fetched = core::PaymentCards::allCards(library_.mainContext());
    // A failed fetch shows as an empty list; the old cards are not kept.
    cards_ = fetched.ok() ? *fetched : QList<std::shared_ptr<PaymentCard>>();
    QList<ManagerRow> rows;
    rows.reserve(cards_.size());
    for (const auto& card : std::as_const(cards_)) {
        ManagerRow row;
        row.id = card->id();
        // An empty name shows as "New Card" in the list only; the stored name stays empty.
        row.title = card->name().isEmpty() ? tr("New Card") : card->name();
        QStringList numbers;
        for (const QString& number : card->lastFours())
            numbers.append(QStringLiteral("•") + number);
        // A card with the numbers 1234 and 5678 gets the caption "•1234  •5678".
        row.caption = numbers.join(QStringLiteral("  "));
        rows.append(std::move(row));
    }
    list_->setRows(std::move(rows));
    showDetail();
}

QList<std::shared_ptr<PaymentCard>> CardManager::selectedCards() const
{
    // Walks cards_ rather than the selection, so the result is in list order and ids without a
    // card are left out.
    QList<std::shared_ptr<PaymentCard>> selected;
    const QSet<QUuid>& ids = list_->selection();
    for (const auto& card : cards_) {
        if (ids.contains(card->id()))
            selected.append(card);
    }
    return selected;
}

void CardManager::setSelection(const QSet<QUuid>& ids)
{
    list_->setSelection(ids);
    // Called here because the pane's own connection covers only selectionChangedByPerson.
    showDetail();
}

CardForm* CardManager::form() const
{
    // Null while the detail holds the empty page or the page for several cards.
    return qobject_cast<CardForm*>(detail_->content());
}

void CardManager::showDetail()
{
    const auto selected = selectedCards();
    const int count = static_cast<int>(selected.size());
    delete_->setEnabled(count > 0);
    // None and several share the null id; the count tells those pages apart.
    const QUuid id = count == 1 ? selected.first()->id() : QUuid();
    // Keeps the current page when it still fits. Typing a name calls reload() at each edit and
    // gets here with count 1 and the same id; a new form would take the cursor away from the field
    // being typed in.
    if (detail_->content() && count == shownCount_ && id == shownID_)
        return;
    shownCount_ = count;
    shownID_ = id;
    if (count == 1) {
        auto* form = new CardForm(selected.first(), cards_, library_.mainContext());
        // The list's second lines follow the numbers; the form stays.
        connect(form, &CardForm::numbersChanged, this, &CardManager::reload);
        // The form connected its own textEdited handler in its constructor, and Qt calls slots in
        // connection order, so the name is stored before reload() reads it.
        connect(form->nameField(), &QLineEdit::textEdited, this, &CardManager::reload);
        detail_->setContent(form);
    } else if (count == 0) {
        detail_->setContent(emptyDetail(tr("Cards"),
                                        tr("Give a card a name and add every number it shows up under. Apple "
                                           "Pay uses a different number on "
                                           "each iPhone and Apple Watch, so one card often has several. "
                                           "Receipts then show the card's name, "
                                           "and so do exports. Click + to add one."),
                                        nullptr, u"creditcard"));
    } else {
        detail_->setContent(new SeveralSelected(tr("%n cards selected", nullptr, count),
                                                tr("Delete %n Cards…", nullptr, count),
                                                [this] { deleteOrConfirm(); }));
    }
}

void CardManager::newCard()
{
    auto& context = library_.mainContext();
    const auto made = core::PaymentCards::createCard(tr("New Card"), std::nullopt, context);
    if (!made.ok())
        return;
    const QUuid id = (*made)->id();
    saveLibrary(context);
    // setSelection() looks the new card up in cards_, so the list must be fetched first.
    reload();
    setSelection({id});
}

void CardManager::deleteOrConfirm()
{
    const auto selected = selectedCards();
    // With nothing selected deleteCards() returns at once; a single card is deleted without
    // asking.
    if (selected.size() < 2) {
        deleteCards(selected);
        return;
    }
    // Pressing Delete again while the question is up opens no second one.
    if (deleteBox_)
        return;
    const int count = static_cast<int>(selected.size());
    auto* box = new QMessageBox(this);
    deleteBox_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("Delete %n cards?", nullptr, count));
    box->setInformativeText(tr("Receipts keep their card numbers. Only the names of the cards go."));
    ScreenStyle::showPlainTexts(*box);
    QPushButton* remove = box->addButton(tr("Delete %n Cards", nullptr, count), QMessageBox::DestructiveRole);
    SheetSupport::markDestructive(remove);
    box->addButton(QMessageBox::Cancel);
    // Return answers Cancel, so deleting takes a deliberate choice.
    box->setDefaultButton(QMessageBox::Cancel);
    // Deletes the cards that were selected when the question opened, held by shared pointer,
    // whatever the selection is by then.
    connect(remove, &QPushButton::clicked, this, [this, selected] { deleteCards(selected); });
    box->open();
}

void CardManager::deleteCards(const QList<std::shared_ptr<PaymentCard>>& cards)
{
    if (cards.isEmpty())
        return;
    auto& context = library_.mainContext();
    for (const auto& card : cards)
        context.deleteObject(card);
    saveLibrary(context);
    // Cleared before reload(), whose showDetail() then finds no selection and replaces the form of
    // a deleted card with the empty page.
    list_->setSelection({});
    reload();
}

// Splits the cards into moved and rest, each in list order, then puts the moved ones back as one
// block. With A B C D, sources 0 and 2 and destination 3, both sources lie before 3, so the place
// is 3 - 2 = 1 and B D becomes B A C D.
void CardManager::moveCards(const QList<int>& sources, int destination)
{
    QList<std::shared_ptr<PaymentCard>> moved;
    QList<std::shared_ptr<PaymentCard>> rest;
    int before = 0;
    for (int i = 0; i < cards_.size(); ++i) {
        if (sources.contains(i)) {
            moved.append(cards_.at(i));
            if (i < destination)
                ++before;
        } else {
            rest.append(cards_.at(i));
        }
    }
    if (moved.isEmpty())
        return;
    // The destination counts places before the move, so the moved cards above it are subtracted.
    // The clamp keeps an out-of-range destination within `rest`.
    const int place = std::clamp(destination - before, 0, int(rest.size()));
    for (int i = 0; i < moved.size(); ++i)
        rest.insert(place + i, moved.at(i));
    // Numbers run from 0 without gaps, and only those that differ are written. If the four cards
    // above held 0 to 3, A and B change while C and D keep 2 and 3.
    for (int i = 0; i < rest.size(); ++i) {
        if (rest.at(i)->sortOrder() != i)
            rest.at(i)->setSortOrder(i);
    }
    saveLibrary(library_.mainContext());
    reload();
}

} // namespace qb::ui
