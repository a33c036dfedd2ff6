/*
 * Lets a person check how a CSV file is read and then import it. The constructor builds the
 * controls around plan_; a new date order, amount style or column choice alters plan_, while a new
 * encoding reads the file again in the background and replaces it. validateIfChanged then has
 * makeRows work on a copy of the plan in the background, and takeRows keeps the result in rows_,
 * from which refresh draws the preview, problems and counts. startImport hands rows_ to the model
 * and importEnded reports the outcome. Counters drop background results that a newer request has
 * overtaken.
 */
#include "CSVImportSheet.h"
#include "CSVColumnStrip.h"

#include "QBUI/Shared/SheetSupport.h"

#include "QBUI/Shared/AmountText.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/DayText.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace qb::ui {

namespace {

using exporting::CSVColumn;
using exporting::CSVImportPlan;
using Encoding = exporting::CSVReader::Encoding;
using DateOrder = CSVImportPlan::DateOrder;
using Format = CSVImportPlan::Format;
using Problem = CSVImportPlan::Problem;

QString encodingTitle(Encoding encoding)
{
    switch (encoding) {
    case Encoding::utf8:
        return QStringLiteral("UTF-8");
    case Encoding::utf16:
        return QStringLiteral("UTF-16");
    case Encoding::windowsLatin:
        return CSVImportSheet::tr("Windows Latin (1252)");
    case Encoding::windowsGreek:
        return CSVImportSheet::tr("Windows Greek (1253)");
    case Encoding::macRoman:
        return CSVImportSheet::tr("Mac Roman");
    }
    return {};
}

// The titles write one day, 12 March 2025, in three orders. Since 12 could also be a month, the
// two with slashes say in words which part comes first.
QString dateOrderTitle(DateOrder order)
{
    switch (order) {
    case DateOrder::yearMonthDay:
        return QStringLiteral("2025-03-12");
    case DateOrder::monthDayYear:
        return CSVImportSheet::tr("03/12/2025 (month first)");
    case DateOrder::dayMonthYear:
        return CSVImportSheet::tr("12/03/2025 (day first)");
    }
    return {};
}

// Characters of a cell shown in the preview and the problem list: one line
// each, whatever the file holds.
constexpr qsizetype kShownCellCharacters = 120;
constexpr int kContentWidth = 720;
constexpr int kPreviewHeight = 200;
// Room kept above the sheet for the window's title bar, and the least of
// the sheet's middle shown on the lowest screen.
constexpr int kTitleBarRoom = 40;
constexpr int kLeastBodyHeight = 120;

QString amountsTitle(QChar separator)
{
    return separator == u',' ? QStringLiteral("1.234,56") : QStringLiteral("1,234.56");
}

// Falls back to the column's number counted from 1, as the strip's cards do, when the header is
// absent or too short: index 2 gives #3.
QString columnTitle(const CSVImportPlan& plan, qsizetype index)
{
    if (plan.header && index < plan.header->size())
        return csvShownLine(plan.header->at(index), 40);
    return QStringLiteral("#%1").arg(index + 1);
}

} // namespace

CSVImportSheet::CSVImportSheet(const CSVImportRequest& request, LibraryModel& model, QWidget* parent)
    : QDialog(parent)
    , request_(request)
    , model_(&model)
    , plan_(request.plan)
{
    setWindowTitle(tr("Import CSV"));
    setWindowModality(Qt::WindowModal);
    // The region is used when setEncoding reads the file again, the currency when validate makes
    // the rows.
    std::tie(region_, currency_) = model.csvImportSettings();
    if (model.scope().kind() == core::ReceiptFilter::Scope::Kind::book)
        bookID_ = model.scope().id();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // fitToScreen takes items 0 and 2 of this layout for the title and the buttons, so the order
    // of these three must stay. The title block also has to come first because makeBody calls
    // buildOptions, which writes description_.
    column->addLayout(makeTitleBlock());
    column->addWidget(makeBody());
    column->addLayout(makeFooter());
    // The sheet is as large as what it shows, the body at most what the
    // screen leaves it (fitToScreen).
    column->setSizeConstraint(QLayout::SetFixedSize);

    connectControls(model);
    // The books must be listed before refreshPickers, which looks bookID_ up among them.
    // refreshPickers and refresh both end in fitToScreen and so need the finished layout.
    listBooks(model);
    buildMapping();
    refreshPickers();
    refresh();
    validate();
}

QVBoxLayout* CSVImportSheet::makeTitleBlock()
{
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    title_ = ScreenStyle::plainLabel(QString(), this);
    ScreenStyle::setTextStyle(title_, ScreenStyle::TextStyle::title3, QFont::DemiBold);
    title_->setFixedWidth(kContentWidth);
    // One line, cut to the sheet's width: a file name may be of any length.
    const QString fullTitle = tr("Import %1").arg(csvShownLine(request_.fileName, 400));
    // Cut in the middle so that the start of the title and the end of the file name both stay
    // readable.
    title_->setText(title_->fontMetrics().elidedText(fullTitle, Qt::ElideMiddle, kContentWidth));
    if (title_->text() != fullTitle)
        title_->setToolTip(ScreenStyle::plainToolTip(fullTitle));
    titleBlock->addWidget(title_);
    description_ = ScreenStyle::wrappingLabel(QString(), this);
    ScreenStyle::setSecondary(description_);
    titleBlock->addWidget(description_);
    negativeWarning_ = ScreenStyle::wrappingLabel(
        tr("Most totals in this file are negative: it may have been exported with negative amounts. The "
           "receipts are imported with the totals as written."),
        this);
    ScreenStyle::setTextColor(negativeWarning_, ScreenStyle::orange());
    negativeWarning_->setVisible(false);
    titleBlock->addWidget(negativeWarning_);
    return titleBlock;
}

QScrollArea* CSVImportSheet::makeBody()
{
    // What lies between the title and the buttons scrolls when the screen
    // is too low for it; the sheet itself never grows past the screen.
    body_ = new QScrollArea(this);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; setWidget below hands it to the scroll area. The parts created with
    // the sheet as their parent move under this widget when they join its layout.
    auto* bodyWidget = new QWidget;
    bodyWidget->setFixedWidth(kContentWidth);
    auto* body = new QVBoxLayout(bodyWidget);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);

    body->addWidget(makeOptions());
    amountsNote_ = ScreenStyle::wrappingLabel(QString(), this);
    ScreenStyle::setSecondary(amountsNote_);
    amountsNote_->hide();
    body->addWidget(amountsNote_);
    buildOptions();

    mappingHint_ = ScreenStyle::wrappingLabel(QString(), this);
    ScreenStyle::setTextColor(mappingHint_, ScreenStyle::orange());
    mappingHint_->hide();
    body->addWidget(mappingHint_);
    // The strip keeps a reference to plan_. setEncoding assigns into the same object, so the
    // reference holds, but the strip needs reload to learn of new columns.
    strip_ = new CSVColumnStrip(plan_, this);
    body->addWidget(strip_);

    body->addWidget(makePreview());

    body->addWidget(makeProblemList());
    body_->setWidget(bodyWidget);
    return body_;
}

QWidget* CSVImportSheet::makeOptions()
{
    options_ = new QFrame(this);
    static_cast<QFrame*>(options_)->setFrameShape(QFrame::StyledPanel);
    auto* form = new QFormLayout(options_);
    form->setContentsMargins(12, 8, 12, 8);
    bookPicker_ = new QComboBox(options_);
    encodingPicker_ = new QComboBox(options_);
    datesPicker_ = new QComboBox(options_);
    amountsPicker_ = new QComboBox(options_);
    form->addRow(tr("Add to book"), bookPicker_);
    form->addRow(tr("Text encoding"), encodingPicker_);
    form->addRow(tr("Dates"), datesPicker_);
    form->addRow(tr("Amounts"), amountsPicker_);
    // Items carry raw values as data. The handlers and refreshPickers go by that data, so the
    // order of the items does not matter to them.
    for (const Encoding encoding : foundation::allCases<Encoding>())
        encodingPicker_->addItem(encodingTitle(encoding), foundation::rawValue(encoding));
    for (const DateOrder order : foundation::allCases<DateOrder>())
        datesPicker_->addItem(dateOrderTitle(order), foundation::rawValue(order));
    // The handler takes the first character of this data as the separator, so the data must not be
    // empty.
    amountsPicker_->addItem(QStringLiteral("1,234.56"), QStringLiteral("."));
    amountsPicker_->addItem(QStringLiteral("1.234,56"), QStringLiteral(","));
    return options_;
}

QTableWidget* CSVImportSheet::makePreview()
{
    preview_ = new QTableWidget(0, 4, this);
    preview_->setHorizontalHeaderLabels({tr("Date"), tr("Merchant"), tr("Category"), tr("Total")});
    preview_->verticalHeader()->hide();
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setSelectionMode(QAbstractItemView::NoSelection);
    preview_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    preview_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    preview_->setColumnWidth(0, 130);
    preview_->setColumnWidth(3, 120);
    preview_->setFixedHeight(kPreviewHeight);
    return preview_;
}

QListWidget* CSVImportSheet::makeProblemList()
{
    problems_ = new QListWidget(this);
    problems_->setMaximumHeight(90);
    problems_->setSpacing(1);
    problems_->setSelectionMode(QAbstractItemView::NoSelection);
    // The view measures one item and uses its size for the rest, which fits because problemLine
    // builds texts of one line.
    problems_->setUniformItemSizes(true);
    problems_->setTextElideMode(Qt::ElideRight);
    problems_->setFont(CSVColumnStrip::captionFont(problems_->font()));
    return problems_;
}

QHBoxLayout* CSVImportSheet::makeFooter()
{
    auto* footerRow = new QHBoxLayout;
    // Two labels, each keeping its colour: the orange one for problems.
    footer_ = ScreenStyle::plainLabel(QString(), this);
    ScreenStyle::setSecondary(footer_);
    footerRow->addWidget(footer_);
    problemFooter_ = ScreenStyle::plainLabel(QString(), this);
    ScreenStyle::setTextColor(problemFooter_, ScreenStyle::orange());
    footerRow->addWidget(problemFooter_);
    footerRow->addStretch(1);
    cancel_ = new QPushButton(tr("Cancel"), this);
    // A push button in a dialog otherwise becomes the default one while it has the focus, and
    // Enter would then cancel instead of import.
    cancel_->setAutoDefault(false);
    footerRow->addWidget(cancel_);
    busy_ = new QProgressBar(this);
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(60, 12);
    footerRow->addWidget(busy_);
    import_ = new QPushButton(this);
    ScreenStyle::makeDefault(import_);
    footerRow->addWidget(import_);
    return footerRow;
}

void CSVImportSheet::connectControls(LibraryModel& model)
{
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(import_, &QPushButton::clicked, this, &CSVImportSheet::startImport);
    // These handlers use activated, which follows the person's choice and not setCurrentIndex, so
    // refreshPickers can set the pickers without coming back here. Item 0 is No Book; item 3 is
    // bookIDs_[2].
    connect(bookPicker_, &QComboBox::activated, this, [this](int index) {
        setBookID(index <= 0 ? std::nullopt : std::optional<QUuid>(bookIDs_.value(index - 1)));
    });
    connect(encodingPicker_, &QComboBox::activated, this, [this](int index) {
        if (const auto encoding = foundation::fromRaw<Encoding>(encodingPicker_->itemData(index).toString()))
            setEncoding(*encoding);
    });
    connect(datesPicker_, &QComboBox::activated, this, [this](int index) {
        if (const auto order = foundation::fromRaw<DateOrder>(datesPicker_->itemData(index).toString()))
            setDateOrder(*order);
    });
    connect(amountsPicker_, &QComboBox::activated, this,
            [this](int index) { setDecimalSeparator(amountsPicker_->itemData(index).toString().front()); });
    connect(strip_, &CSVColumnStrip::columnChosen, this, &CSVImportSheet::setColumnChoice);
    connect(&model, &LibraryModel::csvImportEnded, this, &CSVImportSheet::importEnded);
}

void CSVImportSheet::listBooks(LibraryModel& model)
{
    // The library's books that are not archived, in the sidebar's order.
    bookPicker_->addItem(tr("No Book"));
    // Names and IDs are added in step, so a book's item is its place in bookIDs_ plus one. If the
    // fetch fails, No Book is the one item left to pick.
    auto books = model.mainContext().fetch<core::Book>(SheetSupport::sidebarQuery<core::Book>());
    if (books.ok()) {
        for (const auto& book : *books) {
            bookPicker_->addItem(book->name());
            bookIDs_.append(book->id());
        }
    }
}

CSVImportSheet::~CSVImportSheet() = default;

CSVColumnStrip* CSVImportSheet::mappingStrip() const
{
    return plan_.format == Format::other ? strip_ : nullptr;
}

QLabel* CSVImportSheet::footer() const
{
    // isHidden tells what refresh set even before the sheet is on screen; isVisible would be false
    // for both labels until then.
    return problemFooter_->isHidden() ? footer_ : problemFooter_;
}

QList<exporting::ExportReceipt> CSVImportSheet::readyReceipts() const
{
    QList<exporting::ExportReceipt> ready;
    for (const CSVImportPlan::Row& row : rows_) {
        if (row.receipt)
            ready.append(*row.receipt);
    }
    return ready;
}

QList<CSVImportPlan::Row> CSVImportSheet::problemRows() const
{
    QList<CSVImportPlan::Row> problems;
    for (const CSVImportPlan::Row& row : rows_) {
        if (!row.problems.isEmpty())
            problems.append(row);
    }
    return problems;
}

void CSVImportSheet::setBookID(const std::optional<QUuid>& id)
{
    // The book has no part in making the rows, so nothing is validated; startImport passes it to
    // the model.
    bookID_ = id;
    refreshPickers();
}

void CSVImportSheet::setEncoding(Encoding encoding)
{
    // If Greek and then Mac Roman are chosen quickly, the first read carries, say, 1 and the
    // second 2; whichever ends first, the answer with 1 is dropped.
    const quint64 generation = ++readGeneration_;
    BackgroundWork::runInBackground(
        this, QThread::HighPriority,
        [data = request_.data, region = region_, encoding] {
            return CSVImportPlan::read(data, region, encoding);
        },
        [this, generation](std::optional<CSVImportPlan> plan) {
            if (generation != readGeneration_)
                return;
            if (plan) {
                plan_ = std::move(*plan);
                // A plan read afresh: its guesses stand until the person
                // chooses again.
                amountsChosen_ = false;
                amountsNote_->hide();
                // The new plan may have another format and other columns, so the options and the
                // strip are set up again and not just refreshed.
                buildOptions();
                buildMapping();
            }
            // When the read gave no plan the old one stays, and this puts the picker back to its
            // encoding.
            refreshPickers();
            validateIfChanged();
        });
}

void CSVImportSheet::setDateOrder(DateOrder order)
{
    plan_.dateOrder = order;
    refreshPickers();
    validateIfChanged();
}

void CSVImportSheet::setDecimalSeparator(QChar separator)
{
    plan_.decimalSeparator = separator;
    // From here on guessAmountsAfterMapping only remarks on a mismatch, until a new encoding is
    // read.
    amountsChosen_ = true;
    amountsNote_->hide();
    refreshPickers();
    validateIfChanged();
}

std::optional<CSVColumn> CSVImportSheet::columnChoice(qsizetype index) const
{
    return index < plan_.mapping.size() ? plan_.mapping[index] : std::nullopt;
}

void CSVImportSheet::setColumnChoice(qsizetype index, std::optional<CSVColumn> column)
{
    // Fills the mapping with ignored columns up to the index: a choice for index 4 with two
    // entries present adds three.
    while (plan_.mapping.size() < index + 1)
        plan_.mapping.append(std::nullopt);
    // Every other column that held the field lets it go: rows read the
    // first column of a field, which must be the chosen one.
    if (column)
        std::replace(plan_.mapping.begin(), plan_.mapping.end(), std::optional(*column),
                     std::optional<CSVColumn>());
    // Set after the replace, which would otherwise clear this column as well. When Total moves
    // from column 1 to 3, entry 1 is emptied and then entry 3 gets it.
    plan_.mapping[index] = column;
    // Runs on the new mapping and before validateIfChanged, so a separator changed along with it
    // costs one validation, not two.
    if (column && CSVImportPlan::isAmount(*column))
        guessAmountsAfterMapping(index);
    refreshPickers();
    validateIfChanged();
}

void CSVImportSheet::guessAmountsAfterMapping(qsizetype index)
{
    // No vote, or one that agrees with the plan, ends the method and leaves an earlier note as it
    // was.
    const std::optional<QChar> voted = CSVImportPlan::decimalSeparatorOf(plan_.amountCells());
    if (!voted || *voted == plan_.decimalSeparator)
        return;
    const QString name = columnTitle(plan_, index);
    if (amountsChosen_) {
        // One arg call puts in the three texts together, so a place marker inside a column's title
        // stays plain text.
        amountsNote_->setText(tr("The values of “%1” are written as %2; Amounts stays at %3 as you chose.")
                                  .arg(name, amountsTitle(*voted), amountsTitle(plan_.decimalSeparator)));
    } else {
        // When the vote is a comma and the plan has a point, the plan takes the comma and the note
        // shows 1.234,56.
        plan_.decimalSeparator = *voted;
        amountsNote_->setText(tr("The values of “%1” are written as %2, so Amounts is set to %2.")
                                  .arg(name, amountsTitle(*voted)));
    }
    amountsNote_->show();
}

CSVImportSheet::ReadingKey CSVImportSheet::key() const
{
    // A change in one of these makes the rows outdated. Another plan setting that affects makeRows
    // would have to join them, or validateIfChanged would keep the old rows.
    return {plan_.encoding, plan_.mapping, plan_.dateOrder, plan_.decimalSeparator};
}

void CSVImportSheet::validateIfChanged()
{
    if (lastKey_ != key())
        validate();
}

void CSVImportSheet::validate()
{
    lastKey_ = key();
    validating_ = true;
    // takeRows accepts only the newest number: if 4 ends after 5 was started, its rows are dropped
    // and validating_ stays true until 5 arrives.
    const quint64 generation = ++generation_;
    refresh();
    BackgroundWork::runInBackground(
        this, QThread::HighPriority,
        [plan = plan_, currency = currency_] {
            return plan.makeRows(foundation::Calendar::current().gregorianEquivalent(), currency);
        },
        [this, generation](QList<CSVImportPlan::Row> rows) { takeRows(generation, std::move(rows)); });
}

void CSVImportSheet::takeRows(quint64 generation, QList<CSVImportPlan::Row> rows)
{
    // A newer validation owns the rows.
    if (generation != generation_)
        return;
    rows_ = std::move(rows);
    validating_ = false;
    refresh();
    Q_EMIT validated();
}

void CSVImportSheet::buildOptions()
{
    description_->setText(formatDescription(plan_.format));
    // This format hides the encoding, dates and amounts rows and keeps the book row, so the frame
    // may be lower.
    const bool own = plan_.format == Format::quillbin;
    auto* form = static_cast<QFormLayout*>(options_->layout());
    for (QComboBox* picker : {encodingPicker_, datesPicker_, amountsPicker_})
        form->setRowVisible(picker, !own);
    options_->setMinimumHeight(own ? 50 : 150);
}

void CSVImportSheet::buildMapping()
{
    // A hidden strip is not reloaded and keeps its old cards, so reload has to run when a new plan
    // brings the strip back.
    const bool shows = plan_.format == Format::other;
    strip_->setVisible(shows);
    if (shows)
        strip_->reload();
}

void CSVImportSheet::refreshHints()
{
    const auto mapped = [this](CSVColumn column) { return plan_.mapping.contains(std::optional(column)); };
    // Tells two gaps apart: a mapping with no field at all gets the longer hint, one with Total
    // but no Date the shorter. The other formats leave the text empty, which hides the label.
    const bool any = std::any_of(plan_.mapping.begin(), plan_.mapping.end(),
                                 [](const std::optional<CSVColumn>& entry) { return entry.has_value(); });
    QString hint;
    if (plan_.format == Format::other && !any)
        hint = tr("No column title of this file was recognized. Below, choose what each column holds: a "
                  "receipt needs at least its Total and its Date.");
    else if (plan_.format == Format::other && (!mapped(CSVColumn::total) || !mapped(CSVColumn::date)))
        hint = tr("A receipt needs its Total and its Date: below, choose the columns that hold them.");
    mappingHint_->setText(hint);
    mappingHint_->setHidden(hint.isEmpty());
}

void CSVImportSheet::refreshPickers()
{
    const qsizetype bookIndex = bookID_ ? bookIDs_.indexOf(*bookID_) : -1;
    // No book gives item 0, a known one its place plus one. An ID missing from the list gives -1,
    // which leaves the picker blank instead of naming a wrong book.
    bookPicker_->setCurrentIndex(!bookID_ ? 0 : bookIndex >= 0 ? int(bookIndex) + 1 : -1);
    encodingPicker_->setCurrentIndex(encodingPicker_->findData(foundation::rawValue(plan_.encoding)));
    datesPicker_->setCurrentIndex(datesPicker_->findData(foundation::rawValue(plan_.dateOrder)));
    amountsPicker_->setCurrentIndex(amountsPicker_->findData(QString(plan_.decimalSeparator)));
    strip_->showChoices();
    refreshHints();
    fitToScreen();
}

void CSVImportSheet::refresh()
{
    // The rows' own records: a large file's are not copied to be counted.
    qsizetype readyCount = 0;
    // These point into rows_ and hold only while it is unchanged, so they must not be kept beyond
    // this call.
    QList<const exporting::ExportReceipt*> ready;
    for (const CSVImportPlan::Row& row : rows_) {
        if (!row.receipt)
            continue;
        if (ready.size() < kPreviewRows)
            ready.append(&*row.receipt);
        ++readyCount;
    }
    const QList<CSVImportPlan::Row> problems = problemRows();

    // Going to zero rows first deletes the old items and amount widgets, so nothing of the earlier
    // preview remains.
    preview_->setRowCount(0);
    const qsizetype shown = ready.size();
    preview_->setRowCount(int(shown));
    const foundation::Locale locale = foundation::Locale::current();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (qsizetype i = 0; i < shown; ++i) {
        const exporting::ExportReceipt& r = *ready[i];
        const auto cell = [&](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            preview_->setItem(int(i), column, item);
        };
        cell(0, r.purchaseDate ? DayText::text(*r.purchaseDate, false, locale, zone) : QString());
        cell(1, csvShownLine(r.merchantName.value_or(QString()), kShownCellCharacters));
        cell(2, csvShownLine(r.categoryName.value_or(QString()), kShownCellCharacters));
        auto* amount = new AmountText(r.total, r.currencyCode);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setContentsMargins(0, 0, 6, 0);
        preview_->setCellWidget(int(i), 3, amount);
    }

    // Rows kept out, and rows imported with something taken out of them,
    // in the file's order.
    problems_->clear();
    for (const CSVImportPlan::Row& row : rows_) {
        if (problems_->count() >= kProblemLines)
            break;
        if (!row.problems.isEmpty() || !row.notes.isEmpty())
            problems_->addItem(problemLine(row));
    }
    problems_->setVisible(problems_->count() > 0);

    problemFooter_->setText(tr("%n rows with problems will be skipped.", nullptr, int(problems.size())));
    footer_->setText(tr("%n receipts ready to import.", nullptr, int(readyCount)));
    // One footer shows at a time: with a problem row present, the skipped count takes the place of
    // the ready count, which the import button still gives.
    problemFooter_->setHidden(problems.isEmpty());
    footer_->setHidden(!problems.isEmpty());
    negativeWarning_->setVisible(warnsOfNegativeTotals());
    import_->setText(tr("Import %n Receipts", nullptr, int(readyCount)));
    // Blocked during a validation because rows_ then still belongs to the earlier settings.
    import_->setEnabled(readyCount > 0 && !validating_ && !importing_);
    busy_->setVisible(validating_ || importing_);
    cancel_->setText(importing_ ? tr("Close") : tr("Cancel"));
    fitToScreen();
}

void CSVImportSheet::fitToScreen()
{
    const int wanted = body_->widget()->sizeHint().height();
    const QScreen* shownOn = screen();
    if (!shownOn) {
        body_->setFixedHeight(wanted);
        return;
    }
    // The screen's height, less a title bar's room, the sheet's margins,
    // its title and its buttons.
    const auto* column = static_cast<QVBoxLayout*>(layout());
    // 40 is the layout's top and bottom margin, 20 each; the two spacings lie above and below the
    // body.
    const int others = 40 + column->itemAt(0)->sizeHint().height() + column->itemAt(2)->sizeHint().height() +
                       2 * column->spacing();
    // With 800 available, a title of 60, buttons of 30 and a spacing of 14, others is 158 and room
    // is 800 - 40 - 158 = 602. A body that wants 700 gets 602 and scrolls; one that wants 500 gets
    // 500. The floor of 120 is applied last.
    const int room = shownOn->availableGeometry().height() - kTitleBarRoom - others;
    const int height = std::max(kLeastBodyHeight, std::min(wanted, room));
    body_->setFixedHeight(height);
    // A body that scrolls keeps its width beside the scroll bar.
    body_->setFixedWidth(kContentWidth +
                         (wanted > height ? body_->verticalScrollBar()->sizeHint().width() : 0));
    // A sheet that grew once shown (a problem list, a note) moves up as
    // far as it must to keep its buttons on the screen.
    if (isVisible()) {
        // Applies the new size at once; otherwise the frame measured next could still be the old
        // one.
        layout()->activate();
        const QRect available = shownOn->availableGeometry();
        // A frame that ends 31 pixels below the available area moves up by 31, but its top goes no
        // higher than the area's top.
        const int below = frameGeometry().bottom() - available.bottom();
        if (below > 0)
            move(x(), std::max(available.top(), y() - below));
    }
}

bool CSVImportSheet::warnsOfNegativeTotals() const
{
    if (plan_.format != Format::quillbin)
        return false;
    qsizetype negative = 0;
    qsizetype ready = 0;
    for (const CSVImportPlan::Row& row : rows_) {
        if (!row.receipt)
            continue;
        ++ready;
        negative += row.receipt->total.isNegative() ? 1 : 0;
    }
    // More than half must be negative: 3 of 5 gives 6 > 5 and warns, 2 of 4 gives 4 > 4 and does
    // not. Rows without a receipt are not counted.
    return ready > 0 && 2 * negative > ready;
}

void CSVImportSheet::startImport()
{
    if (!model_ || importing_ || validating_)
        return;
    const bool anyReady =
        std::any_of(rows_.begin(), rows_.end(), [](const CSVImportPlan::Row& row) { return row.receipt; });
    // The rows go shared: the sheet keeps them unchanged while the import runs.
    if (!anyReady || !model_->startCSVImport(rows_, bookID_))
        return;
    // Set once the model has accepted the rows, so a refused start leaves the sheet as it was.
    // importEnded passes over a signal that comes while this is false, so the end must not be
    // reported from within startCSVImport.
    importing_ = true;
    refresh();
}

void CSVImportSheet::importEnded(const CSVImportOutcome& outcome)
{
    if (!importing_)
        return;
    importing_ = false;
    refresh();
    // The outcome holds either a result or an error text. After a success the sheet closes with
    // the alert; after a failure it stays open with its rows, so the import can be started again.
    if (const auto* result = std::get_if<exporting::CSVImportResult>(&outcome))
        showAlert(tr("Import finished"), resultMessage(*result), true);
    else
        showAlert(tr("Import failed"), tr("Nothing was imported.") + u' ' + std::get<QString>(outcome),
                  false);
}

void CSVImportSheet::showAlert(const QString& title, const QString& message, bool closesSheet)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::Ok, this);
    box->setInformativeText(message);
    ScreenStyle::showPlainTexts(*box);
    // Room for a sentence or two on a line, as the message's alerts have.
    box->setStyleSheet(QStringLiteral("QLabel { min-width: 360px; }"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // open returns at once, so closing the sheet has to wait for finished. With the sheet as
    // context, the handler is disconnected when the sheet is destroyed.
    connect(box, &QMessageBox::finished, this, [this, closesSheet] {
        if (closesSheet)
            accept();
    });
    alert_ = box;
    box->open();
}

QString CSVImportSheet::formatDescription(Format format)
{
    switch (format) {
    case Format::quillbin:
        return tr(
            "A Tallyworth export. Every field is imported; receipts already in the library are skipped.");
    case Format::quillbin2:
        return tr("A Quillbin 2 export: tax ID, number, merchant, date, notes, amount and category.");
    case Format::other:
        return tr("A spreadsheet file. Check what each column holds.");
    }
    return {};
}

QString CSVImportSheet::resultMessage(const exporting::CSVImportResult& result)
{
    // This sentence stands even for 0, the others only when they have something to tell: 12
    // imported, 3 already present and one new category give three sentences.
    QStringList sentences{tr("%n receipts imported.", nullptr, int(result.imported))};
    if (result.alreadyPresent > 0)
        sentences.append(tr("%n were already in the library.", nullptr, int(result.alreadyPresent)));
    const QLocale locale = ScreenStyle::locale();
    const std::pair<const QStringList*, QString> lists[] = {
        {&result.createdCategories, tr("New categories: %1")},
        {&result.createdBooks, tr("New books: %1")},
        {&result.createdTypes, tr("New document types: %1")},
        {&result.createdFolders, tr("New folders: %1")},
        {&result.createdFields, tr("New custom fields: %1")}};
    for (const auto& [names, label] : lists) {
        if (!names->isEmpty())
            sentences.append(label.arg(locale.createSeparatedList(*names)));
    }
    return sentences.join(u' ');
}

QString CSVImportSheet::problemText(const Problem& problem)
{
    const QString title = foundation::rawValue(problem.column);
    // The value as it stood, on one line and short enough for a line of
    // the list.
    const QString value = csvShownLine(problem.text, kShownCellCharacters);
    switch (problem.kind) {
    case Problem::Kind::unreadableAmount:
        return tr("%1 “%2” is not an amount").arg(title, value);
    case Problem::Kind::unreadableDate:
        return tr("%1 “%2” is not a date").arg(title, value);
    case Problem::Kind::unknownValue:
        return tr("%1 “%2” is not recognized").arg(title, value);
    case Problem::Kind::wrongColumnCount:
        return tr("%n columns instead of 7", nullptr, int(problem.count));
    case Problem::Kind::missingTotal:
        return tr("no amount");
    case Problem::Kind::missingDate:
        return tr("no date");
    case Problem::Kind::cellTooLong:
        // For this kind the text holds a column's title and not the value; when it is empty the
        // field's name is used. %L writes the numbers in the locale's form.
        return tr("%1 is too long: %L2 characters, more than the %L3 a field holds")
            .arg(problem.text.isEmpty() ? title : csvShownLine(problem.text, 40))
            .arg(problem.count)
            .arg(CSVImportPlan::kLongestCell);
    }
    return {};
}

QString CSVImportSheet::noteText(const CSVImportPlan::Note& note)
{
    const QString title =
        note.customTitle.isEmpty() ? foundation::rawValue(note.column) : csvShownLine(note.customTitle, 40);
    // tr fills in the count first and arg the title last, so a marker within the title is left
    // alone.
    return tr("%1: %n control characters removed", nullptr, int(note.removed)).arg(title);
}

QString CSVImportSheet::problemLine(const CSVImportPlan::Row& row)
{
    QStringList texts;
    for (const Problem& problem : row.problems)
        texts.append(problemText(problem));
    for (const CSVImportPlan::Note& note : row.notes)
        texts.append(noteText(note));
    return tr("Line %1: %2").arg(row.line).arg(texts.join(QStringLiteral("; ")));
}

} // namespace qb::ui
