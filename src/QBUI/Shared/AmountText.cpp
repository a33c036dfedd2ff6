#include "AmountText.h"

#include "ScreenStyle.h"

#include "QBCore/Reader/MoneyInput.h"

#include <QEvent>

namespace qb::ui {

AmountText::AmountText(const foundation::Decimal& amount, const QString& currencyCode, QWidget* parent)
    : QLabel(parent)
    , amount_(amount)
    , currencyCode_(currencyCode)
    , locale_(foundation::Locale::current())
{
    setTextFormat(Qt::PlainText);
    setFont(ScreenStyle::tabularDigits(font()));
    refresh();
}

void AmountText::setAmount(const foundation::Decimal& amount)
{
    // The total order, so that a NaN amount counts as equal to itself.
    if (foundation::Decimal::compareTotal(amount, amount_) == 0)
        return;
    amount_ = amount;
    refresh();
}

void AmountText::setCurrencyCode(const QString& currencyCode)
{
    if (currencyCode == currencyCode_)
        return;
    currencyCode_ = currencyCode;
    refresh();
}

void AmountText::setLocale(const foundation::Locale& locale)
{
    locale_ = locale;
    refresh();
}

void AmountText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A font set from outside (a row's style) keeps its size and weight but
    // gets digits of one width again.
    if (event->type() == QEvent::FontChange) {
        const QFont tabular = ScreenStyle::tabularDigits(font());
        if (tabular != font())
            setFont(tabular);
    }
}

void AmountText::refresh()
{
    setText(core::MoneyInput::format(amount_, currencyCode_, locale_));
}

} // namespace qb::ui
