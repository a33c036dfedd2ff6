/*
 * Shows the recurring bills of one month, with those still missing from earlier months above them,
 * and passes the rows' commands on to the library, the receipt actions and the capture
 * coordinator. load reads the currency, the templates and the checklist into members, and
 * showTemplates and rebuild make the widgets from these. Commands don't edit the widgets: the
 * model's change signals schedule another load, which makes the rows afresh. Because that discards
 * the old rows, rebuild waits while one has a menu open or a drag over it, and is made up for when
 * the row reports its release. The reading queue takes a shorter way and updates the footer and
 * the rows in place.
 */
#include "RecurringBillsView.h"

#include "AddBillReceiptSheet.h"
#include "BillRow.h"
#include "TemplatesPanel.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormat.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qb::ui {

namespace RB = core::RecurringBills;

namespace {

// Months are Gregorian here whatever calendar the user has set. The month shown, the comparison
// with the current month and the checklist all go through this function; a month start made with
// another calendar would not compare equal.
foundation::Calendar billsCalendar()
{
    return foundation::Calendar::current().gregorianEquivalent();
}

// A plain frame line is drawn in the window text colour, so thinning that one role to 15 percent
// gives a faint line that suits light and dark palettes.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.15);
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

} // namespace

// The model and the actions are kept by reference and must outlive the view. The capture
// coordinator may be null: rows then refuse drops and Read Again does nothing. The layout and the
// templates holder have to exist before load, which puts widgets into both.
RecurringBillsView::RecurringBillsView(LibraryModel& model, ReceiptActions& actions,
                                       CaptureCoordinator* capture, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , actions_(actions)
    , capture_(capture)
    , locale_(foundation::Locale::current())
    , month_(RB::startOfMonth(foundation::Date::now(), billsCalendar()))
{
    setObjectName(QStringLiteral("recurringBillsView"));
    setWindowTitle(tr("Recurring Bills"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    templatesHolder_ = new QWidget(this);
    templatesHolder_->setObjectName(QStringLiteral("templatesHolder"));
    auto* holder = new QVBoxLayout(templatesHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    // The divider goes in first; showTemplates later inserts the panel at position 0, above it.
    holder->addWidget(divider(templatesHolder_));
    templatesHolder_->setVisible(false);
    // The holder is the first item of the layout, and rebuild appends the content after it, so the
    // templates stay on top.
    layout_->addWidget(templatesHolder_);
    // Every save of the library (this screen's own included) reads again,
    // once for a burst of them.
    connect(&model_, &LibraryModel::dataVersionChanged, this, &RecurringBillsView::scheduleLoad);
    connect(&model_, &LibraryModel::reloaded, this, &RecurringBillsView::scheduleLoad);
    // The reading queue changes what the footer and the lines say, not the
    // checklist: the receipts it reads come back with a save.
    if (capture_) {
        connect(capture_, &CaptureCoordinator::queuedCountChanged, this, &RecurringBillsView::refreshReading);
        connect(capture_, &CaptureCoordinator::preparingRecognitionChanged, this,
                &RecurringBillsView::refreshPreparing);
    }
    // The first read runs directly rather than through scheduleLoad, so the view has its content
    // as soon as it is constructed.
    load();
}

RecurringBillsView::~RecurringBillsView() = default;

// Further calls before the timer fires are covered by the flag, so three saves in a row cause one
// load. Waiting for the event loop also means that a row's own click handler has returned before
// the row is replaced.
void RecurringBillsView::scheduleLoad()
{
    if (loadScheduled_)
        return;
    loadScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the load, so a change signalled while it runs schedules another one
        // instead of being swallowed.
        loadScheduled_ = false;
        load();
    });
}

// Each of the three reads has its own fallback, so a failure in one leaves the others in use: US
// dollars for the currency, no templates, and an empty checklist for the month. The currency is
// read before rebuild because the rows take it as their last resort.
void RecurringBillsView::load()
{
    ++loadsDone_;
    objectstore::ModelContext& context = model_.mainContext();
    auto settings = core::LibrarySettings::current(context, core::RegionProfile::unitedStates);
    currency_ = settings.ok() && *settings ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
    auto templates = RB::templates(context);
    templates_ = templates.ok() ? *templates : QList<std::shared_ptr<core::Merchant>>();
    auto loaded = RB::checklist(month_, context, foundation::Date::now(), billsCalendar());
    RB::Checklist next = loaded.ok() ? *loaded : RB::Checklist{month_, {}, {}};
    // The section of missing bills gets its starting state just when another month comes up: four
    // bills show expanded, five collapsed. A reload of the same month keeps what the user chose.
    // The old checklist is needed for this test, so it is replaced afterwards.
    if (!checklist_ || checklist_->month != next.month)
        showsStillMissing_ = next.stillMissing.size() < 5;
    checklist_ = std::move(next);
    showTemplates();
    // May be put off by a row that holds on. checklist_ is then newer than the rows on screen
    // until the rebuild is made up for.
    rebuild();
}

void RecurringBillsView::showTemplates()
{
    // Once the panel's callback has set templatesLater_, loads no longer bring the panel back,
    // whatever templates they find.
    const bool shows = !templates_.isEmpty() && !templatesLater_;
    // An unchanged list keeps the panel itself, so a reload after some other save doesn't disturb
    // choices being made in it.
    if (panel_ && shows && panel_->templates() == templates_) {
        templatesHolder_->setVisible(true);
        return;
    }
    // Another list of templates came (an import, a rename elsewhere): its
    // panel keeps the ticks of the merchants it still offers.
    RB::ScheduleChoices kept;
    if (panel_) {
        for (const auto& [merchant, schedule] : panel_->schedules()) {
            if (templates_.contains(merchant))
                kept.emplace(merchant, schedule);
        }
        panel_->hide();
        // This can run from within the panel's own callback. Deleting the panel at once would
        // destroy the function that is still executing.
        panel_->deleteLater();
        panel_ = nullptr;
    }
    if (shows) {
        auto* panel = new TemplatesPanel(
            templates_,
            [this] {
                templatesLater_ = true;
                showTemplates();
            },
            // The templates applied are those the panel offers, not a fresh fetch.
            [this](const QList<std::shared_ptr<core::Merchant>>& offered,
                   const RB::ScheduleChoices& choices) { actions_.setBillSchedule(offered, choices); },
            templatesHolder_);
        // Choices for merchants no longer offered were left out above, so the panel gets schedules
        // just for templates it lists.
        panel->setSchedules(kept);
        // The constructor gave the holder a QVBoxLayout, which is what makes this cast valid.
        static_cast<QVBoxLayout*>(templatesHolder_->layout())->insertWidget(0, panel);
        panel_ = panel;
    }
    templatesHolder_->setVisible(shows);
}

// Negative counts go back, so -1 from January 2026 shows December 2025. If the calendar can't work
// out the date, the month stays and nothing is read again.
void RecurringBillsView::moveMonths(int months)
{
    if (const auto moved = billsCalendar().addingMonths(month_, months)) {
        month_ = RB::startOfMonth(*moved, billsCalendar());
        load();
    }
}

void RecurringBillsView::showThisMonth()
{
    month_ = RB::startOfMonth(foundation::Date::now(), billsCalendar());
    load();
}

// Both sides are month starts made with the same calendar, so comparing the two dates is enough to
// compare the months.
bool RecurringBillsView::showsThisMonth() const
{
    return month_ == RB::startOfMonth(foundation::Date::now(), billsCalendar());
}

// Nothing is read again: the rows are made anew from the checklist at hand. If a row holds on, the
// new state is kept and shows with the postponed rebuild.
void RecurringBillsView::setShowsStillMissing(bool shows)
{
    if (shows == showsStillMissing_)
        return;
    showsStillMissing_ = shows;
    rebuild();
}

QString RecurringBillsView::monthTitle() const
{
    return BillRow::monthTitle(month_, locale_);
}

// Skipped bills count on neither side: of five lines with one skipped and two received this says
// "2 of 4 received". Bills still missing from earlier months are not included. The text is empty
// when nothing is due, and the footer then leaves the label out.
QString RecurringBillsView::countText() const
{
    if (!checklist_)
        return {};
    qsizetype due = 0;
    qsizetype received = 0;
    for (const RB::Line& line : checklist_->lines) {
        if (line.status == RB::Status::skipped)
            continue;
        ++due;
        if (line.status == RB::Status::received)
            ++received;
    }
    if (due == 0)
        return {};
    return tr("%1 of %2 received").arg(received).arg(due);
}

QList<BillRow*> RecurringBillsView::rows() const
{
    return rows_;
}

// Goes from the most certain source to the least: the line's first receipt, the expected amount's
// own code, the merchant's latest receipt, then the library's currency. A bill expected at 20
// without a code, whose latest receipt was in EUR, is therefore in EUR even in a USD library.
QString RecurringBillsView::lineCurrency(const RB::Line& line, const QString& library)
{
    if (!line.receipts.isEmpty())
        return line.receipts.first()->currencyCode();
    if (line.expectedAmount && !line.expectedAmount->currencyCode.isEmpty())
        return line.expectedAmount->currencyCode;
    // A default amount has no currency of its own: it is in the one the
    // bill comes in.
    std::shared_ptr<core::Receipt> latest;
    if (line.merchant) {
        for (const auto& receipt : line.merchant->receipts()) {
            // Deleted receipts don't count. Of several with the same date, the first in the
            // merchant's list stays, as just a later date replaces it.
            if (!receipt->deletedAt() && (!latest || receipt->effectiveDate() > latest->effectiveDate()))
                latest = receipt;
        }
    }
    return latest ? latest->currencyCode() : library;
}

QString RecurringBillsView::lineCurrency(const RB::Line& line) const
{
    return lineCurrency(line, currency_);
}

bool RecurringBillsView::rowsHoldOn() const
{
    return std::any_of(rows_.begin(), rows_.end(), [](const BillRow* row) { return row->holdsOn(); });
}

// Rows report a release even when no rebuild was put off, and another row may still be holding on,
// so both are checked.
void RecurringBillsView::rebuildIfReleased()
{
    // A read already due (the menu's own action saved) rebuilds by itself.
    if (rebuildPending_ && !loadScheduled_ && !rowsHoldOn())
        rebuild();
}

void RecurringBillsView::rebuild()
{
    // A line whose menu is open or that a drag is over stays until that
    // ends; then the lines are made again from what was loaded meanwhile.
    if (rowsHoldOn()) {
        rebuildPending_ = true;
        return;
    }
    rebuildPending_ = false;
    // The list is about to be replaced by a new one that starts at the top, so its position is
    // read first and put back at the end. It stays 0 when there was no list before.
    int scrolled = 0;
    if (content_) {
        if (auto* scroll = content_->findChild<QScrollArea*>(QStringLiteral("billsList")))
            scrolled = scroll->verticalScrollBar()->value();
        layout_->removeWidget(content_);
        content_->hide();
        // A rebuild often starts from a click on a button inside this very content, such as the
        // month arrows, so the old widgets are hidden now and deleted once that click has been
        // handled.
        content_->deleteLater();
    }
    // These point into the content just discarded. Emptying them at once keeps refreshPreparing,
    // rowsHoldOn and refreshReading from reaching widgets that are about to be deleted; makeRow
    // and makeFooter fill them again.
    rows_.clear();
    reading_ = nullptr;
    readingText_ = nullptr;
    // Set before the parts are made, since makeHeader, makeBody and makeFooter all use content_ as
    // their parent.
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This asks the model whether there are recurring merchants at all, not whether this month has
    // bills. A month without bills keeps its header, so the user can move on, and makeBody says
    // that nothing is due.
    if (model_.recurringMerchants().isEmpty()) {
        auto* empty = new EmptyContentView(u"calendar.badge.clock", tr("No Recurring Bills"), content_);
        empty->setObjectName(QStringLiteral("noRecurringBills"));
        empty->addDescription(
            tr("Bills you pay every month, quarter or year, such as your phone, internet or "
               "insurance, are listed here, so you can see which receipts are still missing. "
               "Right-click a receipt from one and choose Expect Every Month, or set a "
               "merchant to repeat in Settings > Merchants."));
        column->addWidget(empty, 1);
    } else {
        column->addWidget(makeHeader());
        column->addWidget(divider(content_));
        column->addWidget(makeBody(), 1);
        column->addWidget(divider(content_));
        column->addWidget(makeFooter());
        // A new scroll area has no range until it is laid out, and a value set now would be cut to
        // that. The timer waits for the layout, and having the scroll area as its context cancels
        // it if another rebuild deletes the area first.
        if (auto* scroll = content_->findChild<QScrollArea*>(QStringLiteral("billsList")))
            QTimer::singleShot(0, scroll,
                               [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
    }
    layout_->addWidget(content_);
}

// Does nothing while there is no footer, as in the view without recurring merchants. makeFooter
// calls it too, for the starting state. An empty queue hides the whole group.
void RecurringBillsView::refreshReading()
{
    if (!reading_ || !readingText_)
        return;
    const int queued = capture_ ? capture_->queuedCount() : 0;
    readingText_->setText(tr("Reading %1").arg(queued));
    reading_->setVisible(queued >= 1);
}

// Reaches the rows that exist now; those made later get the same state from makeRow.
void RecurringBillsView::refreshPreparing()
{
    const bool preparing = capture_ && capture_->preparingRecognition();
    for (BillRow* row : std::as_const(rows_))
        row->setPreparingRecognition(preparing);
}

QWidget* RecurringBillsView::makeHeader()
{
    auto* header = new QWidget(content_);
    header->setObjectName(QStringLiteral("billsHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    auto* title = ScreenStyle::plainLabel(monthTitle(), header);
    title->setObjectName(QStringLiteral("monthTitle"));
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::title2, QFont::DemiBold);
    row->addWidget(title);
    row->addStretch(1);
    auto* group = new QHBoxLayout;
    group->setSpacing(0);
    auto* previous = new QToolButton(header);
    previous->setObjectName(QStringLiteral("previousMonth"));
    previous->setIcon(Symbols::icon(u"chevron.left"));
    // A tool button in its default style shows the text just when its icon is empty, so the arrow
    // character is there for a symbol that could not be found.
    previous->setText(QStringLiteral("‹"));
    previous->setToolTip(tr("Previous month"));
    previous->setAccessibleName(tr("Previous month"));
    connect(previous, &QToolButton::clicked, this, [this] { moveMonths(-1); });
    auto* today = new QPushButton(tr("This Month"), header);
    today->setObjectName(QStringLiteral("thisMonth"));
    // Decided when the header is made, and thus brought up to date by each rebuild.
    today->setEnabled(!showsThisMonth());
    connect(today, &QPushButton::clicked, this, &RecurringBillsView::showThisMonth);
    auto* next = new QToolButton(header);
    next->setObjectName(QStringLiteral("nextMonth"));
    next->setIcon(Symbols::icon(u"chevron.right"));
    next->setText(QStringLiteral("›"));
    next->setToolTip(tr("Next month"));
    next->setAccessibleName(tr("Next month"));
    connect(next, &QToolButton::clicked, this, [this] { moveMonths(1); });
    group->addWidget(previous);
    group->addWidget(today);
    group->addWidget(next);
    row->addLayout(group);
    return header;
}

// The callbacks hold copies of the line and a shared pointer to its merchant, never references
// into checklist_, which a load can replace while the row is held. The row is made without a
// parent and gets one when the caller adds it to a layout.
BillRow* RecurringBillsView::makeRow(const RB::Line& line, bool showsMonth)
{
    BillRow::Actions acts;
    // Without a capture coordinator nothing could read the receipt, so it is left marked as
    // failed. Otherwise the new state is saved first and the receipt queued after that, by its id.
    acts.readAgain = [this](const std::shared_ptr<core::Receipt>& receipt) {
        if (!capture_)
            return;
        receipt->setExtractionState(core::ExtractionState::pending);
        (void)model_.saveNow();
        capture_->enqueueForReading(receipt->id());
    };
    const std::shared_ptr<core::Merchant> merchant = line.merchant;
    acts.answer = [this, merchant](const QString& name, bool same) {
        actions_.decideBillName(name, same, *merchant);
    };
    acts.show = [this](const QUuid& id) { model_.showReceiptInAll(id); };
    acts.add = [this, line] { openAddSheet(line); };
    acts.stop = [this, line] { actions_.stopBillAfter(line); };
    acts.remove = [this, merchant] { confirmRemoval(merchant); };
    acts.skip = [this, line](bool skipped) { actions_.setBillSkipped(skipped, line); };
    acts.drop = [this, line](const QMimeData& data) { return dropOnLine(data, line); };
    auto* row = new BillRow(line, showsMonth, lineCurrency(line), locale_, RB::readNameToOffer(line),
                            capture_ && capture_->preparingRecognition(), std::move(acts));
    connect(row, &BillRow::released, this, &RecurringBillsView::rebuildIfReleased);
    // Added in the order of display: the missing bills if expanded, then the month's own.
    rows_.append(row);
    return row;
}

QWidget* RecurringBillsView::makeBody()
{
    // Missing bills count even while their section is collapsed, so the section's header stays
    // reachable in a month with nothing due itself.
    const bool hasLines = checklist_ && (!checklist_->lines.isEmpty() || !checklist_->stillMissing.isEmpty());
    if (!checklist_)
        return new QWidget(content_);
    if (!hasLines) {
        auto* empty = new EmptyContentView(u"calendar", tr("No bills due in %1").arg(monthTitle()), content_);
        empty->setObjectName(QStringLiteral("noBillsDue"));
        return empty;
    }
    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("billsList"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list takes the width of the viewport. With the horizontal bar switched off, this is what
    // makes long notices and questions wrap instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(2);
    // Space, heading and divider, shared by both sections. It adds to the column right away, so it
    // must be called before the section's rows are added.
    const auto sectionHeader = [&](QWidget* widget) {
        column->addSpacing(8);
        column->addWidget(widget);
        column->addWidget(divider(list));
    };
    if (!checklist_->stillMissing.isEmpty()) {
        auto* header = new QWidget(list);
        header->setObjectName(QStringLiteral("stillMissingHeader"));
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* toggle = new QToolButton(header);
        toggle->setObjectName(QStringLiteral("stillMissingToggle"));
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(showsStillMissing_ ? Qt::DownArrow : Qt::RightArrow);
        toggle->setText(tr("Still missing (%1)").arg(checklist_->stillMissing.size()));
        toggle->setAccessibleDescription(showsStillMissing_ ? tr("Expanded") : tr("Collapsed"));
        QFont bold = toggle->font();
        bold.setWeight(QFont::DemiBold);
        toggle->setFont(bold);
        connect(toggle, &QToolButton::clicked, this, [this] { setShowsStillMissing(!showsStillMissing_); });
        row->addWidget(toggle);
        row->addStretch(1);
        auto* skipAllButton = new QPushButton(tr("Skip All"), header);
        skipAllButton->setObjectName(QStringLiteral("skipAll"));
        skipAllButton->setFlat(true);
        skipAllButton->setToolTip(tr("Mark every bill still missing from earlier months as skipped"));
        connect(skipAllButton, &QPushButton::clicked, this, [this] {
            auto* box = new QMessageBox(QMessageBox::Question, tr("Recurring Bills"),
                                        tr("Skip %1 bills still missing from earlier months?")
                                            .arg(checklist_ ? checklist_->stillMissing.size() : 0),
                                        QMessageBox::NoButton, this);
            box->setInformativeText(
                tr("They stop counting as missing. You can undo a skip from that month’s list."));
            box->setObjectName(QStringLiteral("skipAllConfirmation"));
            QPushButton* confirm = box->addButton(tr("Skip All"), QMessageBox::AcceptRole);
            box->addButton(tr("Cancel"), QMessageBox::RejectRole);
            // The box is opened without waiting and deletes itself when closed. Its parent is the
            // view rather than content_, so a rebuild while it is open doesn't take it away.
            box->setAttribute(Qt::WA_DeleteOnClose);
            ScreenStyle::showPlainTexts(*box);
            // Just the confirming button acts; Cancel and closing the box leave the bills as they
            // are.
            connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
                if (button == confirm)
                    skipAll();
            });
            box->open();
        });
        row->addWidget(skipAllButton);
        auto* hide = new QPushButton(showsStillMissing_ ? tr("Hide") : tr("Show All"), header);
        hide->setObjectName(QStringLiteral("stillMissingHide"));
        hide->setFlat(true);
        connect(hide, &QPushButton::clicked, this, [this] { setShowsStillMissing(!showsStillMissing_); });
        row->addWidget(hide);
        sectionHeader(header);
        // A collapsed section has no rows at all rather than hidden ones, so rows() leaves its
        // bills out and nothing can be dropped on them.
        if (showsStillMissing_) {
            // These lines can come from different months, so each names its own; the rows below
            // stand under a heading with the month and don't.
            for (const RB::Line& line : checklist_->stillMissing)
                column->addWidget(makeRow(line, true));
        }
    }
    if (!checklist_->lines.isEmpty()) {
        auto* title = ScreenStyle::plainLabel(monthTitle(), list);
        title->setObjectName(QStringLiteral("monthSection"));
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        ScreenStyle::setSecondary(title);
        sectionHeader(title);
        for (const RB::Line& line : checklist_->lines)
            column->addWidget(makeRow(line, false));
    }
    // Takes up the spare height, so a short list stays at the top with its rows close together.
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

QWidget* RecurringBillsView::makeFooter()
{
    auto* footer = new QWidget(content_);
    footer->setObjectName(QStringLiteral("billsFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 8, 20, 8);
    const auto secondary = [&](const QString& text) {
        auto* label = ScreenStyle::plainLabel(text, footer);
        ScreenStyle::setTextStyle(label, ScreenStyle::TextStyle::callout);
        ScreenStyle::setSecondary(label);
        return label;
    };
    const QString count = countText();
    if (!count.isEmpty()) {
        auto* label = secondary(count);
        label->setObjectName(QStringLiteral("billsCount"));
        row->addWidget(label);
    }
    row->addStretch(1);
    // Shown and counted in place as the reading queue changes.
    reading_ = new QWidget(footer);
    reading_->setObjectName(QStringLiteral("billsReading"));
    auto* reading = new QHBoxLayout(reading_);
    reading->setContentsMargins(0, 0, 0, 0);
    auto* progress = new QProgressBar(reading_);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(40, 6);
    reading->addWidget(progress);
    // Left empty here, since refreshReading writes the count. That call needs reading_ and
    // readingText_ both set, so it follows below.
    readingText_ = secondary(QString());
    readingText_->setObjectName(QStringLiteral("billsReadingCount"));
    reading->addWidget(readingText_);
    // The dot belongs to the reading group, so it disappears along with it and doesn't stand alone
    // before the hint.
    reading->addWidget(secondary(QStringLiteral("·")));
    row->addWidget(reading_);
    refreshReading();
    row->addWidget(secondary(tr("Drop a bill’s PDF or photo on its line to add it.")));
    return footer;
}

// Covers just the bills from earlier months; the lines of the month shown are left alone.
void RecurringBillsView::skipAll()
{
    if (checklist_)
        actions_.skipAllMissing(checklist_->stillMissing);
}

// One sheet at a time: an earlier one is closed first. The view is the parent, so a rebuild that
// discards the row leaves the sheet open, and it deletes itself once closed.
void RecurringBillsView::openAddSheet(const RB::Line& line)
{
    if (sheet_)
        sheet_->close();
    auto* sheet = new AddBillReceiptSheet(line, actions_, capture_, lineCurrency(line), locale_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    sheet->open();
}

// The connection holds the merchant by shared pointer, so it is still there when the answer comes,
// even if the row that asked has been replaced. Nothing is removed unless the answer is Remove.
void RecurringBillsView::confirmRemoval(const std::shared_ptr<core::Merchant>& merchant)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Recurring Bills"),
                                tr("Remove %1 from Recurring Bills?").arg(merchant->name()),
                                QMessageBox::NoButton, this);
    box->setInformativeText(
        tr("Its receipts stay in your library, and it stays a merchant that fills in its "
           "details. If you cancelled a bill you used to pay, choose Stop After instead, to "
           "keep its history here."));
    box->setObjectName(QStringLiteral("removeBillConfirmation"));
    QPushButton* remove = box->addButton(tr("Remove"), QMessageBox::DestructiveRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    ScreenStyle::showPlainTexts(*box);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, merchant](QAbstractButton* button) {
        if (button == remove)
            actions_.removeFromRecurringBills(*merchant);
    });
    box->open();
}

// The period's key goes along with the merchant, so a file dropped on a bill still missing from
// March is handed over for March and not for the month on screen. False makes the row ignore the
// drop.
bool RecurringBillsView::dropOnLine(const QMimeData& data, const RB::Line& line)
{
    if (!capture_)
        return false;
    return ReceiptDrop::acceptDrop(data, capture_, {},
                                   CaptureCoordinator::Bill{line.merchant, line.period.key});
}

} // namespace qb::ui

namespace qb::ui {

// The cast relies on openAddSheet storing nothing but an AddBillReceiptSheet in sheet_. The result
// is null when there is no sheet.
AddBillReceiptSheet* RecurringBillsView::addSheet() const
{
    return static_cast<AddBillReceiptSheet*>(sheet_.data());
}

// Null while no templates are offered. showTemplates may replace the panel on any load, so callers
// shouldn't keep the pointer.
TemplatesPanel* RecurringBillsView::templatesPanel() const
{
    return panel_;
}

} // namespace qb::ui
