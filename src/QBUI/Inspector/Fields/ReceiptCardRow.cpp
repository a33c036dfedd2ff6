/*
 * Matches the receipt's card digits against the library's cards and shows the outcome as a
 * pull-down, a plain name or nothing. refresh() decides which, and each pull-down item leads to
 * chooseCard(), addToCard() or startNaming(), whose alert ends in createCard(). The row never
 * writes to the receipt itself: digits go out through the setLastFour_ callback, which may be
 * empty. Cards are looked up again by id for each action, so no list is kept between calls.
 */
#include "ReceiptCardRow.h"

#include "QBUI/ReceiptEditing/FilingVocabulary.h"
#include "QBUI/Shared/FieldNameStyle.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/WidePullDown.h"
#include "QBUI/Sheets/NameForm.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Transfer/PaymentCards.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

using core::PaymentCard;
namespace PaymentCards = core::PaymentCards;

namespace {

using CardList = QList<std::shared_ptr<PaymentCard>>;

// Cards that cannot be read count as none.
CardList allCards(LibraryModel& model)
{
    return FilingVocabulary::of(model).cards();
}

std::shared_ptr<PaymentCard> withID(const CardList& cards, const QUuid& id)
{
    for (const auto& card : cards) {
        if (card->id() == id)
            return card;
    }
    return nullptr;
}

} // namespace

ReceiptCardRow::ReceiptCardRow(LibraryModel& model, SetLastFour setLastFour, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , setLastFour_(std::move(setLastFour))
    , pullDown_(new WidePullDown(this))
    , cardName_(ScreenStyle::plainLabel(QString(), this))
{
    // Read once, here: a later change of the setting does not restyle this label.
    const QString style = model.defaults()
                              .text(core::AppSettings::inspectorFieldNamesKey.toString())
                              .value_or(QStringLiteral("standard"));
    label_ = fieldNameStyle(tr("Card"), style, this);
    label_->setBuddy(pullDown_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    layout->addWidget(pullDown_, 1);
    layout->addStretch(0);
    layout->addWidget(cardName_);
    // Both stay hidden until the first refresh() picks one of them.
    pullDown_->setVisible(false);
    cardName_->setVisible(false);
}

void ReceiptCardRow::setLastFour(const std::optional<QString>& lastFour)
{
    lastFour_ = lastFour;
    refresh();
}

// Works out the content first, in name or pullDown, and touches the widgets only at the end. At
// most one of the two is set; neither means there is nothing to show.
void ReceiptCardRow::refresh()
{
    const CardList cards = allCards(model_);
    // Only cards with a number can be chosen, as choosing one copies its first number to the
    // receipt.
    CardList numbered;
    for (const auto& card : cards) {
        if (!card->lastFours().isEmpty())
            numbered.append(card);
    }
    const auto choices = [this](const CardList& list) {
        QList<WidePullDown::Item> items;
        // The action keeps the id, not the card, so a card gone by the time of the click is simply
        // not found.
        for (const auto& card : list)
            items.append(WidePullDown::Item{card->name(), [this, id = card->id()] { chooseCard(id); }});
        return items;
    };

    std::optional<QString> name;
    std::optional<std::pair<QString, QList<WidePullDown::Item>>> pullDown;
    // Tested before the bare digits, since giving them to a card is offered only when none holds
    // them. Example: A holds 1234 and B has a number, so 1234 shows a pull-down titled A that
    // offers B; if B has no number, A appears as plain text.
    if (const auto held = PaymentCards::card(lastFour_, cards)) {
        CardList others;
        for (const auto& card : numbered) {
            if (card->id() != held->id())
                others.append(card);
        }
        if (others.isEmpty())
            name = held->name();
        else
            pullDown.emplace(held->name(), choices(others));
    } else if (PaymentCards::lastFour(lastFour_)) {
        QList<WidePullDown::Item> items;
        // Cards without numbers are listed here too, because this choice gives them one.
        for (const auto& card : cards)
            items.append(WidePullDown::Item{card->name(), [this, id = card->id()] { addToCard(id); }});
        // The empty item parts the cards from New Card, so it is left out when there are no cards.
        if (!cards.isEmpty())
            items.append(WidePullDown::Item{QString(), {}});
        items.append(WidePullDown::Item{tr("New Card…"), [this] { startNaming(); }});
        pullDown.emplace(tr("Add to a Card"), items);
    } else if (!numbered.isEmpty()) {
        pullDown.emplace(tr("Choose a Card"), choices(numbered));
    }

    hasContent_ = pullDown || name;
    if (pullDown)
        pullDown_->setContent(pullDown->first, pullDown->second);
    pullDown_->setVisible(pullDown.has_value());
    cardName_->setText(name.value_or(QString()));
    cardName_->setVisible(name.has_value());
    // The label's buddy follows the widget that is visible now.
    label_->setBuddy(pullDown ? static_cast<QWidget*>(pullDown_) : cardName_);
}

void ReceiptCardRow::chooseCard(const QUuid& cardID)
{
    const auto card = withID(allCards(model_), cardID);
    // Guards first() below, which must not be called on an empty list.
    if (!card || card->lastFours().isEmpty())
        return;
    if (setLastFour_)
        setLastFour_(card->lastFours().first());
}

void ReceiptCardRow::addToCard(const QUuid& cardID)
{
    // A copy of the digits, so it stays valid if the callback leads back to setLastFour() and
    // replaces lastFour_.
    const std::optional<QString> digits = PaymentCards::lastFour(lastFour_);
    const CardList cards = allCards(model_);
    const auto card = withID(cards, cardID);
    if (!digits || !card)
        return;
    // Takes the whole list because the digits must also come off any other card holding them.
    PaymentCards::assignDigits(digits, card, cards);
    // A failed save is the save status's to report.
    (void)model_.saveNow();
    if (setLastFour_)
        setLastFour_(*digits);
}

void ReceiptCardRow::startNaming()
{
    if (!PaymentCards::lastFour(lastFour_))
        return;
    // Closes an alert still open, so that only one asks for a name; the pointers are then set to
    // the new one.
    if (naming_)
        naming_->close();
    makeNamingAlert();
    naming_->open();
}

QDialog* ReceiptCardRow::namingAlert() const
{
    return naming_;
}

QLineEdit* ReceiptCardRow::newNameField() const
{
    return newName_;
}

QPushButton* ReceiptCardRow::createCardButton() const
{
    return createCard_;
}

void ReceiptCardRow::makeNamingAlert()
{
    auto* alert = new QDialog(this);
    // The dialog deletes itself once closed. The three members set at the end are QPointers, so
    // they turn null with it and the accessors then return null.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowTitle(tr("New Card"));
    const NameForm::Parts parts = NameForm::build(*alert, 340, tr("Create"));
    QLabel* title = ScreenStyle::plainLabel(tr("New Card"), alert);
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::headline);
    parts.column->insertWidget(0, title);
    const QString digits = PaymentCards::lastFour(lastFour_).value_or(QString());
    parts.column->insertWidget(
        1, ScreenStyle::wrappingLabel(
               tr("A name for the card ending in %1, such as Chase Sapphire.").arg(digits), alert));
    // The name starts empty and textChanged fires only on a change, so the button has to be
    // disabled by hand first.
    parts.confirm->setEnabled(false);
    // Only blanks and tabs make a name empty: a line edit holds no line breaks.
    connect(
        parts.name, &QLineEdit::textChanged, parts.confirm,
        [confirm = parts.confirm](const QString& text) { confirm->setEnabled(!NameForm::isBlank(text)); });
    connect(parts.confirm, &QPushButton::clicked, this, [this, alert, field = parts.name] {
        if (NameForm::isBlank(field->text()))
            return;
        // Copied before accept(), which closes the alert that owns the field.
        const QString name = field->text();
        alert->accept();
        createCard(name);
    });
    naming_ = alert;
    newName_ = parts.name;
    createCard_ = parts.confirm;
}

// Reads the digits again when the name is confirmed, and makes nothing if there are no longer
// four. The card is made and saved before the callback runs, so the owner's refresh can already
// find it.
void ReceiptCardRow::createCard(const QString& name)
{
    const std::optional<QString> digits = PaymentCards::lastFour(lastFour_);
    if (!digits)
        return;
    // A card that cannot be made leaves the digits on the receipt all the same.
    (void)PaymentCards::createCard(name, digits, model_.mainContext());
    (void)model_.saveNow();
    if (setLastFour_)
        setLastFour_(*digits);
}

} // namespace qb::ui
