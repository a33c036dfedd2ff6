/*
 * Shows one year's spending figures, worked out in two background stages. read() takes a snapshot
 * of receipt facts for the picked book and search, whatever year is picked; startReport() turns
 * that snapshot into a report for one year, kind and review setting; showReport() then rebuilds
 * the sections on the GUI thread. Changes that can alter the figures pass through
 * keysMayHaveChanged(), which compares a fetch key and a report key with those last used and
 * starts just the stage that is out of date. Both stages carry a generation number, so a result
 * overtaken by a newer request is dropped. The pickers are refilled from the same members the keys
 * are built from.
 */
#include "InsightsView.h"

#include "AdaptivePair.h"
#include "BookTargetCard.h"
#include "Card.h"
#include "CategoryDonut.h"
#include "MerchantBar.h"
#include "MonthlyChart.h"
#include "TaxSummaryTable.h"
#include "Tile.h"

#include "QBUI/Shared/AmountText.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/CategoryBadge.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/StateTitles.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Insights/InsightsReader.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Settings/AppSettings.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/NumberText.h"
#include "Platform/Foundation/Text.h"
#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace qb::ui {

using core::InsightsReport;
using core::ReceiptFilter;
using Token = ReceiptFilter::Token;
using foundation::Decimal;

namespace {

// Used wherever a year is worked out here: for the current year, for the years found in a snapshot
// and for the report's options. Sharing one calendar keeps a receipt from being listed under one
// year and counted under another.
foundation::Calendar personsCalendar()
{
    return foundation::Calendar::current().gregorianEquivalent();
}

QLabel* calloutLabel(const QString& text, QWidget* parent)
{
    auto* label = ScreenStyle::plainLabel(text, parent);
    ScreenStyle::setTextStyle(label, ScreenStyle::TextStyle::callout);
    return label;
}

// The digits are switched after calloutLabel() has set the text style, because tabularDigits()
// starts from the font the label has by then. Digits of equal width keep the counts of
// neighbouring rows in line.
QLabel* secondaryCount(const QString& text, QWidget* parent)
{
    auto* label = calloutLabel(text, parent);
    label->setFont(ScreenStyle::tabularDigits(label->font()));
    ScreenStyle::setSecondary(label);
    return label;
}

AmountText* calloutAmount(const Decimal& amount, const QString& code, const foundation::Locale& locale,
                          QWidget* parent)
{
    auto* text = new AmountText(amount, code, parent);
    text->setLocale(locale);
    ScreenStyle::setTextStyle(text, ScreenStyle::TextStyle::callout);
    return text;
}

// The chosen segment of a segmented control in the accent colour, so that
// it stands out in the dark palette too.
const QString segmentStyle = QStringLiteral(
    "QPushButton:checked { background-color: palette(highlight); color: palette(highlighted-text); "
    "border: 1px solid palette(highlight); border-radius: 3px; padding: 3px 10px; }");

QWidget* pixel(QWidget* parent)
{
    auto* blank = new QWidget(parent);
    blank->setFixedSize(1, 1);
    return blank;
}

} // namespace

// The order matters: the pages and pickers are built first, because refreshBooks() and
// keysMayHaveChanged() write to them. The last call finds no keys recorded yet and so starts the
// first read without waiting.
InsightsView::InsightsView(LibraryModel& model, CaptureCoordinator* capture, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , capture_(capture)
    , locale_(foundation::Locale::current())
{
    setObjectName(QStringLiteral("insightsView"));
    setWindowTitle(tr("Insights"));
    // The window's scope gives the book to begin with. After that the book changes through
    // setBookID(); a later change of scope just has the keys compared again.
    if (model_.scope().kind() == ReceiptFilter::Scope::Kind::book)
        bookID_ = model_.scope().id();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    root->addWidget(pages_);

    QWidget* waiting = makeWaitingPage();
    pages_->addWidget(waiting);

    makeReportPage();
    pages_->addWidget(scroll_);
    pages_->setCurrentIndex(0);

    // Starting a running timer begins its wait anew, so a burst of changes, such as typing in the
    // search field, ends in one read after the last of them.
    readTimer_.setSingleShot(true);
    // The whole wait and no more: a coarse timer may end it a few
    // milliseconds early or late.
    readTimer_.setTimerType(Qt::PreciseTimer);
    readTimer_.setInterval(readDelay);
    connect(&readTimer_, &QTimer::timeout, this, &InsightsView::read);

    followModel();
    refreshBooks();
    keysMayHaveChanged();
}

QWidget* InsightsView::makeWaitingPage()
{
    auto* waiting = new QWidget(pages_);
    auto* waitingLayout = new QVBoxLayout(waiting);
    auto* spinner = new QProgressBar(waiting);
    spinner->setObjectName(QStringLiteral("insightsProgress"));
    // A range from 0 to 0 makes the bar a busy indicator without a percentage; how far a read has
    // come is not known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    waitingLayout->addStretch(1);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    waitingLayout->addStretch(1);
    return waiting;
}

// Builds what stays in place between reports: the choices, the summary and the checkbox. The
// sections are put in later by showReport(), which counts on the stretch added last here being the
// column's last item.
void InsightsView::makeReportPage()
{
    scroll_ = new QScrollArea(pages_);
    scroll_->setObjectName(QStringLiteral("insightsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // With the bar permanently there, the width left for the column does not depend on how tall
    // the report is. Otherwise a longer report could narrow the column and flip an AdaptivePair to
    // its stacked arrangement.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll_);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(holder);
    column->setObjectName(QStringLiteral("reportColumn"));
    column->setMaximumWidth(1100);
    // The column takes the width until it reaches its maximum of 1100, and the two empty stretches
    // share what is left. In a viewport 1400 wide that leaves about 150 on each side.
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(20);
    buildChoicesRow(column_);
    summary_ = ScreenStyle::wrappingLabel(QString(), column);
    summary_->setObjectName(QStringLiteral("insightsSummary"));
    ScreenStyle::setTextStyle(summary_, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(summary_);
    column_->addWidget(summary_);
    needsReview_ = new QCheckBox(tr("Include receipts still in Needs Review"), column);
    needsReview_->setObjectName(QStringLiteral("includesNeedsReview"));
    connect(needsReview_, &QCheckBox::toggled, this, &InsightsView::setIncludesNeedsReview);
    column_->addWidget(needsReview_);
    column_->addStretch(1);
    scroll_->setWidget(holder);
}

// Connects the model's changes to the cheapest answer that suffices. Search, tokens, scope and
// data have the keys compared; book progress and the target setting are no part of either key, so
// they redraw the report already at hand.
void InsightsView::followModel()
{
    const auto changed = [this] { keysMayHaveChanged(); };
    connect(&model_, &LibraryModel::searchTextChanged, this, changed);
    connect(&model_, &LibraryModel::tokensChanged, this, changed);
    connect(&model_, &LibraryModel::scopeChanged, this, changed);
    // The books are fetched again before the keys are compared, since effectiveYear() may take its
    // year from the selected book.
    connect(&model_, &LibraryModel::dataVersionChanged, this, [this] {
        refreshBooks();
        keysMayHaveChanged();
    });
    // The target card follows the window's counts and the setting.
    connect(&model_, &LibraryModel::bookProgressChanged, this, [this] {
        // Without a report the waiting page is still up and there is nothing to redraw; the first
        // report will pick up the new progress by itself.
        if (report_)
            showReport();
    });
    connect(&model_.defaults(), &foundation::Defaults::changed, this, [this](const QString& key) {
        if (key == core::BookTargets::showsKey && report_)
            showReport();
    });
}

InsightsView::~InsightsView() = default;

// == choices ==

void InsightsView::buildChoicesRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // Puts a caption before a control and adds the two to the row as one item, so the row's
    // spacing of 16 falls between pairs and the 6 within them.
    const auto labelled = [&](const QString& label, QWidget* control) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(6);
        pair->addWidget(ScreenStyle::plainLabel(label, control->parentWidget()));
        pair->addWidget(control);
        row->addLayout(pair);
    };
    QWidget* parent = column->parentWidget();
    bookPicker_ = new QComboBox(parent);
    bookPicker_->setObjectName(QStringLiteral("bookPicker"));
    bookPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    labelled(tr("Book"), bookPicker_);
    // The signal activated comes from the person's choice and not from setCurrentIndex(), so
    // refilling the picker does not come back here. "All Books" was added without data, which
    // makes its QVariant invalid and turns into no book.
    connect(bookPicker_, &QComboBox::activated, this, [this](int index) {
        const QVariant data = bookPicker_->itemData(index);
        setBookID(data.isValid() ? std::optional<QUuid>(data.toUuid()) : std::nullopt);
    });
    yearPicker_ = new QComboBox(parent);
    yearPicker_->setObjectName(QStringLiteral("yearPicker"));
    yearPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    labelled(tr("Year"), yearPicker_);
    connect(yearPicker_, &QComboBox::activated, this,
            [this](int index) { setChosenYear(yearPicker_->itemData(index).toInt()); });

    auto* segments = new QWidget(parent);
    segments->setObjectName(QStringLiteral("kindPicker"));
    segments->setStyleSheet(segmentStyle);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    kindButtons_ = new QButtonGroup(this);
    kindButtons_->setExclusive(true);
    const std::pair<InsightsReport::Kind, QString> kinds[] = {
        {InsightsReport::Kind::all, tr("All")},
        {InsightsReport::Kind::business, tr("Business")},
        {InsightsReport::Kind::personal, tr("Personal")}};
    // Each button's id in the group is its kind's enum value. idClicked casts it back, and
    // refreshChoices() finds the button of the current kind by it.
    for (const auto& [kind, title] : kinds) {
        auto* button = new QPushButton(title, segments);
        button->setCheckable(true);
        button->setChecked(kind == kind_);
        button->setObjectName(QStringLiteral("kind-") + foundation::rawValue(kind));
        kindButtons_->addButton(button, static_cast<int>(kind));
        segmentRow->addWidget(button);
    }
    connect(kindButtons_, &QButtonGroup::idClicked, this,
            [this](int id) { setKind(static_cast<InsightsReport::Kind>(id)); });
    labelled(tr("Show"), segments);
    row->addStretch(1);
    column->addLayout(row);
}

// Reloads the books for the picker and for selectedBook(). A failed fetch leaves the list empty,
// so the picker then offers "All Books" alone.
void InsightsView::refreshBooks()
{
    books_.clear();
    auto fetched = model_.mainContext().fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>());
    if (fetched.ok())
        books_ = *fetched;
    // Books with the same sort order fall back to their names, compared the way the person's
    // language sorts them.
    std::stable_sort(books_.begin(), books_.end(), [](const auto& a, const auto& b) {
        if (a->sortOrder() != b->sortOrder())
            return a->sortOrder() < b->sortOrder();
        return foundation::text::localizedStandardCompare(a->name(), b->name()) < 0;
    });
    refreshChoices();
}

// Brings the pickers in line with the members. It is called after nearly every change and may run
// at any time: it starts no read or report and reads the current state afresh.
void InsightsView::refreshChoices()
{
    {
        const QSignalBlocker blocker(bookPicker_);
        bookPicker_->clear();
        bookPicker_->addItem(tr("All Books"));
        bookPicker_->insertSeparator(1);
        for (const auto& book : std::as_const(books_))
            bookPicker_->addItem(book->name(), book->id());
        // Row 0 is "All Books" and row 1 the separator, so the books start at row 2. findData()
        // gives -1 for an id it does not find, which max() turns into row 0.
        const int index = bookID_ ? bookPicker_->findData(*bookID_) : 0;
        bookPicker_->setCurrentIndex(std::max(index, 0));
    }
    {
        const QSignalBlocker blocker(yearPicker_);
        yearPicker_->clear();
        const int year = effectiveYear();
        for (const int choice : yearChoices())
            yearPicker_->addItem(QString::number(choice), choice);
        // yearChoices() includes the effective year, so the year looked up here is among the items
        // just added.
        yearPicker_->setCurrentIndex(std::max(yearPicker_->findData(year), 0));
        // A year named in the search beats the picker in effectiveYear(). The picker is therefore
        // disabled while that lasts and shows the search's year, and its tooltip gives the reason.
        const bool fromSearch = searchYear().has_value();
        yearPicker_->setEnabled(!fromSearch);
        yearPicker_->setToolTip(fromSearch ? tr("The year comes from the search") : tr("Year"));
    }
    if (auto* button = kindButtons_->button(static_cast<int>(kind_)))
        button->setChecked(true);
}

// The chosen year must be dropped before the keys are compared, or the report key would still hold
// the year picked for the previous book. The final showReport() brings the new book's name and
// target card at once; the figures follow when the new read and report are done.
void InsightsView::setBookID(std::optional<QUuid> id)
{
    if (id == bookID_)
        return;
    bookID_ = id;
    // Another book goes back to the automatic year (its own, when it has one).
    chosenYear_.reset();
    refreshChoices();
    keysMayHaveChanged();
    if (report_)
        showReport();
}

// Passing no year returns to the automatic one. The year is part of the report key alone, so a
// change here computes a new report from the snapshot at hand and reads nothing from the store.
void InsightsView::setChosenYear(std::optional<int> year)
{
    if (year == chosenYear_)
        return;
    chosenYear_ = year;
    keysMayHaveChanged();
}

void InsightsView::setKind(InsightsReport::Kind kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    refreshChoices();
    keysMayHaveChanged();
}

// Called by the checkbox and by code alike. The member is set first; when the call came from code,
// the box is brought into line with its signal blocked, so that it does not call back in here.
void InsightsView::setIncludesNeedsReview(bool includes)
{
    if (includes == includesNeedsReview_)
        return;
    includesNeedsReview_ = includes;
    if (needsReview_->isChecked() != includes) {
        const QSignalBlocker blocker(needsReview_);
        needsReview_->setChecked(includes);
    }
    keysMayHaveChanged();
}

// Sorting is no part of the report key, so no report is computed. The new order must be stored
// before makeCategoryList() runs, as that reads it both for the rows and for the checked button.
// In the empty state both pointers are null, and the order is just kept for the next list.
void InsightsView::setCategoryOrder(CategoryOrder order)
{
    if (order == categoryOrder_)
        return;
    categoryOrder_ = order;
    // Only the list: the report and the donut stay as they are.
    if (categoryList_ && categoryListHolder_) {
        QWidget* old = categoryList_;
        categoryList_ = makeCategoryList();
        // The layout hands back the old widget's item, which is ours to delete.
        delete categoryListHolder_->replaceWidget(old, categoryList_);
        // deleteLater() leaves the widget alive until control is back in the event loop. It is
        // hidden now so that it does not show through next to its replacement.
        old->hide();
        old->deleteLater();
    }
}

// == derived values ==

std::shared_ptr<core::Book> InsightsView::selectedBook() const
{
    // Gives null both for "All Books" and for an id that is not among the books last fetched, so
    // callers have to test the result.
    if (!bookID_)
        return nullptr;
    for (const auto& book : books_) {
        if (book->id() == *bookID_)
            return book;
    }
    return nullptr;
}

// The first token that names a year wins, be it a year, a month or a quarter. With a token for
// March 2023 followed by one for the year 2024, the result is 2023.
std::optional<int> InsightsView::searchYear() const
{
    for (const Token& token : model_.tokens()) {
        switch (token.kind()) {
        case Token::Kind::year:
            return static_cast<int>(token.payload<qint64>());
        case Token::Kind::month:
            return static_cast<int>(token.payload<Token::Month>().year);
        case Token::Kind::quarter:
            return static_cast<int>(token.payload<Token::Quarter>().year);
        default:
            break;
        }
    }
    return std::nullopt;
}

// When the window itself is showing Needs Review, those receipts count whatever the checkbox says;
// showReport() hides the checkbox in that case.
bool InsightsView::effectiveIncludesNeedsReview() const
{
    return includesNeedsReview_ || model_.scope().kind() == ReceiptFilter::Scope::Kind::needsReview;
}

// Year tokens are left out on purpose. The snapshot then holds the receipts of other years too,
// which gives the year picker its choices and lets the year change without a read; the report
// applies the year afterwards. Month and quarter tokens stay in and do narrow the snapshot. The
// scope is the book picked here, not the window's scope.
ReceiptFilter InsightsView::fetchFilter() const
{
    QList<Token> tokens;
    for (const Token& token : model_.tokens()) {
        if (token.kind() != Token::Kind::year)
            tokens.append(token);
    }
    ReceiptFilter filter(bookID_ ? ReceiptFilter::Scope::book(*bookID_) : ReceiptFilter::Scope::all(),
                         model_.searchText(), tokens);
    filter.version = 2;
    // The card numbers are looked up through the model here, before read() hands a copy of the
    // filter to a worker.
    if (filter.mentionsCards())
        filter = filter.resolvingCards([this](const QUuid& card) { return model_.cardNumbers(card); });
    return filter;
}

// The order of precedence is: the year in the search, the year picked, the selected book's own
// year, then the current year. The current year gives way when the snapshot has receipts but none
// in it: with snapshot years 2022 and 2021 in that order and today in 2025, the result is 2022.
// Before the first snapshot the list is empty and the current year stands.
int InsightsView::effectiveYear() const
{
    if (const auto year = searchYear())
        return *year;
    if (chosenYear_)
        return *chosenYear_;
    if (const auto book = selectedBook(); book && book->year())
        return static_cast<int>(*book->year());
    const int current = personsCalendar().components(foundation::Date::now()).year;
    if (snapshotYears_.isEmpty() || snapshotYears_.contains(current))
        return current;
    return snapshotYears_.first();
}

// Newest first, with the effective year added if no receipt falls in it, so that the picker can
// show it. Snapshot years 2023 and 2021 with 2024 in effect give 2024, 2023, 2021.
QList<int> InsightsView::yearChoices() const
{
    QList<int> years = snapshotYears_;
    const int year = effectiveYear();
    if (!years.contains(year))
        years.append(year);
    std::sort(years.begin(), years.end(), std::greater<int>());
    return years;
}

// == loading ==

void InsightsView::keysMayHaveChanged()
{
    // The one gate to both stages. It may be called after any change, since equal keys start
    // nothing. The data version is part of the key, so changed receipts cause a new read even when
    // the filter is the same.
    const FetchKey fetch{fetchFilter(), model_.dataVersion()};
    if (!fetchKey_ || !(*fetchKey_ == fetch)) {
        fetchKey_ = fetch;
        startRead();
    }
    // Without a snapshot there is no report key. The snapshot's version is part of the key, so
    // fresh facts lead to a new report even if the year, the kind and the review setting stay the
    // same.
    std::optional<ReportKey> report;
    if (snapshot_)
        report = ReportKey{snapshotVersion_, effectiveYear(), kind_, effectiveIncludesNeedsReview()};
    // An empty key can mean that none was compared yet or that there is no snapshot; reportKeySet_
    // tells the two apart. The first call therefore goes through startReport() even though both
    // keys are empty.
    if (!reportKeySet_ || report != reportKey_) {
        reportKeySet_ = true;
        reportKey_ = report;
        startReport();
    }
    refreshChoices();
}

// The generation goes up now and not when the wait ends, so a read still running for the old key
// is discarded even if it finishes during the wait. The first read has nothing on screen to keep
// and starts at once; later ones wait for readDelay while the old report stays visible.
void InsightsView::startRead()
{
    ++fetchGeneration_;
    awaitingRead_ = false;
    if (snapshot_)
        readTimer_.start();
    else
        read();
}

// Runs on the GUI thread and copies what the worker needs: a share of the container, which keeps
// it alive, the filter and the calendar. The worker lambda does not capture this view.
void InsightsView::read()
{
    readTimer_.stop();
    ++readsStarted_;
    awaitingRead_ = true;
    const quint64 generation = fetchGeneration_;
    std::shared_ptr<objectstore::ModelContainer> container = model_.container();
    const ReceiptFilter filter = fetchFilter();
    const foundation::Calendar calendar = personsCalendar();
    BackgroundWork::runInBackground(
        this, QThread::HighPriority,
        [container, filter, calendar]() {
            Loaded loaded;
            {
                // Made and let go on this worker, as its context must be.
                core::InsightsReader reader(container);
                auto snapshot = reader.snapshot(filter);
                // A failed read still yields a snapshot, with a currency code so that a report can
                // be made from it. The view thus leaves the waiting page instead of staying there.
                if (snapshot.ok())
                    loaded.snapshot = std::move(*snapshot);
                else
                    loaded.snapshot.baseCurrencyCode = QStringLiteral("USD");
            }
            // Worked out on the worker as well, because it goes through the facts of the whole
            // snapshot.
            loaded.years = InsightsReport::availableYears(calendar, loaded.snapshot.facts);
            return loaded;
        },
        [this, generation](Loaded loaded) {
            // A newer request has been made since this read began. Its facts are moved into an
            // empty task, so that they are freed on a worker.
            if (generation != fetchGeneration_) {
                BackgroundWork::pool().start([stale = std::move(loaded)] {});
                return;
            }
            awaitingRead_ = false;
            // A hundred thousand facts take a while to free: the old ones go
            // on a worker, not in the GUI thread's time.
            if (snapshot_)
                BackgroundWork::pool().start([old = std::move(*snapshot_)] {});
            // The snapshot, its years and its version must all be in place before the keys are
            // compared: effectiveYear() reads the years, and the raised version is what makes the
            // report key differ. The fetch key is unchanged by this, so no further read follows
            // from the new snapshot itself.
            snapshot_ = std::move(loaded.snapshot);
            snapshotYears_ = std::move(loaded.years);
            ++snapshotVersion_;
            keysMayHaveChanged();
        });
}

// Works on its arguments alone, which is why startReport() can run it on a worker. The report is
// in the base currency, unless that would be empty while receipts in other currencies exist; then
// the currency with the most receipts is used.
InsightsReport InsightsView::yearReport(const QList<core::ReceiptFact>& facts, const QString& baseCurrency,
                                        const InsightsReport::Options& options)
{
    constexpr int merchantLimit = 10;
    InsightsReport report(facts, baseCurrency, options, merchantLimit);
    // Receipts waiting in Needs Review also hold the report to the base currency, as the empty
    // state then tells the person to include them.
    if (report.count() > 0 || report.needsReviewCount() > 0 || report.otherCurrencies().isEmpty())
        return report;
    QString most;
    qint64 mostCount = 0;
    // QMap walks its codes in plain character order: the first of equal
    // counts stays.
    for (auto it = report.otherCurrencies().cbegin(); it != report.otherCurrencies().cend(); ++it) {
        // The comparison is strict, so a tie goes to the earlier code: with CHF 3, EUR 5 and GBP 5
        // the report is in EUR.
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    return InsightsReport(facts, most, options, merchantLimit);
}

// The generation is raised even when there is nothing to compute, so that a report still under way
// is dropped. The flag awaitingReport_ is set again once a new one really starts.
void InsightsView::startReport()
{
    const quint64 generation = ++reportGeneration_;
    awaitingReport_ = false;
    if (!snapshot_ || !reportKey_)
        return;
    ++reportsStarted_;
    awaitingReport_ = true;
    // The options come from the recorded key and not from the current members, so the finished
    // report answers exactly the key it was started for.
    InsightsReport::Options options;
    options.year = reportKey_->year;
    options.kind = reportKey_->kind;
    options.includesNeedsReview = reportKey_->includesNeedsReview;
    options.today = foundation::Date::now();
    options.calendar = personsCalendar();
    BackgroundWork::runInBackground(
        this, QThread::HighPriority,
        [facts = snapshot_->facts, code = snapshot_->baseCurrencyCode, options]() mutable {
            InsightsReport report = yearReport(facts, code, options);
            // Let go here: the work itself is freed on the GUI thread, where
            // it may hold the last share of facts already replaced.
            facts = {};
            return report;
        },
        [this, generation](InsightsReport report) {
            // A later startReport() has overtaken this one; its own result will be shown instead.
            // awaitingReport_ belongs to that later run and is left as it is.
            if (generation != reportGeneration_)
                return;
            awaitingReport_ = false;
            report_ = std::move(report);
            showReport();
        });
}

// == showing ==

bool InsightsView::showsTargets() const
{
    // Target cards stay off until the setting has been stored as true; a missing value counts as
    // off.
    return model_.defaults().boolean(core::BookTargets::showsKey.toString()).value_or(false);
}

// Year, kind, count and currency are taken from the report and not from the pickers, so the
// sentence fits the figures on screen while a newer report is still being computed.
QString InsightsView::summaryText() const
{
    if (!report_)
        return {};
    SummaryInputs inputs;
    inputs.year = report_->options().year;
    if (const auto book = selectedBook())
        inputs.bookName = book->name();
    inputs.kind = report_->options().kind;
    inputs.count = report_->count();
    inputs.currencyCode = report_->currencyCode();
    // Year tokens do not count as a search here, because the first sentence names the year anyway.
    // A search for just the year 2024 gives no "matching the search" sentence, while one for a
    // month does.
    inputs.matchesSearch = !model_.searchText().isEmpty() ||
                           std::any_of(model_.tokens().begin(), model_.tokens().end(),
                                       [](const Token& token) { return token.kind() != Token::Kind::year; });
    inputs.otherCurrencies = report_->otherCurrencies();
    inputs.undatedCount = report_->undatedCount();
    inputs.needsReviewCount = report_->needsReviewCount();
    inputs.includesNeedsReview = report_->options().includesNeedsReview;
    return summaryText(inputs, locale_);
}

// Joins one sentence that is there every time with up to four more, each added if its condition
// holds. For 12 business receipts of 2024 in all books the first reads "2024, all books, business
// only: 12 receipts in USD."
QString InsightsView::summaryText(const SummaryInputs& in, const foundation::Locale& locale)
{
    QStringList sentences;
    const QString book = in.bookName ? *in.bookName : tr("all books");
    QString kind;
    switch (in.kind) {
    case InsightsReport::Kind::all:
        kind = tr("business and personal");
        break;
    case InsightsReport::Kind::business:
        kind = tr("business only");
        break;
    case InsightsReport::Kind::personal:
        kind = tr("personal only");
        break;
    }
    // tr() fills in %n and picks the plural form first; arg() then replaces the four places in a
    // single pass, so a book name that itself contains "%3" is left as written.
    sentences.append(tr("%1, %2, %3: %n receipts in %4.", nullptr, static_cast<int>(in.count))
                         .arg(QString::number(in.year), book, kind, in.currencyCode));
    if (in.matchesSearch)
        sentences.append(tr("Only receipts matching the search."));
    // The counts of all other currencies go into one sentence: EUR 2 and GBP 1 are told as 3
    // receipts, with both codes in the brackets.
    qint64 others = 0;
    for (const qint64 count : in.otherCurrencies)
        others += count;
    if (others > 0) {
        // QMap keeps its codes in plain character order.
        const QStringList codes = in.otherCurrencies.keys();
        sentences.append(
            tr("%n receipts in other currencies (%1) are not included.", nullptr, static_cast<int>(others))
                .arg(foundation::formatAndList(codes, locale)));
    }
    if (in.undatedCount > 0)
        sentences.append(tr("%n receipts have no purchase date and use the day they were added.", nullptr,
                            static_cast<int>(in.undatedCount)));
    if (in.needsReviewCount > 0)
        sentences.append(in.includesNeedsReview ? tr("Includes %n receipts still in Needs Review.", nullptr,
                                                     static_cast<int>(in.needsReviewCount))
                                                : tr("%n receipts still in Needs Review are not counted yet.",
                                                     nullptr, static_cast<int>(in.needsReviewCount)));
    return sentences.join(u' ');
}

// Replaces the sections as a whole and may be called again for the same report, as the target
// card's signals do. The choices row, summary, checkbox and scroll area are kept, so they live on
// from one report to the next.
void InsightsView::showReport()
{
    if (!report_ || !snapshot_)
        return;
    summary_->setText(summaryText());
    // The checkbox appears when it can change something: at least one receipt is waiting, and the
    // window's own scope does not already count them all. Hiding it leaves its state as it was.
    const bool showsCheckbox =
        report_->needsReviewCount() >= 1 && model_.scope().kind() != ReceiptFilter::Scope::Kind::needsReview;
    needsReview_->setVisible(showsCheckbox);
    QWidget* next = report_->count() == 0 ? makeEmptyState() : makeSections();
    if (sections_) {
        // replaceWidget() puts the new sections in the old ones' place and returns the old layout
        // item, which the caller has to delete. The old widget itself is not deleted by that and
        // goes through deleteLater().
        delete column_->replaceWidget(sections_, next);
        sections_->hide();
        sections_->deleteLater();
    } else {
        // The first time, the column holds the choices row, the summary, the checkbox and the
        // stretch. Its count is 4, so the sections go in at index 3, just before the stretch.
        column_->insertWidget(column_->count() - 1, next);
    }
    sections_ = next;
    refreshChoices();
    pages_->setCurrentWidget(scroll_);
    // Sent last, when the new sections are in the layout and the report page is the one shown.
    Q_EMIT reportShown();
}

QWidget* InsightsView::makeEmptyState()
{
    // Both pointers still refer to widgets in the sections about to be deleted. Clearing them
    // keeps setCategoryOrder() from touching those once they are gone.
    categoryList_ = nullptr;
    categoryListHolder_ = nullptr;
    const QString year = QString::number(report_->options().year);
    // A year whose receipts all wait in Needs Review has receipts: it is
    // only that none is counted yet.
    const bool waiting = report_->needsReviewCount() > 0;
    auto* empty = new EmptyContentView(u"chart.bar.xaxis", waiting ? tr("Nothing counted in %1 yet").arg(year)
                                                                   : tr("No receipts in %1").arg(year));
    empty->setObjectName(QStringLiteral("insightsEmpty"));
    empty->addDescription(waiting ? tr("Its receipts are still in Needs Review: include them above, or "
                                       "review them first.")
                                  : tr("Choose another year or book, or clear the search."));
    empty->setMinimumHeight(240);
    return empty;
}

// Builds the whole report anew from report_, from top to bottom. The widget has no parent yet; it
// gets one when showReport() puts it into the column.
QWidget* InsightsView::makeSections()
{
    auto* sections = new QWidget;
    sections->setObjectName(QStringLiteral("insightsSections"));
    auto* layout = new QVBoxLayout(sections);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    const auto book = selectedBook();
    // The card needs three things: the setting turned on, a selected book that is among the
    // fetched ones, and an entry for that book in the model's progress.
    if (showsTargets() && book) {
        const auto progress = model_.bookProgress().constFind(book->id());
        if (progress != model_.bookProgress().constEnd())
            // A book's target and spending are in the library's currency,
            // whichever the report is in.
            layout->addWidget(new BookTargetCard(*book, *progress, snapshot_->baseCurrencyCode, locale_,
                                                 foundation::Date::now(), sections));
    }
    layout->addWidget(makeFigureTiles());
    auto* monthly = new Card(tr("By Month"), new MonthlyChart(*report_, locale_), sections);
    monthly->setObjectName(QStringLiteral("byMonth"));
    layout->addWidget(monthly);
    auto* category = new Card(tr("By Category"), makeCategorySection(), sections);
    category->setObjectName(QStringLiteral("byCategory"));
    layout->addWidget(category);
    auto* merchants = new Card(tr("Top Merchants"), makeMerchantList());
    merchants->setObjectName(QStringLiteral("topMerchants"));
    auto* payments = new Card(tr("How You Paid"), makePaymentList());
    payments->setObjectName(QStringLiteral("howYouPaid"));
    // The two cards are made without a parent and handed to the pair, which sets them side by side
    // or one above the other by the width it gets.
    layout->addWidget(new AdaptivePair(merchants, payments, 20, 20, sections));
    auto* tax = new Card(tr("Tax Summary"), new TaxSummaryTable(*report_, locale_), sections);
    tax->setObjectName(QStringLiteral("taxSummary"));
    layout->addWidget(tax);
    return sections;
}

QString InsightsView::changeText(double change, const foundation::Locale& locale)
{
    return foundation::formatPercent(change, 0, 0, true, locale);
}

QWidget* InsightsView::makeFigureTiles()
{
    auto* tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("figureTiles"));
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QString& code = report_->currencyCode();
    auto* spent = new AmountText(report_->total(), code);
    spent->setLocale(locale_);
    row->addWidget(new Tile(tr("Spent"), spent, tiles));
    row->addWidget(new Tile(tr("Receipts"),
                            ScreenStyle::plainLabel(foundation::formatInteger(report_->count(), locale_)),
                            tiles));
    // The tile needs both a comparison and a change worked out from it; if either is missing, the
    // row simply goes without it. For a full year the caption names the year before, so a report
    // for 2024 says "vs. 2023".
    if (const auto& comparison = report_->comparison()) {
        if (const auto change = comparison->change()) {
            const QString caption = comparison->isYearToDate
                                        ? tr("vs. same period last year")
                                        : tr("vs. %1").arg(QString::number(report_->options().year - 1));
            auto* value = ScreenStyle::plainLabel(changeText(*change, locale_));
            auto* tile = new Tile(caption, value, tiles);
            // More spending than before is orange; less, or exactly as much, is green.
            ScreenStyle::setTextColor(value, *change > 0 ? ScreenStyle::orange() : ScreenStyle::green());
            tile->setObjectName(QStringLiteral("comparisonTile"));
            row->addWidget(tile);
        }
    }
    const Decimal deductible = report_->taxSummary().scheduleCTotal();
    if (deductible > Decimal(0)) {
        auto* value = new AmountText(deductible, code);
        value->setLocale(locale_);
        auto* tile = new Tile(tr("Business deductible"), value, tiles);
        tile->setObjectName(QStringLiteral("deductibleTile"));
        row->addWidget(tile);
    }
    row->addStretch(1);
    return tiles;
}

// The part as a fraction of the whole: 25 of 200 gives 0.125. A whole of zero or below, as refunds
// can cause, gives 0 and avoids the division. The result is not clamped: with refunds elsewhere, a
// category of 120 in a total of 100 gives 1.2.
double InsightsView::share(const Decimal& part, const Decimal& whole)
{
    if (!(whole > Decimal(0)))
        return 0;
    return (part / whole).toDouble();
}

// The length of a merchant's bar relative to the largest one: 30 against 120 gives 0.25, and the
// largest gives 1. Totals below zero get no bar, and neither does any merchant when the largest is
// not above zero.
double InsightsView::merchantFraction(const Decimal& total, const Decimal& largest)
{
    if (!(largest > Decimal(0)))
        return 0;
    const double fraction = (total / largest).toDouble();
    return std::isnan(fraction) || fraction < 0 ? 0 : fraction;
}

QWidget* InsightsView::makeCategorySection()
{
    auto* donut = new CategoryDonut(*report_);
    donut->setObjectName(QStringLiteral("categoryDonut"));
    donut->setFixedSize(240, 240);
    donut->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The list sits in a holder of its own so that setCategoryOrder() can swap it without touching
    // the donut or the pair around them. The stretch below keeps a short list at the top.
    auto* listHolder = new QWidget;
    categoryListHolder_ = new QVBoxLayout(listHolder);
    categoryListHolder_->setContentsMargins(0, 0, 0, 0);
    categoryList_ = makeCategoryList();
    categoryListHolder_->addWidget(categoryList_);
    categoryListHolder_->addStretch(1);
    auto* pair = new AdaptivePair(donut, listHolder, 24, 16);
    // setArranged() calls this at once as well as on later changes, so the donut has the right
    // size from the start: 240 beside the list, 220 above it.
    pair->setArranged([donut](bool sideBySide) {
        const int side = sideBySide ? 240 : 220;
        donut->setFixedSize(side, side);
    });
    return pair;
}

// By amount, the report's own order is used as it comes. By name, a copy is sorted, so the report
// and the donut drawn from it are not affected. A group without a name is compared as empty text,
// not as the "Uncategorized" shown in its row.
QList<InsightsReport::Group> InsightsView::listedCategories() const
{
    if (!report_)
        return {};
    QList<InsightsReport::Group> groups = report_->categories();
    if (categoryOrder_ == CategoryOrder::name)
        std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
            return foundation::text::localizedStandardCompare(a.name.value_or(QString()),
                                                              b.name.value_or(QString())) < 0;
        });
    return groups;
}

// Makes the sort buttons together with the rows, because setCategoryOrder() replaces the two as
// one widget. Its rows hold badge, name, count, amount and share of the report's total.
QWidget* InsightsView::makeCategoryList()
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("categoryList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* sort = new QWidget(list);
    sort->setObjectName(QStringLiteral("categorySort"));
    sort->setAccessibleName(tr("Sort"));
    sort->setStyleSheet(segmentStyle);
    auto* sortRow = new QHBoxLayout(sort);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->setSpacing(0);
    auto* group = new QButtonGroup(sort);
    const std::pair<CategoryOrder, QString> orders[] = {{CategoryOrder::amount, tr("By Amount")},
                                                        {CategoryOrder::name, tr("By Name")}};
    for (const auto& [order, title] : orders) {
        auto* button = new QPushButton(title, sort);
        button->setCheckable(true);
        button->setChecked(order == categoryOrder_);
        button->setObjectName(order == CategoryOrder::amount ? QStringLiteral("byAmount")
                                                             : QStringLiteral("byName"));
        group->addButton(button, static_cast<int>(order));
        sortRow->addWidget(button);
    }
    sortRow->addStretch(1);
    // Deferred: the list that holds the button is replaced.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        QTimer::singleShot(0, this, [this, id] { setCategoryOrder(static_cast<CategoryOrder>(id)); });
    });
    column->addWidget(sort);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    int row = 0;
    const QString& code = report_->currencyCode();
    for (const auto& category : listedCategories()) {
        // A group without a category of its own has no symbol or colour, so a tray in grey takes
        // their place.
        grid->addWidget(new CategoryBadge(category.symbolName.value_or(QStringLiteral("tray")),
                                          category.colorHex.value_or(QStringLiteral("#8E8E93")), list),
                        row, 0);
        auto* name = calloutLabel(category.name.value_or(tr("Uncategorized")), list);
        grid->addWidget(name, row, 1);
        grid->addWidget(secondaryCount(foundation::formatInteger(category.count, locale_), list), row, 2,
                        Qt::AlignRight);
        grid->addWidget(calloutAmount(category.total, code, locale_, list), row, 3, Qt::AlignRight);
        grid->addWidget(secondaryCount(foundation::formatPercent(share(category.total, report_->total()), 0,
                                                                 0, false, locale_),
                                       list),
                        row, 4, Qt::AlignRight);
        ++row;
    }
    // Column 5 holds nothing and takes the spare width, which keeps the five real columns close
    // together at the left.
    grid->setColumnStretch(5, 1);
    column->addLayout(grid);
    return list;
}

QWidget* InsightsView::makeMerchantList()
{
    if (report_->merchants().isEmpty()) {
        auto* none = calloutLabel(tr("No merchant names yet."), nullptr);
        ScreenStyle::setSecondary(none);
        return none;
    }
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("merchantList"));
    auto* grid = new QGridLayout(list);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // The merchants are not assumed to come largest first; the first total is a starting value for
    // the loop. Reading it relies on the check for an empty list above.
    Decimal largest = report_->merchants().first().total;
    for (const auto& merchant : report_->merchants())
        largest = std::max(largest, merchant.total);
    int row = 0;
    for (const auto& merchant : report_->merchants()) {
        auto* name = calloutLabel(QString(), list);
        name->setMaximumWidth(200);
        const QString full = merchant.name.value_or(QString());
        // The name is cut to the same 200 the label may be wide, measured with the label's own
        // font, so the text style has to be set before. The full name stays available in the
        // tooltip and the accessible name.
        name->setText(name->fontMetrics().elidedText(full, Qt::ElideRight, 200));
        name->setToolTip(ScreenStyle::plainToolTip(full));
        grid->addWidget(name, row, 0);
        grid->addWidget(new MerchantBar(merchantFraction(merchant.total, largest), list), row, 1);
        auto* amount =
            secondaryCount(core::MoneyInput::format(merchant.total, report_->currencyCode(), locale_), list);
        grid->addWidget(amount, row, 2, Qt::AlignRight);
        // Set after the amount exists, as its text is part of it: a screen reader gets the uncut
        // name and the amount together.
        name->setAccessibleName(full + QStringLiteral(", ") + amount->text());
        ++row;
    }
    grid->setColumnStretch(1, 1);
    return list;
}

// Lists the payment methods with count and amount, then a line, then the business and personal
// totals. All share one grid, so the totals stand right under the amounts.
QWidget* InsightsView::makePaymentList()
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("paymentList"));
    auto* grid = new QGridLayout(list);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    const QString& code = report_->currencyCode();
    int row = 0;
    for (const auto& method : report_->paymentMethods()) {
        grid->addWidget(calloutLabel(StateTitles::paymentMethod(method.method), list), row, 0);
        grid->addWidget(secondaryCount(foundation::formatInteger(method.count, locale_), list), row, 1,
                        Qt::AlignRight);
        grid->addWidget(calloutAmount(method.total, code, locale_, list), row, 2, Qt::AlignRight);
        ++row;
    }
    auto* divider = new QFrame(list);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // An ignored width keeps the line from adding to the width the list asks for, which the
    // AdaptivePair around it uses to decide between its arrangements.
    divider->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    grid->addWidget(divider, row++, 0, 1, 3);
    const std::pair<QString, Decimal> totals[] = {{tr("Business"), report_->businessTotal()},
                                                  {tr("Personal"), report_->personalTotal()}};
    for (const auto& [title, total] : totals) {
        grid->addWidget(calloutLabel(title, list), row, 0);
        grid->addWidget(pixel(list), row, 1);
        grid->addWidget(calloutAmount(total, code, locale_, list), row, 2, Qt::AlignRight);
        ++row;
    }
    // The titles' column takes the spare width, which moves the counts and amounts to the right
    // edge of the card.
    grid->setColumnStretch(0, 1);
    return list;
}

} // namespace qb::ui
