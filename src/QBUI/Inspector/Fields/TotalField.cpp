/*
 * Edits a receipt's total and its currency side by side. The amount is handed over as text and
 * read in the locale kept here, while the currency comes from a menu built each time it opens.
 * That menu lists the receipt's own code, the base currency and a fixed set of common ones, named
 * with ICU's data. show() updates the amount and the button's code but leaves the menu alone.
 */
#include "TotalField.h"

#include "QBUI/Shared/AmountField.h"

#include "QBCore/Model/Receipt.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <unicode/ucurr.h>

namespace qb::ui {

namespace {

// The name ICU's data give the currency in the locale; empty when it has
// none and would only repeat the code.
QString currencyName(const QString& code, const foundation::Locale& locale)
{
    // ICU reads the code up to its terminating null, which this string provides. It must also
    // outlive the call, since ICU may return a pointer to the code itself when it has no name.
    const std::u16string currency = code.toStdU16String();
    // ISO 4217 codes have three letters; anything else is left without a name and not passed to
    // ICU.
    if (currency.size() != 3)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar* name = ucurr_getName(currency.c_str(), locale.identifier().toUtf8().constData(),
                                      UCURR_LONG_NAME, &isChoiceFormat, &length, &status);
    // U_FAILURE ignores warnings, so the one for missing currency data is tested by itself. A name
    // taken from a parent locale still counts.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || !name)
        return {};
    // Copies the text, as the buffer does not belong to this function.
    const QString text = QString::fromUtf16(name, length);
    return text == code ? QString() : text;
}

} // namespace

TotalField::TotalField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , amount_(new AmountField(QString(), QStringLiteral("USD"), foundation::Decimal(0), this))
    , currency_(new QToolButton(this))
    , menu_(new QMenu(currency_))
    , locale_(foundation::Locale::current())
{
    amount_->lineEdit()->setAccessibleName(tr("Total"));
    currency_->setAutoRaise(true);
    currency_->setPopupMode(QToolButton::InstantPopup);
    currency_->setMenu(menu_);
    currency_->setToolTip(tr("Currency"));
    currency_->setAccessibleName(tr("Currency"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(amount_, 1);
    row->addWidget(currency_, 0, Qt::AlignVCenter);
    rows()->addLayout(row);
    // Built as it opens: a choice must not delete the entry that runs it.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        if (receipt())
            rebuildMenu(receipt()->currencyCode());
    });

    amount_->setCommitsText(true);
    connect(amount_, &AmountField::textCommitted, this, [this](const QString& text) {
        if (receipt())
            finished(edits().commitText(EditedField::total, *receipt(), text, locale_));
    });
}

void TotalField::setBaseCurrency(const QString& code)
{
    // The menu picks up the new base currency the next time it opens.
    baseCurrency_ = code;
    refresh();
}

void TotalField::setLocale(const foundation::Locale& locale)
{
    locale_ = locale;
    amount_->setLocale(locale);
    refresh();
}

QStringList TotalField::currencyChoices(const QString& receiptCode, const QString& baseCode)
{
    QStringList choices;
    // The order sets the menu's order and repeats are dropped: receipt EUR and base USD give EUR,
    // USD, GBP, CAD, AUD, JPY, CHF, MXN. A receipt in a currency outside the fixed set still finds
    // its own code first.
    for (const QString& code : {receiptCode, baseCode, QStringLiteral("USD"), QStringLiteral("EUR"),
                                QStringLiteral("GBP"), QStringLiteral("CAD"), QStringLiteral("AUD"),
                                QStringLiteral("JPY"), QStringLiteral("CHF"), QStringLiteral("MXN")}) {
        if (!choices.contains(code))
            choices.append(code);
    }
    return choices;
}

QString TotalField::currencyEntry(const QString& code, const foundation::Locale& locale)
{
    return code + QStringLiteral("  ") + currencyName(code, locale);
}

void TotalField::chooseCurrency(const QString& code)
{
    if (!receipt())
        return;
    edits().setCurrency(*receipt(), code);
    committed();
}

void TotalField::show(const core::Receipt& receipt)
{
    const QString code = receipt.currencyCode();
    amount_->setCurrencyCode(code);
    amount_->setAmount(receipt.total());
    // The code is shown as it stands, never as a mnemonic.
    currency_->setText(QString(code).replace(u'&', QStringLiteral("&&")));
}

void TotalField::rebuildMenu(const QString& current)
{
    // Deletes the entries of the last opening, which the menu owns.
    menu_->clear();
    menu_->setTitle(tr("Currency"));
    // The group is exclusive by default, so one entry at a time carries the check mark.
    auto* group = new QActionGroup(menu_);
    for (const QString& code : currencyChoices(current, baseCurrency_)) {
        QAction* action = menu_->addAction(currencyEntry(code, locale_).replace(u'&', QStringLiteral("&&")));
        action->setCheckable(true);
        action->setChecked(code == current);
        group->addAction(action);
        // The code is captured by value because the handler runs long after the loop has ended.
        connect(action, &QAction::triggered, this, [this, code] { chooseCurrency(code); });
    }
}

} // namespace qb::ui
