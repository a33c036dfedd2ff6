#pragma once

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Locale.h"

#include <QLabel>
#include <QString>

namespace qb::ui {

// An amount shown as currency: the locale's currency format for the code
// (symbol, grouping, the currency's fraction digits), in digits that all
// have one width so that amounts line up. The locale is the person's
// current one unless set. GUI thread only.
class AmountText : public QLabel {
    Q_OBJECT

public:
    AmountText(const foundation::Decimal& amount, const QString& currencyCode, QWidget* parent = nullptr);

    const foundation::Decimal& amount() const { return amount_; }
    void setAmount(const foundation::Decimal& amount);
    const QString& currencyCode() const { return currencyCode_; }
    void setCurrencyCode(const QString& currencyCode);
    const foundation::Locale& locale() const { return locale_; }
    void setLocale(const foundation::Locale& locale);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    foundation::Decimal amount_;
    QString currencyCode_;
    foundation::Locale locale_;
};

} // namespace qb::ui
