/*
 * Builds one row of the bills checklist as widgets and hands each click, menu choice and dropped
 * file to a callback it was given. The constructor copies the line and makes its parts once, so a
 * changed line needs a new row; later on just the two notices, the drag border and the context
 * menu change. Whether the bill is being read is worked out from the line's receipts and decides
 * the status column, the summary, the amounts and the notices alike. While a menu is open or a
 * drag is over the row, holdsOn is true, and the released signal follows through the event loop
 * once that has ended.
 */
#include "BillRow.h"

#include "QBUI/Capture/ProviderLoader.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormat.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qb::ui {

using core::RecurringBills::Status;

namespace {

// Joins the parts of the summary, and sets the merchant's name apart from the summary in the row's
// accessible name.
const QString dot = QStringLiteral(" \u00B7 ");

// The status drawn as a small filled or outlined circle with its mark, in
// the status's colour: painted, so both palettes show the same signal.
QPixmap statusPicture(Status status, const QWidget* widget, qreal scale)
{
    // The side is in logical pixels. At a scale of 2 the pixmap has 40 by 40 real pixels, and the
    // device pixel ratio lets all drawing below keep to coordinates from 0 to 20.
    const int side = 20;
    QPixmap picture(QSize(side, side) * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 2 leaves room for the outline: a pen 1.5 wide on a circle from 2 to 18 reaches
    // from 1.25 to 18.75, so the picture's edge doesn't cut it.
    const QRectF circle(2, 2, side - 4, side - 4);
    const QColor secondary = ScreenStyle::secondaryColor(widget);
    switch (status) {
    case Status::received: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ScreenStyle::green());
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(6, 10.5), QPointF(9, 13.5), QPointF(14, 7)}));
        break;
    }
    case Status::skipped:
        painter.setPen(QPen(secondary, 1.5));
        painter.drawEllipse(circle);
        painter.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
        break;
    case Status::missing:
        painter.setPen(Qt::NoPen);
        painter.setBrush(ScreenStyle::orange());
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(10, 6), QPointF(10, 11));
        // The round cap makes this single point a dot as wide as the pen, the lower part of the
        // exclamation mark.
        painter.drawPoint(QPointF(10, 14));
        break;
    case Status::expected:
        painter.setPen(QPen(secondary, 1.5));
        painter.drawEllipse(circle);
        break;
    }
    return picture;
}

// Nine tenths of the callout size, so 12 points become 10.8. The parent is needed for its font as
// well as for ownership.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = ScreenStyle::plainLabel(text, parent);
    QFont font = ScreenStyle::font(ScreenStyle::TextStyle::callout, parent->font());
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}

// Scales the button's own font by the same nine tenths as a caption. The font has to be sized in
// points, since pointSizeF gives -1 for one sized in pixels.
QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    button->setFont(font);
    return button;
}

} // namespace

// The pattern asks for the year and the full month name, and the locale settles their order. The
// time zone matters because a month start is read as a moment: midnight on 1 March is still 28
// February in a zone further west, which would name the wrong month.
QString BillRow::monthTitle(foundation::Date start, const foundation::Locale& locale)
{
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    return foundation::formatDate(start.toDateTime(), u"yMMMM", locale, calendar.timeZone());
}

// The line is copied, so the row and its callbacks stay usable when the screen replaces its
// checklist while this row is held. Its merchant must not be null, as the name is read here and in
// several parts without a check. The members are set before the parts are made, because each part
// reads them.
BillRow::BillRow(const core::RecurringBills::Line& line, bool showsMonth, const QString& currency,
                 const foundation::Locale& locale, std::optional<QString> nameToConfirm,
                 bool preparingRecognition, Actions actions, QWidget* parent)
    : QFrame(parent)
    , line_(line)
    , showsMonth_(showsMonth)
    , currency_(currency)
    , locale_(locale)
    , nameToConfirm_(std::move(nameToConfirm))
    , preparingRecognition_(preparingRecognition)
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("billRow"));
    // Qt sends drag and drop events just to widgets that ask for them here.
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);

    row->addWidget(makeStatusColumn());
    // The stretch gives the text all spare width, which keeps the amounts and the buttons at the
    // right edge.
    row->addLayout(makeText(), 1);
    row->addLayout(makeAmounts());
    row->addWidget(makeQuickButtons());
    setAccessibleName(line_.merchant->name() + dot + summaryText());
}

// A reading under way takes the place of the status picture, even though the line's status already
// says received.
QWidget* BillRow::makeStatusColumn()
{
    // Status.
    QWidget* status = nullptr;
    if (isBeingRead()) {
        auto* progress = new QProgressBar(this);
        // A range from 0 to 0 makes the bar show activity without a known end.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(20, 6);
        progress->setAccessibleName(tr("Reading the bill"));
        status = progress;
    } else {
        auto* icon = new QLabel(this);
        icon->setPixmap(statusPicture(line_.status, this, devicePixelRatioF()));
        icon->setAccessibleName(statusName());
        status = icon;
    }
    auto* statusColumn = new QWidget(this);
    // Both the bar and the picture are 20 wide; the fixed column keeps the names of all rows
    // starting at the same place whichever is shown.
    statusColumn->setFixedWidth(24);
    auto* statusLayout = new QVBoxLayout(statusColumn);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(status, 0, Qt::AlignCenter);
    return statusColumn;
}

QVBoxLayout* BillRow::makeText()
{
    // Name, summary and notices.
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* name = ScreenStyle::plainLabel(line_.merchant->name(), this);
    name->setObjectName(QStringLiteral("billName"));
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    text->addWidget(name);
    auto* summary = caption(summaryText(), this);
    summary->setObjectName(QStringLiteral("billSummary"));
    ScreenStyle::setSecondary(summary);
    text->addWidget(summary);
    // Both notices are made; which one shows follows the reading state,
    // which can change without the line being made again.
    auto* preparing = caption(tr("Preparing text recognition. The first reading after installing or "
                                 "updating Tallyworth takes about a minute."),
                              this);
    preparing->setObjectName(QStringLiteral("preparingNotice"));
    preparing->setWordWrap(true);
    ScreenStyle::setSecondary(preparing);
    text->addWidget(preparing);
    preparingNotice_ = preparing;
    if (const auto failed = failedReceipt())
        text->addWidget(makeFailedNotice(failed));
    // Has to come after the notices are made: refreshNotices uses preparingNotice_ without a
    // check, while failedNotice_ may still be null because no receipt failed.
    refreshNotices();
    if (nameToConfirm_)
        text->addLayout(makeNameQuestion());
    return text;
}

// The button holds the receipt by shared pointer, so Read Again is about the very receipt that had
// failed when the row was made. The widget is also kept in failedNotice_, through which
// refreshNotices hides it for a while.
QWidget* BillRow::makeFailedNotice(const std::shared_ptr<core::Receipt>& failed)
{
    failedNotice_ = new QWidget(this);
    failedNotice_->setObjectName(QStringLiteral("failedNotice"));
    auto* notice = new QHBoxLayout(failedNotice_);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(8);
    notice->addWidget(
        ScreenStyle::symbolLabel(u"exclamationmark.triangle", 14, ScreenStyle::orange(), failedNotice_));
    notice->addWidget(caption(tr("Couldn’t read this bill automatically."), failedNotice_));
    auto* again = smallButton(tr("Read Again"), failedNotice_);
    again->setObjectName(QStringLiteral("readAgain"));
    connect(again, &QPushButton::clicked, this, [this, failed] {
        if (actions_.readAgain)
            actions_.readAgain(failed);
    });
    notice->addWidget(again);
    notice->addStretch(1);
    return failedNotice_;
}

QHBoxLayout* BillRow::makeNameQuestion()
{
    auto* question = new QHBoxLayout;
    question->setSpacing(8);
    question->setContentsMargins(0, 2, 0, 0);
    // Both names go in with one call, which replaces the places in a single pass. With two calls
    // in a row, a name read as "50%2" would have its own "%2" replaced by the merchant's name.
    const QString asked =
        tr("Read as “%1”. Count %1 as %2 from now on?").arg(*nameToConfirm_, line_.merchant->name());
    auto* label = caption(asked, this);
    label->setObjectName(QStringLiteral("nameQuestion"));
    // A long name read on a bill wraps rather than widening the line
    // past the window.
    label->setWordWrap(true);
    question->addWidget(label);
    auto* yes = smallButton(tr("Yes"), this);
    auto* no = smallButton(tr("No"), this);
    // Neither answer hides the question here; it goes when the screen makes the row again without
    // a name to confirm.
    connect(yes, &QPushButton::clicked, this, [this] {
        if (actions_.answer)
            actions_.answer(*nameToConfirm_, true);
    });
    connect(no, &QPushButton::clicked, this, [this] {
        if (actions_.answer)
            actions_.answer(*nameToConfirm_, false);
    });
    question->addWidget(yes);
    question->addWidget(no);
    question->addStretch(1);
    return question;
}

QVBoxLayout* BillRow::makeAmounts()
{
    // Amount.
    auto* amount = new QVBoxLayout;
    amount->setSpacing(2);
    const QStringList amounts = amountTexts();
    const bool received = line_.status == Status::received && !isBeingRead();
    // Received: one total per currency, then the usual amount when it differs.
    const qsizetype totals = std::max<qsizetype>(1, line_.receivedTotal().size());
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        QLabel* label =
            received && i >= totals ? caption(amounts[i], this) : ScreenStyle::plainLabel(amounts[i], this);
        // Digits of equal width keep the figures of rows above each other in line.
        label->setFont(ScreenStyle::tabularDigits(label->font()));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (!received || i >= totals)
            ScreenStyle::setSecondary(label);
        label->setObjectName(QStringLiteral("billAmount"));
        amount->addWidget(label, 0, Qt::AlignRight);
    }
    return amount;
}

// Which buttons there are depends on the status alone, not on whether a receipt is being read.
// They are collected in quickButtons_ in the order they are made.
QWidget* BillRow::makeQuickButtons()
{
    // Quick buttons.
    auto* buttons = new QWidget(this);
    // A shared minimum width keeps the amounts to the left aligned between rows with two, one or
    // no buttons, as long as the buttons fit into it.
    buttons->setMinimumWidth(170);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(6);
    // The stretch comes before the buttons and so pushes them to the right edge.
    buttonRow->addStretch(1);
    const auto quick = [&](const QString& title, std::function<void()> act) {
        auto* button = smallButton(title, buttons);
        connect(button, &QPushButton::clicked, this, std::move(act));
        buttonRow->addWidget(button);
        quickButtons_.append(button);
        return button;
    };
    switch (line_.status) {
    case Status::missing:
    case Status::expected: {
        quick(tr("Add Receipt…"), [this] {
            if (actions_.add)
                actions_.add();
        });
        auto* skip = quick(tr("Skip"), [this] {
            if (actions_.skip)
                actions_.skip(true);
        });
        skip->setToolTip(tr("No bill this time (for example a free month)"));
        break;
    }
    case Status::skipped:
        quick(tr("Undo Skip"), [this] {
            if (actions_.skip)
                actions_.skip(false);
        });
        break;
    case Status::received:
        // A line can be received without a receipt in it. It then gets no button, because last()
        // must not be called on an empty list.
        if (!line_.receipts.isEmpty())
            quick(tr("Show"), [this] {
                if (actions_.show)
                    actions_.show(line_.receipts.last()->id());
            });
        break;
    }
    return buttons;
}

// Preparing wins over failed. If one receipt failed and another waits while recognition is being
// prepared, just the preparing notice shows; once the preparation ends, the failed one appears in
// its place.
void BillRow::refreshNotices()
{
    const bool preparing = isBeingRead() && preparingRecognition_;
    preparingNotice_->setVisible(preparing);
    if (failedNotice_)
        failedNotice_->setVisible(!preparing);
}

void BillRow::setPreparingRecognition(bool preparing)
{
    if (preparing == preparingRecognition_)
        return;
    preparingRecognition_ = preparing;
    refreshNotices();
}

// The pointer turns null by itself when the menu is deleted. The visibility check covers the time
// between hiding and deletion, when the menu still exists but no longer holds the row.
QMenu* BillRow::openMenu() const
{
    return menu_ && menu_->isVisible() ? menu_.data() : nullptr;
}

bool BillRow::holdsOn() const
{
    return openMenu() || targeted_;
}

// False for a line without receipts.
bool BillRow::isBeingRead() const
{
    return std::any_of(line_.receipts.begin(), line_.receipts.end(),
                       [](const auto& receipt) { return receipt->isBeingRead(); });
}

// Null when no reading failed, in which case makeText leaves the notice out.
std::shared_ptr<core::Receipt> BillRow::failedReceipt() const
{
    for (const auto& receipt : line_.receipts) {
        if (receipt->extractionState() == core::ExtractionState::failed)
            return receipt;
    }
    return nullptr;
}

QString BillRow::statusName() const
{
    switch (line_.status) {
    case Status::received:
        return tr("Received");
    case Status::skipped:
        return tr("Skipped");
    case Status::missing:
        return tr("Missing");
    case Status::expected:
        return tr("Not due yet");
    }
    return {};
}

// The state comes first, then whatever applies: a missing bill of an earlier month, in a book
// called Home and expected by day 5, reads "Missing · March 2026 · Home · Usually by day 5". A
// merchant without a book or an expected day simply has fewer parts.
QString BillRow::summaryText() const
{
    QStringList parts;
    if (line_.status == Status::received && isBeingRead())
        parts.append(tr("Reading the bill…"));
    else
        parts.append(statusName());
    if (showsMonth_)
        parts.append(monthTitle(line_.period.start, locale_));
    if (const auto book = line_.merchant->defaultBook())
        parts.append(book->name());
    if (const auto day = line_.merchant->expectedDay())
        parts.append(tr("Usually by day %1").arg(*day));
    return parts.join(dot);
}

QString BillRow::money(const foundation::Decimal& amount) const
{
    return core::MoneyInput::format(amount, currency_, locale_);
}

// Until a bill is received and read, this is "about" the expected amount, or an empty list when
// none is known. After that come the totals, with the usual amount last if it adds something.
// makeAmounts relies on this order to style the texts.
QStringList BillRow::amountTexts() const
{
    // An expected amount without a code stands for the line's currency.
    const auto expected = [&]() -> std::optional<QString> {
        if (!line_.expectedAmount)
            return std::nullopt;
        const QString code =
            line_.expectedAmount->currencyCode.isEmpty() ? currency_ : line_.expectedAmount->currencyCode;
        return core::MoneyInput::format(line_.expectedAmount->amount, code, locale_);
    }();
    if (line_.status != Status::received || isBeingRead())
        return expected ? QStringList{tr("about %1").arg(*expected)} : QStringList{};
    // Received: the total per currency, never added across currencies.
    QStringList texts;
    const QList<core::CurrencyAmount> received = line_.receivedTotal();
    // A received bill without any total shows zero in the line's currency, so its amount column
    // isn't blank. The usual amount is then left out below.
    if (received.isEmpty())
        texts.append(money(foundation::Decimal(0)));
    for (const auto& total : received)
        texts.append(core::MoneyInput::format(total.amount, total.currencyCode, locale_));
    if (expected && !received.isEmpty()) {
        const QString code =
            line_.expectedAmount->currencyCode.isEmpty() ? currency_ : line_.expectedAmount->currencyCode;
        // The usual amount is compared with the total in its own currency. With 50 EUR expected, a
        // total of 50 EUR adds nothing, 48 EUR adds "usually 50", and 50 USD alone adds it too,
        // because there is no total in EUR to match.
        const auto same = std::find_if(received.begin(), received.end(),
                                       [&](const auto& total) { return total.currencyCode == code; });
        if (same == received.end() || !(same->amount == line_.expectedAmount->amount))
            texts.append(tr("usually %1").arg(*expected));
    }
    return texts;
}

// Lists the same titles in the same order as contextMenuEvent builds them, from the same status
// cases. A change to one has to be made in the other.
QStringList BillRow::menuItems() const
{
    QStringList items;
    switch (line_.status) {
    case Status::missing:
    case Status::expected:
        items << tr("Add Receipt…") << tr("Skip");
        break;
    case Status::skipped:
        items << tr("Undo Skip");
        break;
    case Status::received:
        if (!line_.receipts.isEmpty())
            items << tr("Show Receipt");
        break;
    }
    items << QStringLiteral("-") << tr("Stop After %1").arg(monthTitle(line_.period.start, locale_))
          << tr("Remove from Recurring Bills…");
    return items;
}

// Stopping and removing are offered for every status; the items above the divider follow the
// status as the quick buttons do.
void BillRow::contextMenuEvent(QContextMenuEvent* event)
{
    // A second request closes the earlier menu first, so a row has at most one open.
    if (menu_)
        menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("billMenu"));
    const auto item = [&](const QString& title, std::function<void()> act) {
        QAction* action = menu->addAction(title);
        connect(action, &QAction::triggered, this, std::move(act));
        return action;
    };
    switch (line_.status) {
    case Status::missing:
    case Status::expected:
        // An action may be left empty, and calling an empty std::function throws, so each item
        // tests its own first.
        item(tr("Add Receipt…"), [this] { actions_.add ? actions_.add() : void(); });
        item(tr("Skip"), [this] { actions_.skip ? actions_.skip(true) : void(); });
        break;
    case Status::skipped:
        item(tr("Undo Skip"), [this] { actions_.skip ? actions_.skip(false) : void(); });
        break;
    case Status::received:
        if (!line_.receipts.isEmpty())
            item(tr("Show Receipt"),
                 [this] { actions_.show ? actions_.show(line_.receipts.last()->id()) : void(); });
        break;
    }
    menu->addSeparator();
    item(tr("Stop After %1").arg(monthTitle(line_.period.start, locale_)),
         [this] { actions_.stop ? actions_.stop() : void(); });
    item(tr("Remove from Recurring Bills…"), [this] { actions_.remove ? actions_.remove() : void(); });
    // Let go once hidden, however it closed; told after the menu is gone,
    // so the screen sees it closed.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // The menu is still sending its own signal here, so it must not be deleted before control
        // is back in the event loop.
        menu->deleteLater();
        QTimer::singleShot(0, this, &BillRow::released);
    });
    // Set before the menu pops up, so holdsOn is true from the moment it is visible. popup returns
    // at once, and the choice arrives later through the connections above.
    menu_ = menu;
    menu->popup(event->globalPos());
    event->accept();
}

// Just the change back to false announces a release. The timer delivers it after the drag handler
// has returned, so a rebuild by the screen doesn't run inside that handler, and it lapses if the
// row is destroyed first.
void BillRow::setTargeted(bool targeted)
{
    if (targeted == targeted_)
        return;
    targeted_ = targeted;
    update();
    if (!targeted)
        QTimer::singleShot(0, this, &BillRow::released);
}

// One known format is enough to take the drag. An ignored drag never marks the row as targeted, so
// it neither draws the border nor holds up the screen.
void BillRow::dragEnterEvent(QDragEnterEvent* event)
{
    const QStringList& types = ReceiptDrop::dropTypes();
    const bool takes = std::any_of(types.begin(), types.end(),
                                   [&](const QString& type) { return event->mimeData()->hasFormat(type); });
    if (!takes) {
        event->ignore();
        return;
    }
    setTargeted(true);
    event->acceptProposedAction();
}

void BillRow::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    QFrame::dragLeaveEvent(event);
}

void BillRow::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the border and the hold have to be ended here,
    // before the action runs.
    setTargeted(false);
    // Accepting tells the source that its data was taken; without a drop action, or when that
    // returns false, the event is ignored.
    if (actions_.drop && actions_.drop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BillRow::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!targeted_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The pen is 2 wide and centred on the path, so the path runs 1 inside the edge. On a row 400
    // wide it goes from 1 to 399 and the stroke fills 0 to 400 without being cut.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    painter.setPen(QPen(ScreenStyle::accentColor(this), 2));
    painter.drawPath(path);
}

} // namespace qb::ui
