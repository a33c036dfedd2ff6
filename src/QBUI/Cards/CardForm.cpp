/*
 * Builds the editor for one payment card and writes its changes through to the library. The name
 * is stored by a binding on the text field, while numbers go through addNumber() and
 * removeNumber(). Both change the card, save, rebuild the rows with showNumbers() and only then
 * emit numbersChanged(), so a listener that reads the library again finds the new state.
 */
#include "CardForm.h"

#include "QBUI/Managers/ManagerPieces.h"
#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Transfer/PaymentCards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qb::ui {

CardForm::CardForm(std::shared_ptr<core::PaymentCard> card, QList<std::shared_ptr<core::PaymentCard>> cards,
                   objectstore::ModelContext& context, QWidget* parent)
    : QWidget(parent)
    , card_(std::move(card))
    , cards_(std::move(cards))
    , context_(context)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new GroupedForm(this);
    outer->addWidget(form);

    QVBoxLayout* first = form->addSection();
    name_ = new QLineEdit(card_->name());
    name_->setAccessibleName(tr("Name"));
    name_->setMinimumWidth(200);
    name_->setCursorPosition(0);
    GroupedForm::addLabelled(*first, tr("Name"), name_);
    // The lambda holds the card by shared pointer, not through `this`. textEdited fires for a
    // person's edits only, so a setText() in code would not be saved.
    const auto writeName =
        savingBinding<QString>(context_, [card = card_](const QString& text) { card->setName(text); });
    connect(name_, &QLineEdit::textEdited, this, [writeName](const QString& text) { writeName(text); });

    numbers_ = form->addSection(tr("Numbers"));
    auto* adding = new QWidget;
    auto* addRow = new QHBoxLayout(adding);
    addRow->setContentsMargins(0, 0, 0, 0);
    number_ = new QLineEdit(adding);
    number_->setPlaceholderText(QStringLiteral("1234"));
    number_->setAccessibleName(tr("Last 4 digits"));
    number_->setFixedWidth(70);
    add_ = new QPushButton(tr("Add"), adding);
    addRow->addWidget(number_);
    addRow->addWidget(add_);
    GroupedForm::addLabelled(*numbers_, tr("Add a number"), adding);
    GroupedForm::addCaption(
        *form->column(),
        tr("The last 4 digits printed on the card, and for Apple Pay the last 4 digits of the Device Account "
           "Number on each iPhone and Apple Watch. Wallet shows that number in the card's details. A number "
           "can belong to one card only."));
    form->finish();

    // textChanged, unlike textEdited, also fires for the clear() in addNumber(), so Add is judged
    // again once a number is taken.
    connect(number_, &QLineEdit::textChanged, this, [this](const QString& text) {
        add_->setEnabled(core::PaymentCards::lastFour(text).has_value());
    });
    // Return arrives even while Add is disabled, so addNumber() depends on assignDigits() refusing
    // bad text.
    connect(number_, &QLineEdit::returnPressed, this, &CardForm::addNumber);
    connect(add_, &QPushButton::clicked, this, &CardForm::addNumber);
    add_->setEnabled(false);
    showNumbers();
}

void CardForm::showNumbers()
{
    for (QWidget* row : std::as_const(numberRows_)) {
        // The row leaves the layout at once, so the places counted from 0 below are right; the
        // widget itself goes later, in the event loop.
        numbers_->removeWidget(row);
        row->deleteLater();
    }
    numberRows_.clear();
    const QFont digits = ScreenStyle::tabularDigits(font());
    qsizetype place = 0;
    for (const QString& number : card_->lastFours()) {
        QToolButton* remove = Symbols::button(u"minus.circle", tr("Remove this number"));
        // removeNumber() discards the row that holds this very button, so it runs after the click
        // has been handled.
        connect(remove, &QToolButton::clicked, this, [this, number] {
            QMetaObject::invokeMethod(
                this, [this, number] { removeNumber(number); }, Qt::QueuedConnection);
        });
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* label = ScreenStyle::plainLabel(QStringLiteral("•••• ") + number, row);
        label->setFont(digits);
        layout->addWidget(label, 1);
        layout->addWidget(remove);
        // Above the "Add a number" row.
        numbers_->insertWidget(int(place++), row);
        numberRows_.append(row);
    }
}

void CardForm::addNumber()
{
    // The whole card list goes along because a number may have to leave another card. On refusal
    // the typed text stays for correction and nothing is saved.
    if (!core::PaymentCards::assignDigits(number_->text(), card_, cards_))
        return;
    number_->clear();
    saveLibrary(context_);
    showNumbers();
    Q_EMIT numbersChanged();
}

void CardForm::removeNumber(const QString& number)
{
    QStringList numbers = card_->lastFours();
    // Removes every equal entry; a number the card lacks still leads to a save and a signal.
    numbers.removeAll(number);
    card_->setLastFours(numbers);
    saveLibrary(context_);
    showNumbers();
    Q_EMIT numbersChanged();
}

} // namespace qb::ui
