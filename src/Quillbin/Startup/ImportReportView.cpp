/*
 * Presents the result of a finished import: a headline, a table comparing each book with the old
 * library, a summary and the buttons to go on. The constructor takes over the report and then
 * builds these parts from top to bottom, each helper reading the stored report. Both ways on call
 * the same function, whose bool says whether the images without a receipt should be imported too.
 * The view itself imports nothing and changes no data.
 */
#include "ImportReportView.h"

#include "QBCore/Model/Money.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "Platform/Foundation/Locale.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>

namespace qb::app {

using namespace ui::ScreenStyle;

namespace {

// The order is the order on screen, and the header labels in makeBooksTable() must follow it. The
// last entry is not a column but their number, 4.
enum Column { bookColumn, receiptsColumn, totalColumn, markColumn, columnCount };

QTableWidgetItem* textItem(const QString& text, const QFont& font, Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(text);
    // Enabled only: the cell is drawn normally but can be neither selected nor edited.
    item->setFlags(Qt::ItemIsEnabled);
    item->setFont(font);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

ImportReportView::ImportReportView(legacyimport::ImportReport report, std::function<void(bool)> onContinue,
                                   QWidget* parent)
    : QWidget(parent)
    , report_(std::move(report))
    , onContinue_(std::move(onContinue))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    // Keeps the lines and the table readable in a wide window; the row around it takes up the
    // remaining space.
    content->setMaximumWidth(720);
    outer->addLayout(centredRow(content));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);

    column->addLayout(makeTitle(*content));
    // The stretch factor gives spare height to the table, so the summary and buttons keep their
    // natural size.
    column->addWidget(makeBooksTable(*content), 1);
    const qint64 orphanCount = report_.orphanImages.size();
    column->addLayout(makeSummary(*content));
    column->addLayout(makeButtons(*content, orphanCount));
}

QHBoxLayout* ImportReportView::makeTitle(QWidget& content)
{
    // Title.
    const bool matches = report_.allBooksMatch();
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    title_ = plainLabel(matches ? tr("Import complete: everything matches")
                                : tr("Import finished with differences"),
                        &content);
    setTextStyle(title_, TextStyle::title2, QFont::DemiBold);
    setTextColor(title_, matches ? green() : orange());
    // Measured after the text style is applied, so that the symbol is as tall as the title's final
    // font.
    const int symbolExtent = QFontMetrics(title_->font()).height();
    titleRow->addWidget(symbolLabel(matches ? u"checkmark.seal.fill" : u"exclamationmark.triangle.fill",
                                    symbolExtent, {}, &content));
    titleRow->addWidget(title_, 1);
    return titleRow;
}

QTableWidget* ImportReportView::makeBooksTable(QWidget& content)
{
    // Books.
    books_ = new QTableWidget(int(report_.books.size()), columnCount, &content);
    // This call also creates the header items, which the alignment calls below use without a null
    // check. The mark column has no title.
    books_->setHorizontalHeaderLabels({tr("Book"), tr("Receipts"), tr("Total"), QString()});
    // Counts and amounts line up on their last digit, their titles with them.
    books_->horizontalHeaderItem(receiptsColumn)->setTextAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    books_->horizontalHeaderItem(totalColumn)->setTextAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    books_->verticalHeader()->hide();
    books_->setSelectionMode(QAbstractItemView::NoSelection);
    books_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    books_->setFocusPolicy(Qt::NoFocus);
    books_->setShowGrid(false);
    books_->setAlternatingRowColors(true);
    books_->setWordWrap(false);
    // Shortening in the middle keeps both the start and the end of a long book name visible.
    books_->setTextElideMode(Qt::ElideMiddle);
    books_->setMinimumHeight(140);
    QHeaderView* header = books_->horizontalHeader();
    // The name takes all the width the others leave, while counts and amounts are as wide as their
    // contents.
    header->setSectionResizeMode(bookColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(receiptsColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(totalColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(markColumn, QHeaderView::Fixed);
    // Equal to the width of the mark column, so the minimum does not ask for more than that column
    // has.
    header->setMinimumSectionSize(24);
    books_->setColumnWidth(markColumn, 24);
    // Applies to the headers without an alignment of their own; the two number columns keep the
    // one set above.
    header->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);

    fillBooks();
    return books_;
}

// Writes one row per book, in the report's order. The table already has exactly that many rows, so
// this must run after makeBooksTable() has created it.
void ImportReportView::fillBooks()
{
    const QLocale locale = ui::ScreenStyle::locale();
    const auto number = [&locale](qint64 value) { return locale.toString(value); };
    // Equal digit widths, together with trailing alignment, put units under units from row to row.
    const QFont digits = tabularDigits(books_->font());
    const foundation::Locale moneyLocale = foundation::Locale::current();
    // Rounded first, half away from zero as every amount is; the formatter's
    // own rounding then has nothing left to do.
    const auto money = [&](const foundation::Decimal& amount) {
        return core::MoneyInput::format(core::Money::rounded(amount, report_.currencyCode),
                                        report_.currencyCode, moneyLocale);
    };
    for (int row = 0; row < report_.books.size(); ++row) {
        const legacyimport::ImportReport::BookRow& book = report_.books.at(row);
        books_->setItem(row, bookColumn, textItem(book.name, books_->font(), Qt::AlignLeading));
        // Imported count first, then the old library's: 118 of 120 receipts brought over reads
        // “118 of 120”.
        books_->setItem(row, receiptsColumn,
                        textItem(tr("%1 of %2").arg(number(book.importedCount), number(book.legacyCount)),
                                 digits, Qt::AlignTrailing));
        // Only the imported total is shown, so a difference in amounts is visible through the mark
        // alone.
        books_->setItem(row, totalColumn, textItem(money(book.importedTotal), digits, Qt::AlignTrailing));
        const bool bookMatches = book.matches();
        auto* mark = new QTableWidgetItem(
            ui::Symbols::icon(bookMatches ? u"checkmark.circle.fill" : u"xmark.octagon.fill"), QString());
        mark->setFlags(Qt::ItemIsEnabled);
        const QString markText = bookMatches ? tr("Matches") : tr("Does not match");
        // The mark is only an icon, so its meaning is also given as text to screen readers and as
        // a tooltip.
        mark->setData(Qt::AccessibleTextRole, markText);
        mark->setToolTip(markText);
        books_->setItem(row, markColumn, mark);
    }
}

// Adds one line for each fact worth telling. The count of receipts and attachments appears even
// when it is zero; the other lines are left out when they have nothing to report.
QVBoxLayout* ImportReportView::makeSummary(QWidget& content)
{
    const QLocale locale = ui::ScreenStyle::locale();
    const auto number = [&locale](qint64 value) { return locale.toString(value); };
    // Summary.
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    // Creates the label, places it and records it in summary_, so that list has the labels in
    // display order. The label is returned for a caller that wants to restyle it.
    const auto addLine = [&](const QString& text) {
        QLabel* line = wrappingLabel(text, &content);
        setTextStyle(line, TextStyle::callout);
        lines->addWidget(line);
        summary_.append(line);
        return line;
    };
    // Two counts, each with its own plural form.
    addLine(tr("%1 and %2 imported.")
                .arg(tr("%1 receipts", nullptr, static_cast<int>(report_.receiptsImported))
                         .arg(number(report_.receiptsImported)),
                     tr("%1 attachments", nullptr, static_cast<int>(report_.attachmentsImported))
                         .arg(number(report_.attachmentsImported))));
    if (report_.templatesConverted >= 1)
        addLine(
            tr("%1 templates became pinned merchants.", nullptr, static_cast<int>(report_.templatesConverted))
                .arg(number(report_.templatesConverted)));
    if (report_.unassignedReceipts >= 1)
        addLine(tr("%1 receipts had no book and are in “Unassigned”.", nullptr,
                   static_cast<int>(report_.unassignedReceipts))
                    .arg(number(report_.unassignedReceipts)));
    // The names are joined by the locale's own rules for lists, not with a fixed comma.
    if (!report_.renamedBooks.isEmpty())
        addLine(tr("Renamed to keep book names unique: %1")
                    .arg(locale.createSeparatedList(report_.renamedBooks)));
    // Missing files are a loss the user should notice, so this is the one summary line set in the
    // warning colour.
    if (!report_.missingAttachments.isEmpty()) {
        QLabel* line = addLine(tr("%1 attachments could not be found in the old library.", nullptr,
                                  static_cast<int>(report_.missingAttachments.size()))
                                   .arg(number(report_.missingAttachments.size())));
        setTextColor(line, orange());
    }
    const qint64 orphanCount = report_.orphanImages.size();
    // The same condition as for the import button in makeButtons(), so the offer made in this
    // sentence has a button to match.
    if (orphanCount > 0)
        addLine(tr("%1 images in the old library were not attached to any receipt. They are still in the old "
                   "library; you can also import them as new receipts to review.",
                   nullptr, static_cast<int>(orphanCount))
                    .arg(number(orphanCount)));
    return lines;
}

QHBoxLayout* ImportReportView::makeButtons(QWidget& content, qint64 orphanCount)
{
    const QLocale locale = ui::ScreenStyle::locale();
    const auto number = [&locale](qint64 value) { return locale.toString(value); };
    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    // With no such images the button is never created and importImages_ is not set here, so code
    // using that pointer must allow for its absence.
    if (orphanCount > 0) {
        importImages_ =
            new QPushButton(tr("Import %1 Images to Needs Review", nullptr, static_cast<int>(orphanCount))
                                .arg(number(orphanCount)),
                            &content);
        setLargeControlSize(importImages_);
        // True asks for the images to be imported as well. An empty function makes the click do
        // nothing.
        connect(importImages_, &QPushButton::clicked, this, [this] {
            if (onContinue_)
                onContinue_(true);
        });
        buttons->addWidget(importImages_, 0, Qt::AlignVCenter);
    }
    continue_ = new QPushButton(tr("Continue"), &content);
    setLargeControlSize(continue_);
    // The default button is the one that leaves the extra images alone, so pressing Return does
    // not import them by accident.
    makeDefault(continue_);
    // False goes on without the unattached images, which stay in the old library.
    connect(continue_, &QPushButton::clicked, this, [this] {
        if (onContinue_)
            onContinue_(false);
    });
    buttons->addWidget(continue_, 0, Qt::AlignVCenter);
    return buttons;
}

} // namespace qb::app
