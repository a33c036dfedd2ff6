#pragma once

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Locale.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace qb::ui {

// The entry field for an amount of money in a currency, beside its label.
//
// Out of focus the field shows the amount in the locale's currency format
// (the empty text for no amount, with the placeholder amount, formatted, as
// its prompt); gaining focus it shows the amount as a plain number to edit.
// Leaving the field or pressing Return commits what was typed: empty text
// means no amount; text that reads as an amount in the locale
// (MoneyInput::parse) becomes the amount, rounded to the currency's digits
// (Money::rounded); anything else is dropped and the last amount shows
// again. Nothing is ever reported as an error. While the person types the
// amount does not change, and amounts set from outside do not replace the
// text being typed.
//
// `amountEdited` is the binding's write side: it is emitted when a commit
// changes the amount, never by setAmount(). An owner that reads amounts by
// rules of its own takes the typed text instead (setCommitsText()).
//
// GUI thread only.
class AmountField : public QWidget {
    Q_OBJECT

public:
    AmountField(const QString& label, const QString& currencyCode, const foundation::Decimal& placeholder,
                QWidget* parent = nullptr);

    const std::optional<foundation::Decimal>& amount() const { return amount_; }
    // The binding's read side: an amount changed elsewhere.
    void setAmount(const std::optional<foundation::Decimal>& amount);

    const QString& currencyCode() const { return currencyCode_; }
    void setCurrencyCode(const QString& currencyCode);
    const foundation::Decimal& placeholder() const { return placeholder_; }
    void setPlaceholder(const foundation::Decimal& placeholder);
    // The person's current locale unless set.
    const foundation::Locale& locale() const { return locale_; }
    void setLocale(const foundation::Locale& locale);

    // With `on`, a commit of text the person typed is not read here but
    // handed to textCommitted(): the owner reads and stores it (or refuses
    // it) and shows what is stored with setAmount(); the field then shows
    // its amount, so refused text goes. amountEdited() is not emitted.
    void setCommitsText(bool on) { commitsText_ = on; }

    QString label() const;
    // The text in the field, as the person sees it.
    QString text() const;
    // Whether the person is editing the field (it has focus).
    bool isEditing() const { return editing_; }
    QLineEdit* lineEdit() const { return edit_; }

    // The two texts of `amount`: in the currency format, and as the plain
    // number the person edits. Both are empty for no amount.
    QString displayForm(const std::optional<foundation::Decimal>& amount) const;
    QString editForm(const std::optional<foundation::Decimal>& amount) const;

Q_SIGNALS:
    void amountEdited(const std::optional<foundation::Decimal>& amount);
    void textCommitted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void commit();
    void showDisplayForm();
    void updatePrompt();

    QLabel* label_;
    QLineEdit* edit_;
    std::optional<foundation::Decimal> amount_;
    QString currencyCode_;
    foundation::Decimal placeholder_;
    foundation::Locale locale_;
    bool commitsText_ = false;
    bool editing_ = false;
    bool shown_ = false;
};

} // namespace qb::ui
