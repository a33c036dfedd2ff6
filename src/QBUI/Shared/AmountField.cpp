/*
 * An amount entry that shows a formatted amount at rest and a plainer form for typing while it has
 * the focus. Gaining focus swaps in the edit form; Return or losing focus runs commit(), which
 * reads the text, updates amount_ and shows the display form again. The setters change the visible
 * text only when editing_ is false, so they don't overwrite what is being typed.
 */
#include "AmountField.h"

#include "ScreenStyle.h"

#include "QBCore/Model/Money.h"
#include "QBCore/Reader/MoneyInput.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace qb::ui {

namespace {

// Two empty amounts are the same, but empty and zero are not, so clearing a field that held 0
// counts as an edit.
bool sameAmount(const std::optional<foundation::Decimal>& a, const std::optional<foundation::Decimal>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return foundation::Decimal::compareTotal(*a, *b) == 0;
}

// Spaces and tabs only: other white space (a line break) stays and makes
// the text unreadable rather than being quietly dropped.
QStringView trimmedSpacesAndTabs(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

} // namespace

AmountField::AmountField(const QString& label, const QString& currencyCode,
                         const foundation::Decimal& placeholder, QWidget* parent)
    : QWidget(parent)
    , label_(ScreenStyle::plainLabel(label, this))
    , edit_(new QLineEdit(this))
    , currencyCode_(currencyCode)
    , placeholder_(placeholder)
    , locale_(foundation::Locale::current())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    layout->addWidget(edit_, 1);
    label_->setBuddy(edit_);
    label_->setVisible(!label.isEmpty());

    edit_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    edit_->setFont(ScreenStyle::tabularDigits(edit_->font()));
    edit_->setAccessibleName(label);
    // Focus events go to the inner line edit, not to this widget, so they have to be watched
    // there.
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    setFocusPolicy(edit_->focusPolicy());
    connect(edit_, &QLineEdit::returnPressed, this, &AmountField::commit);
    updatePrompt();
}

void AmountField::setAmount(const std::optional<foundation::Decimal>& amount)
{
    if (sameAmount(amount, amount_))
        return;
    // During editing only the stored amount changes; the text being typed stays.
    amount_ = amount;
    if (!editing_)
        showDisplayForm();
}

void AmountField::setCurrencyCode(const QString& currencyCode)
{
    if (currencyCode == currencyCode_)
        return;
    currencyCode_ = currencyCode;
    updatePrompt();
    if (!editing_)
        showDisplayForm();
}

void AmountField::setPlaceholder(const foundation::Decimal& placeholder)
{
    placeholder_ = placeholder;
    updatePrompt();
}

void AmountField::setLocale(const foundation::Locale& locale)
{
    locale_ = locale;
    updatePrompt();
    if (!editing_)
        showDisplayForm();
}

QString AmountField::label() const
{
    return label_->text();
}

QString AmountField::text() const
{
    return edit_->text();
}

QString AmountField::displayForm(const std::optional<foundation::Decimal>& amount) const
{
    return amount ? core::MoneyInput::format(*amount, currencyCode_, locale_) : QString();
}

QString AmountField::editForm(const std::optional<foundation::Decimal>& amount) const
{
    return amount ? core::MoneyInput::formatForEditing(*amount, locale_) : QString();
}

bool AmountField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // A context menu takes focus for a moment: the person is still
        // editing, and its Paste must land in the text being typed.
        const auto* focus = static_cast<QFocusEvent*>(event);
        // Treating the menu's focus loss as an ordinary one would commit and reformat the
        // half-typed text, and its return would replace the text with the stored amount.
        if (focus->reason() != Qt::PopupFocusReason) {
            if (event->type() == QEvent::FocusIn) {
                editing_ = true;
                edit_->setText(editForm(amount_));
            } else {
                editing_ = false;
                commit();
            }
        }
    }
    // The event is passed on, so the line edit still does its own focus handling.
    return QWidget::eventFilter(watched, event);
}

void AmountField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        if (!editing_)
            showDisplayForm();
    }
}

// Runs on Return and on leaving the field, so often twice for one entry. The second run finds the
// amount unchanged and emits nothing.
void AmountField::commit()
{
    const QString text = edit_->text();
    if (commitsText_) {
        // Only typing is handed over: not the amount shown on focus, nor
        // the text left after Return when the focus leaves.
        if (edit_->isModified())
            Q_EMIT textCommitted(text);
        // amount_ isn't changed in this mode. The signal goes out first, so an amount that a
        // directly connected slot sets is the one shown here.
        showDisplayForm();
        return;
    }
    const QStringView typed = trimmedSpacesAndTabs(text);
    // Starts from the current amount, which an unreadable entry keeps: with 5 stored, such an
    // entry leaves 5, shows it again and emits nothing. Empty text clears the amount instead.
    std::optional<foundation::Decimal> committed = amount_;
    if (typed.isEmpty()) {
        committed.reset();
    } else if (const auto read = core::MoneyInput::parse(typed, locale_)) {
        // Rounded for the currency before comparing, so an entry that rounds to the stored amount
        // is no edit.
        committed = core::Money::rounded(*read, currencyCode_);
    }
    const bool changed = !sameAmount(committed, amount_);
    amount_ = committed;
    // Also after an unreadable entry, which thus reverts to the last amount.
    showDisplayForm();
    // Emitted last, so a slot already finds the new amount and text in place, and passing the same
    // amount back to setAmount() does nothing.
    if (changed)
        Q_EMIT amountEdited(amount_);
}

void AmountField::showDisplayForm()
{
    edit_->setText(displayForm(amount_));
}

void AmountField::updatePrompt()
{
    // The prompt depends on placeholder, currency and locale, so each of their setters calls this.
    edit_->setPlaceholderText(core::MoneyInput::format(placeholder_, currencyCode_, locale_));
}

} // namespace qb::ui
