#include "CSVImportSheet.h"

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

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenStyle::plainLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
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
    std::tie(region_, currency_) = model.csvImportSettings();
    if (model.scope().kind() == core::ReceiptFilter::Scope::Kind::book)
        bookID_ = model.scope().id();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    QLabel* title = ScreenStyle::plainLabel(tr("Import %1").arg(request_.fileName), this);
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::title3, QFont::DemiBold);
    titleBlock->addWidget(title);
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
    column->addLayout(titleBlock);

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
    for (const Encoding encoding : foundation::allCases<Encoding>())
        encodingPicker_->addItem(encodingTitle(encoding), foundation::rawValue(encoding));
    for (const DateOrder order : foundation::allCases<DateOrder>())
        datesPicker_->addItem(dateOrderTitle(order), foundation::rawValue(order));
    amountsPicker_->addItem(QStringLiteral("1,234.56"), QStringLiteral("."));
    amountsPicker_->addItem(QStringLiteral("1.234,56"), QStringLiteral(","));
    column->addWidget(options_);
    buildOptions();

    mappingScroll_ = new QScrollArea(this);
    mappingScroll_->setWidgetResizable(true);
    mappingScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mappingScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mappingScroll_->setFrameShape(QFrame::NoFrame);
    column->addWidget(mappingScroll_);

    preview_ = new QTableWidget(0, 4, this);
    preview_->setHorizontalHeaderLabels({tr("Date"), tr("Merchant"), tr("Category"), tr("Total")});
    preview_->verticalHeader()->hide();
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setSelectionMode(QAbstractItemView::NoSelection);
    preview_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    preview_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    preview_->setColumnWidth(0, 130);
    preview_->setColumnWidth(3, 120);
    preview_->setFixedHeight(200);
    column->addWidget(preview_);

    problems_ = new QListWidget(this);
    problems_->setMaximumHeight(90);
    problems_->setSpacing(1);
    problems_->setSelectionMode(QAbstractItemView::NoSelection);
    problems_->setFont(caption(QString(), this)->font());
    column->addWidget(problems_);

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
    column->addLayout(footerRow);
    setFixedWidth(720 + 40);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(import_, &QPushButton::clicked, this, &CSVImportSheet::startImport);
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
    connect(&model, &LibraryModel::csvImportEnded, this, &CSVImportSheet::importEnded);

    // The library's books that are not archived, in the sidebar's order.
    bookPicker_->addItem(tr("No Book"));
    auto books = model.mainContext().fetch<core::Book>(SheetSupport::sidebarQuery<core::Book>());
    if (books.ok()) {
        for (const auto& book : *books) {
            bookPicker_->addItem(book->name());
            bookIDs_.append(book->id());
        }
    }

    buildMapping();
    refreshPickers();
    refresh();
    validate();
}

CSVImportSheet::~CSVImportSheet() = default;

QLabel* CSVImportSheet::footer() const
{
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
    bookID_ = id;
    refreshPickers();
}

void CSVImportSheet::setEncoding(Encoding encoding)
{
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
                buildOptions();
                buildMapping();
            }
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
    refreshPickers();
    validateIfChanged();
}

std::optional<CSVColumn> CSVImportSheet::columnChoice(qsizetype index) const
{
    return index < plan_.mapping.size() ? plan_.mapping[index] : std::nullopt;
}

void CSVImportSheet::setColumnChoice(qsizetype index, std::optional<CSVColumn> column)
{
    while (plan_.mapping.size() < index + 1)
        plan_.mapping.append(std::nullopt);
    if (column) {
        const qsizetype earlier = plan_.mapping.indexOf(column);
        if (earlier >= 0)
            plan_.mapping[earlier] = std::nullopt;
    }
    plan_.mapping[index] = column;
    refreshPickers();
    validateIfChanged();
}

CSVImportSheet::ReadingKey CSVImportSheet::key() const
{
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
    const bool own = plan_.format == Format::quillbin;
    auto* form = static_cast<QFormLayout*>(options_->layout());
    for (QComboBox* picker : {encodingPicker_, datesPicker_, amountsPicker_})
        form->setRowVisible(picker, !own);
    options_->setMinimumHeight(own ? 50 : 150);
}

void CSVImportSheet::buildMapping()
{
    columnPickers_.clear();
    mappingStrip_ = nullptr;
    const bool shows = plan_.format == Format::other;
    mappingScroll_->setVisible(shows);
    if (!shows) {
        delete mappingScroll_->takeWidget();
        return;
    }
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    const qsizetype count = std::min(plan_.columnCount(), kMappedColumns);
    const QStringList first = plan_.rows.isEmpty() ? QStringList() : plan_.rows.front();
    for (qsizetype i = 0; i < count; ++i) {
        auto* card = new QWidget(strip);
        auto* stack = new QVBoxLayout(card);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        const QString header =
            plan_.header && i < plan_.header->size() ? plan_.header->at(i) : QStringLiteral("#%1").arg(i + 1);
        QLabel* title = caption(header, card);
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        title->setFixedWidth(140);
        stack->addWidget(title);
        auto* picker = new QComboBox(card);
        picker->setFixedWidth(140);
        picker->addItem(tr("Ignore"));
        for (const CSVColumn column : foundation::allCases<CSVColumn>())
            picker->addItem(foundation::rawValue(column));
        connect(picker, &QComboBox::activated, this, [this, i](int index) {
            setColumnChoice(i, index <= 0
                                   ? std::nullopt
                                   : std::optional<CSVColumn>(foundation::allCases<CSVColumn>()[index - 1]));
        });
        stack->addWidget(picker);
        QLabel* sample = caption(i < first.size() ? first[i] : QString(), card);
        ScreenStyle::setSecondary(sample);
        sample->setFixedWidth(140);
        stack->addWidget(sample);
        stack->addStretch(1);
        row->addWidget(card, 0, Qt::AlignTop);
        columnPickers_.append(picker);
    }
    row->addStretch(1);
    delete mappingScroll_->takeWidget();
    mappingScroll_->setWidget(strip);
    mappingScroll_->setFixedHeight(strip->sizeHint().height() +
                                   mappingScroll_->horizontalScrollBar()->sizeHint().height() + 4);
    mappingStrip_ = strip;
}

void CSVImportSheet::refreshPickers()
{
    const qsizetype bookIndex = bookID_ ? bookIDs_.indexOf(*bookID_) : -1;
    bookPicker_->setCurrentIndex(!bookID_ ? 0 : bookIndex >= 0 ? int(bookIndex) + 1 : -1);
    encodingPicker_->setCurrentIndex(encodingPicker_->findData(foundation::rawValue(plan_.encoding)));
    datesPicker_->setCurrentIndex(datesPicker_->findData(foundation::rawValue(plan_.dateOrder)));
    amountsPicker_->setCurrentIndex(amountsPicker_->findData(QString(plan_.decimalSeparator)));
    const auto cases = foundation::allCases<CSVColumn>();
    for (qsizetype i = 0; i < columnPickers_.size(); ++i) {
        const std::optional<CSVColumn> choice = columnChoice(i);
        const auto at = choice ? std::find(cases.begin(), cases.end(), *choice) : cases.end();
        columnPickers_[i]->setCurrentIndex(at == cases.end() ? 0 : int(at - cases.begin()) + 1);
    }
}

void CSVImportSheet::refresh()
{
    // The rows' own records: a large file's are not copied to be counted.
    qsizetype readyCount = 0;
    QList<const exporting::ExportReceipt*> ready;
    for (const CSVImportPlan::Row& row : rows_) {
        if (!row.receipt)
            continue;
        if (ready.size() < kPreviewRows)
            ready.append(&*row.receipt);
        ++readyCount;
    }
    const QList<CSVImportPlan::Row> problems = problemRows();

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
        cell(1, r.merchantName.value_or(QString()));
        cell(2, r.categoryName.value_or(QString()));
        auto* amount = new AmountText(r.total, r.currencyCode);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setContentsMargins(0, 0, 6, 0);
        preview_->setCellWidget(int(i), 3, amount);
    }

    problems_->clear();
    problems_->setVisible(!problems.isEmpty());
    for (qsizetype i = 0; i < std::min(problems.size(), kProblemLines); ++i)
        problems_->addItem(problemLine(problems[i]));

    problemFooter_->setText(tr("%n rows with problems will be skipped.", nullptr, int(problems.size())));
    footer_->setText(tr("%n receipts ready to import.", nullptr, int(readyCount)));
    problemFooter_->setHidden(problems.isEmpty());
    footer_->setHidden(!problems.isEmpty());
    negativeWarning_->setVisible(warnsOfNegativeTotals());
    import_->setText(tr("Import %n Receipts", nullptr, int(readyCount)));
    import_->setEnabled(readyCount > 0 && !validating_ && !importing_);
    busy_->setVisible(validating_ || importing_);
    cancel_->setText(importing_ ? tr("Close") : tr("Cancel"));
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
    importing_ = true;
    refresh();
}

void CSVImportSheet::importEnded(const CSVImportOutcome& outcome)
{
    if (!importing_)
        return;
    importing_ = false;
    refresh();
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
    switch (problem.kind) {
    case Problem::Kind::unreadableAmount:
        return tr("%1 “%2” is not an amount").arg(title, problem.text);
    case Problem::Kind::unreadableDate:
        return tr("%1 “%2” is not a date").arg(title, problem.text);
    case Problem::Kind::unknownValue:
        return tr("%1 “%2” is not recognized").arg(title, problem.text);
    case Problem::Kind::wrongColumnCount:
        return tr("%n columns instead of 7", nullptr, int(problem.count));
    case Problem::Kind::missingTotal:
        return tr("no amount");
    case Problem::Kind::missingDate:
        return tr("no date");
    }
    return {};
}

QString CSVImportSheet::problemLine(const CSVImportPlan::Row& row)
{
    QStringList texts;
    for (const Problem& problem : row.problems)
        texts.append(problemText(problem));
    return tr("Line %1: %2").arg(row.line).arg(texts.join(QStringLiteral("; ")));
}

} // namespace qb::ui
