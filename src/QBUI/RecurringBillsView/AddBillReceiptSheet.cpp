/*
 * Builds a window-modal sheet that gives one period of a recurring bill its receipt, either from a
 * file or from typed fields. Dropped and chosen files go to the capture coordinator together with
 * the merchant and period key, and the sheet closes once something was taken. Typed values go
 * through total() and totalCurrency(), which must agree on whether the field is blank, and then to
 * the receipt actions. The drop zone is a plain frame whose drags and painting are handled in this
 * dialog's event filter.
 */
#include "AddBillReceiptSheet.h"

#include "BillRow.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ProviderLoader.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/Shared/ChosenFiles.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/StateTitles.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

const QString dot = QStringLiteral(" \u00B7 ");

// Strips tabs and Unicode space separators, no-break spaces among them, from both ends, but leaves
// line breaks. With "\t 12 " `from` stops at 2 and `to` at 4, which gives "12". For all-blank text
// `from` runs to the end, the second loop has nothing to do and the result is empty.
QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

} // namespace

// Scans every receipt of the merchant once, passing over deleted ones, so the list needs no order.
// With receipts of 3 May, a deleted one of 9 May and another of 3 May, the first one's method is
// returned. Without any live receipt the result is `unknown`.
core::PaymentMethod AddBillReceiptSheet::latestPaymentMethod(const core::Merchant& merchant)
{
    std::shared_ptr<core::Receipt> latest;
    for (const auto& receipt : merchant.receipts()) {
        if (receipt->deletedAt())
            continue;
        // The first of equally late receipts wins.
        if (!latest || receipt->effectiveDate() > latest->effectiveDate())
            latest = receipt;
    }
    return latest ? latest->paymentMethod() : core::PaymentMethod::unknown;
}

// Joins the parts that exist, so a merchant without a default book or category leaves no stray
// separator behind. The line's merchant must not be null, here and in the rest of the sheet.
QString AddBillReceiptSheet::subtitle(const core::RecurringBills::Line& line,
                                      const foundation::Locale& locale)
{
    QStringList parts{tr("%1 bill").arg(BillRow::monthTitle(line.period.start, locale))};
    if (const auto book = line.merchant->defaultBook())
        parts.append(book->name());
    if (const auto category = line.merchant->defaultCategory())
        parts.append(category->name());
    return parts.join(dot);
}

AddBillReceiptSheet::AddBillReceiptSheet(const core::RecurringBills::Line& line, ReceiptActions& actions,
                                         CaptureCoordinator* capture, const QString& currency,
                                         const foundation::Locale& locale, QWidget* parent)
    : QDialog(parent)
    , line_(line)
    , actions_(actions)
    , capture_(capture)
    , currency_(currency)
    , locale_(locale)
{
    setObjectName(QStringLiteral("addBillReceiptSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Add Receipt for %1").arg(line_.merchant->name()));
    setFixedWidth(460);
    auto settings =
        core::LibrarySettings::current(actions_.model().mainContext(), core::RegionProfile::unitedStates);
    // Failed or missing settings fall back to US dollars, so typed totals always have a currency
    // to be rounded to and stored in.
    libraryCurrency_ = settings.ok() && *settings ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
    // Worked out once, before makeForm() shows its day. addTyped() later takes the time of day
    // from the same value.
    proposedDate_ = ReceiptActions::billDateInPeriod(foundation::Date::now(), line_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* title = ScreenStyle::plainLabel(tr("Add Receipt for %1").arg(line_.merchant->name()), this);
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::title3, QFont::DemiBold);
    header->addWidget(title);
    auto* sub = ScreenStyle::plainLabel(subtitle(line_, locale_), this);
    sub->setObjectName(QStringLiteral("sheetSubtitle"));
    ScreenStyle::setTextStyle(sub, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(sub);
    header->addWidget(sub);
    column->addLayout(header);

    makeDropZone();
    column->addWidget(dropZone_);

    auto* typeIn = ScreenStyle::plainLabel(tr("Or type it in"), this);
    ScreenStyle::setTextStyle(typeIn, ScreenStyle::TextStyle::headline);
    column->addWidget(typeIn);
    QFormLayout* form = makeForm();
    column->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    add_ = new QPushButton(tr("Add Receipt"), this);
    add_->setObjectName(QStringLiteral("addReceipt"));
    ScreenStyle::makeDefault(add_);
    connect(add_, &QPushButton::clicked, this, &AddBillReceiptSheet::addTyped);
    buttons->addWidget(cancel);
    buttons->addWidget(add_);
    column->addLayout(buttons);
    // The untouched field sends no textChanged, so the button's first state has to be set here. It
    // must come after both `total_` and `add_` exist, as refreshAddButton() uses them unchecked.
    refreshAddButton();
}

void AddBillReceiptSheet::makeDropZone()
{
    dropZone_ = new QFrame(this);
    dropZone_->setObjectName(QStringLiteral("billDropZone"));
    dropZone_->setAcceptDrops(true);
    // The frame is a plain QFrame without handlers of its own: eventFilter() answers its drags and
    // draws its dashed border.
    dropZone_->installEventFilter(this);
    auto* zone = new QVBoxLayout(dropZone_);
    zone->setContentsMargins(12, 18, 12, 18);
    zone->setSpacing(8);
    zone->addWidget(
        ScreenStyle::symbolLabel(u"doc.badge.plus", 32, ScreenStyle::secondaryColor(this), dropZone_), 0,
        Qt::AlignHCenter);
    zone->addWidget(ScreenStyle::plainLabel(tr("Drop the bill’s PDF or photo here"), dropZone_), 0,
                    Qt::AlignHCenter);
    auto* choose = new QPushButton(tr("Choose File…"), dropZone_);
    connect(choose, &QPushButton::clicked, this, &AddBillReceiptSheet::chooseFiles);
    zone->addWidget(choose, 0, Qt::AlignHCenter);
    auto* read = ScreenStyle::wrappingLabel(
        tr("It is read and filled in for you, then waits in Needs Review."), dropZone_);
    read->setAlignment(Qt::AlignHCenter);
    ScreenStyle::setSecondary(read);
    zone->addWidget(read);
}

QFormLayout* AddBillReceiptSheet::makeForm()
{
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignRight);
    date_ = new QDateEdit(this);
    date_->setCalendarPopup(true);
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    // The day is read in the Gregorian calendar's time zone, the same one addTyped() uses to turn
    // it back into a moment. If the two differed, a date left untouched could be stored as the day
    // before or after.
    date_->setDate(proposedDate_.toDateTime().toTimeZone(calendar.timeZone()).date());
    form->addRow(tr("Date"), date_);
    total_ = new QLineEdit(this);
    total_->setFixedWidth(140);
    total_->setFont(ScreenStyle::tabularDigits(total_->font()));
    // Only a placeholder, so the field stays empty and total() falls back to the expected amount
    // itself, not to a parsed copy of the formatted text.
    if (line_.expectedAmount)
        total_->setPlaceholderText(
            core::MoneyInput::format(line_.expectedAmount->amount, expectedCurrency(), locale_));
    connect(total_, &QLineEdit::textChanged, this, &AddBillReceiptSheet::refreshAddButton);
    form->addRow(tr("Total"), total_);
    paidWith_ = new QComboBox(this);
    for (const core::PaymentMethod method : foundation::allCases<core::PaymentMethod>())
        paidWith_->addItem(StateTitles::paymentMethod(method), static_cast<int>(method));
    // The items carry the method's integer value as data, so the preselection and addTyped()
    // depend on neither the item order nor the translated titles.
    paidWith_->setCurrentIndex(paidWith_->findData(static_cast<int>(latestPaymentMethod(*line_.merchant))));
    form->addRow(tr("Paid with"), paidWith_);
    notes_ = new QLineEdit(this);
    form->addRow(tr("Notes"), notes_);
    return form;
}

// A blank field means the expected amount, taken as it is, or nothing when the bill has none.
// Typed text is parsed by the locale and rounded for the library's currency; text that does not
// parse gives nothing. The sign is not checked here: refreshAddButton() and addTyped() both demand
// more than zero.
std::optional<foundation::Decimal> AddBillReceiptSheet::total() const
{
    const QString text = trimmedSpacesAndTabs(total_->text());
    if (text.isEmpty()) {
        if (!line_.expectedAmount)
            return std::nullopt;
        return line_.expectedAmount->amount;
    }
    const auto amount = core::MoneyInput::parse(text, locale_);
    if (!amount)
        return std::nullopt;
    return core::Money::rounded(*amount, libraryCurrency_);
}

// An expected amount without a currency code counts as being in the currency the sheet was opened
// with.
QString AddBillReceiptSheet::expectedCurrency() const
{
    if (line_.expectedAmount && !line_.expectedAmount->currencyCode.isEmpty())
        return line_.expectedAmount->currencyCode;
    return currency_;
}

// For a bill expected at 12 EUR in a USD library, a blank field stores 12 EUR, while typing 15
// stores 15 USD. The blank test must stay the same as in total(), or an amount would be paired
// with the wrong currency.
QString AddBillReceiptSheet::totalCurrency() const
{
    // What the empty field shows is what is stored.
    return trimmedSpacesAndTabs(total_->text()).isEmpty() ? expectedCurrency() : libraryCurrency_;
}

// Runs on every edit of the total. The button is enabled from the start when the bill has a
// positive expected amount, and goes off for unreadable text, zero or a negative total.
void AddBillReceiptSheet::refreshAddButton()
{
    const auto amount = total();
    add_->setEnabled(amount && *amount > foundation::Decimal(0));
}

void AddBillReceiptSheet::addTyped()
{
    const auto amount = total();
    if (!amount || !(*amount > foundation::Decimal(0)))
        return;
    // The date picked, at the time of day the proposed date had.
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    // A proposed date of 5 March 14:30 with 7 March picked becomes 7 March 14:30.
    const QDateTime proposed = proposedDate_.toDateTime().toTimeZone(calendar.timeZone());
    const foundation::Date date =
        foundation::Date::fromDateTime(QDateTime(date_->date(), proposed.time(), calendar.timeZone()));
    const auto method = static_cast<core::PaymentMethod>(paidWith_->currentData().toInt());
    actions_.addBillReceipt(line_, date, *amount, method, notes_->text(), totalCurrency());
    accept();
}

// Returns false without a coordinator or when the drop is refused; the sheet then stays open and
// eventFilter() ignores the event.
bool AddBillReceiptSheet::takeDrop(const QMimeData& data)
{
    if (!capture_ || !ReceiptDrop::acceptDrop(data, capture_, {},
                                              CaptureCoordinator::Bill{line_.merchant, line_.period.key}))
        return false;
    accept();
    return true;
}

void AddBillReceiptSheet::chooseFiles()
{
    // Opened without an event loop of its own: the screen under the sheet
    // may go while it is shown, and the dialog goes with it.
    auto* dialog = new QFileDialog(this, tr("Add"));
    dialog->setObjectName(QStringLiteral("billFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(tr("PDF documents and images (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic)"));
    dialog->setLabelText(QFileDialog::Accept, tr("Add"));
    startChooser(*dialog, ChoiceKind::receiptFiles);
    QPointer<QFileDialog> chooser(dialog);
    // Connected before open(), which returns at once; the choice arrives through this signal. The
    // dialog deletes itself on closing, hence the weak pointer.
    connect(dialog, &QFileDialog::accepted, this, [this, chooser] {
        if (chooser)
            takeChosen(chosenFiles(*chooser));
    });
    dialog->open();
}

void AddBillReceiptSheet::takeChosen(const QStringList& paths)
{
    if (paths.isEmpty() || !capture_)
        return;
    // The callback holds the sheet weakly, so an import that reports back after the sheet is gone
    // does nothing. When nothing was taken the sheet stays open for another file or a typed total.
    QPointer<AddBillReceiptSheet> sheet(this);
    capture_->importFiles(paths, {}, false, CaptureCoordinator::Bill{line_.merchant, line_.period.key},
                          [sheet](const CaptureCoordinator::IntakeResult& result) {
                              if (sheet && result.tookAnything())
                                  sheet->accept();
                          });
}

bool AddBillReceiptSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog's own filter still gets events of other objects, and those of the zone that are
    // not handled below.
    if (watched != dropZone_)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        const QStringList& types = ReceiptDrop::dropTypes();
        // One matching format is enough to accept the drag. Without a coordinator every drag is
        // refused, as there is nothing to hand the files to.
        if (capture_ && std::any_of(types.begin(), types.end(),
                                    [&](const QString& type) { return drag->mimeData()->hasFormat(type); })) {
            targeted_ = true;
            dropZone_->update();
            drag->acceptProposedAction();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        targeted_ = false;
        dropZone_->update();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        targeted_ = false;
        if (takeDrop(*drop->mimeData()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    case QEvent::Paint: {
        QPainter painter(dropZone_);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = targeted_ ? ScreenStyle::accentColor(this) : ScreenStyle::secondaryColor(this);
        if (!targeted_)
            color.setAlphaF(color.alphaF() * 0.4);
        QPen pen(color, targeted_ ? 2 : 1);
        // Dash lengths count in pen widths, so dividing keeps them at 5 and 4 pixels for both
        // pens: at width 2 the pattern is 2.5 and 2.
        pen.setDashPattern({5.0 / pen.widthF(), 4.0 / pen.widthF()});
        painter.setPen(pen);
        QPainterPath path;
        // The inset of 1 leaves room for the outer half of the 2 pixel pen, which would otherwise
        // be clipped at the frame's edge.
        path.addRoundedRect(QRectF(dropZone_->rect()).adjusted(1, 1, -1, -1), 10, 10);
        painter.drawPath(path);
        // Replaces the frame's own painting; the labels and the button inside are child widgets
        // and still paint themselves.
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

} // namespace qb::ui
