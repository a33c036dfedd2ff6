/*
 * Lays out a year's tax figures once, in the constructor, as a column of labels. When some line
 * has receipts, fillGrid creates the grid and addLineRow fills it row by row, both sharing a
 * running row number; otherwise a hint takes the grid's place and grid_ stays null. The warnings
 * and the footer follow in either case. The totals, counts and percentages come ready from the
 * report, and this code only formats and places them.
 */
#include "TaxSummaryTable.h"

#include "QBUI/Shared/AmountText.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Shared/TaxLineTitles.h"

#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/NumberText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

using Report = core::InsightsReport;

QLabel* caption(const QString& text, QWidget* parent, bool semibold = false)
{
    auto* label = ScreenStyle::plainLabel(text, parent);
    // Sized from the parent's font, then reduced to nine tenths, so captions keep in proportion to
    // the callout text of the rows.
    QFont font = ScreenStyle::font(ScreenStyle::TextStyle::callout, parent->font());
    font.setPointSizeF(font.pointSizeF() * 0.9);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    ScreenStyle::setSecondary(label);
    return label;
}

// Occupies a grid cell without showing anything; the fixed size of 1 by 1 keeps it from widening
// its column.
QWidget* spacer(QWidget* parent)
{
    auto* blank = new QWidget(parent);
    blank->setFixedSize(1, 1);
    return blank;
}

} // namespace

QString TaxSummaryTable::percentText(const foundation::Decimal& percent, const foundation::Locale& locale)
{
    // The report holds percentages as whole numbers and formatPercent takes a fraction, so 33.33
    // is passed as 0.3333 and comes out as "33.33%".
    return foundation::formatPercent((percent / foundation::Decimal(100)).toDouble(), 0, 2, false, locale);
}

TaxSummaryTable::TaxSummaryTable(const Report& report, const foundation::Locale& locale, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("taxSummaryTable"));
    const Report::TaxSummary& tax = report.taxSummary();
    const QString& code = report.currencyCode();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Both lists must be empty for the hint, so a year with personal lines alone still gets a
    // grid, without the Schedule C total.
    if (tax.business.isEmpty() && tax.personal.isEmpty()) {
        auto* empty = ScreenStyle::wrappingLabel(
            tr("No receipts in categories with a tax line. Set tax lines in Settings > Categories."), this);
        ScreenStyle::setSecondary(empty);
        column->addWidget(empty);
    } else {
        fillGrid(tax, code, locale);
        // Columns 0 to 4 hold the table. The empty column 5 takes up the spare width, so the
        // others stay together at the left instead of spreading out.
        grid_->setColumnStretch(5, 1);
        // fillGrid makes the grid without a parent; adding it here hands its ownership to the
        // widget's layout. The labels in it are already children of this widget.
        column->addLayout(grid_);
        if (!tax.personal.isEmpty()) {
            auto* note =
                caption(tr("Medical spending is shown, not a deduction: medical costs count only above "
                           "7.5% of your adjusted gross income if you itemize (Schedule A), and costs "
                           "paid from an HSA are not deductible."),
                        this);
            note->setWordWrap(true);
            note->setObjectName(QStringLiteral("medicalNote"));
            column->addWidget(note);
        }
    }

    // Stands outside the branch above because receipts can be left out even when no line has any;
    // the warnings then explain why the table is empty.
    addWarnings(*column, tax, code, locale);
    auto* footer = caption(tr("Business receipts count toward Schedule C lines, personal receipts toward "
                              "personal lines. Each line is rounded once to the cent. A summary for your "
                              "records, not tax advice."),
                           this);
    footer->setWordWrap(true);
    column->addWidget(footer);
}

AmountText* TaxSummaryTable::amountText(const foundation::Decimal& value, const QString& code,
                                        const foundation::Locale& locale, std::optional<QFont::Weight> weight)
{
    // The text is a child of this widget, which deletes it, so callers only have to place it.
    auto* text = new AmountText(value, code, this);
    text->setLocale(locale);
    ScreenStyle::setTextStyle(text, ScreenStyle::TextStyle::callout, weight);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return text;
}

void TaxSummaryTable::fillGrid(const Report::TaxSummary& tax, const QString& code,
                               const foundation::Locale& locale)
{
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(16);
    grid_->setVerticalSpacing(6);
    const QStringList headers{tr("Line"), tr("Receipts"), tr("Spent"), tr("Deductible %"), tr("Deductible")};
    for (int c = 0; c < headers.size(); ++c)
        grid_->addWidget(caption(headers[c], this, true), 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    // Row 0 is the header. With two business lines and one personal line, the lines take rows 1
    // and 2, the total row 3, the "Personal" heading row 4 and its line row 5.
    int row = 1;
    for (const auto& line : tax.business)
        addLineRow(row, line, code, locale);
    if (!tax.business.isEmpty()) {
        auto* total = ScreenStyle::plainLabel(tr("Schedule C total"), this);
        ScreenStyle::setTextStyle(total, ScreenStyle::TextStyle::callout, QFont::DemiBold);
        grid_->addWidget(total, row, 0, Qt::AlignLeft);
        for (int c = 1; c <= 3; ++c)
            grid_->addWidget(spacer(this), row, c);
        // Taken from the report instead of being added up from the rows, so any rule about
        // rounding stays in one place.
        auto* sum = amountText(tax.scheduleCTotal(), code, locale, QFont::DemiBold);
        sum->setObjectName(QStringLiteral("scheduleCTotal"));
        grid_->addWidget(sum, row, 4, Qt::AlignRight);
        ++row;
    }
    if (!tax.personal.isEmpty()) {
        auto* personal = caption(tr("Personal"), this, true);
        personal->setContentsMargins(0, 8, 0, 0);
        grid_->addWidget(personal, row++, 0, Qt::AlignLeft);
        for (const auto& line : tax.personal)
            addLineRow(row, line, code, locale);
    }
}

void TaxSummaryTable::addLineRow(int& row, const Report::TaxLineTotal& line, const QString& code,
                                 const foundation::Locale& locale)
{
    auto* title = ScreenStyle::plainLabel(titleText(line.line), this);
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::callout);
    grid_->addWidget(title, row, 0, Qt::AlignLeft);
    auto* count = ScreenStyle::plainLabel(foundation::formatInteger(line.count, locale), this);
    ScreenStyle::setTextStyle(count, ScreenStyle::TextStyle::callout);
    // Builds on the font that setTextStyle has just set, so it has to come after that call; digits
    // of one width keep the counts aligned down the column.
    count->setFont(ScreenStyle::tabularDigits(count->font()));
    grid_->addWidget(count, row, 1, Qt::AlignRight);
    grid_->addWidget(amountText(line.spent, code, locale), row, 2, Qt::AlignRight);
    // A personal line stops after the amount spent: its last two cells stay empty, since no
    // deduction is shown for it.
    if (!core::isPersonal(line.line)) {
        QLabel* percent = nullptr;
        // An empty percentage means that no single figure stands for the line, so "mixed" is shown
        // and the optional is read only in this branch.
        if (line.deductiblePercent) {
            percent = ScreenStyle::plainLabel(percentText(*line.deductiblePercent, locale), this);
            ScreenStyle::setTextStyle(percent, ScreenStyle::TextStyle::callout);
            percent->setFont(ScreenStyle::tabularDigits(percent->font()));
        } else {
            percent = ScreenStyle::plainLabel(tr("mixed"), this);
            ScreenStyle::setTextStyle(percent, ScreenStyle::TextStyle::callout);
            ScreenStyle::setSecondary(percent);
        }
        grid_->addWidget(percent, row, 3, Qt::AlignRight);
        grid_->addWidget(amountText(line.deductible, code, locale, QFont::Medium), row, 4, Qt::AlignRight);
    }
    ++row;
}

void TaxSummaryTable::addWarnings(QVBoxLayout& column, const Report::TaxSummary& tax, const QString& code,
                                  const foundation::Locale& locale)
{
    const auto money = [&](const foundation::Decimal& value) {
        return core::MoneyInput::format(value, code, locale);
    };
    // tr puts the count in place of %n and picks the plural form, which needs an int, and leaves
    // %1 for arg to fill with the formatted total. The order of the entries is the order on screen
    // and in warnings().
    const std::pair<Report::Excluded, QString> warnings[] = {
        {tax.businessWithoutLine,
         tr("%n business receipts (%1) are in categories without a tax line and are not included. Set tax "
            "lines in Settings > Categories.",
            nullptr, static_cast<int>(tax.businessWithoutLine.count))
             .arg(money(tax.businessWithoutLine.total))},
        {tax.personalInBusinessLine,
         tr("%n personal receipts (%1) are in categories with a Schedule C line and are not included. If "
            "they were business expenses, turn on Business expense for them.",
            nullptr, static_cast<int>(tax.personalInBusinessLine.count))
             .arg(money(tax.personalInBusinessLine.total))},
        {tax.businessInPersonalLine,
         tr("%n business receipts (%1) are in a personal category such as medical and are not included. "
            "Check their category or turn off Business expense.",
            nullptr, static_cast<int>(tax.businessInPersonalLine.count))
             .arg(money(tax.businessInPersonalLine.total))}};
    for (const auto& [excluded, text] : warnings) {
        // All three texts are built beforehand, but a group without receipts adds neither a row
        // nor an entry in warnings_.
        if (excluded.count < 1)
            continue;
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* icon = ScreenStyle::symbolLabel(u"exclamationmark.triangle", 16, ScreenStyle::orange(), this);
        // Aligned to the top so that the icon stays beside the first line when the text wraps; the
        // label's stretch of 1 gives it the remaining width.
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* label = ScreenStyle::wrappingLabel(text, this);
        ScreenStyle::setTextStyle(label, ScreenStyle::TextStyle::callout);
        row->addWidget(label, 1);
        warnings_.append(label);
        column.addLayout(row);
    }
}

} // namespace qb::ui
