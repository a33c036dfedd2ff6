/*
 * Shows a CSV file's columns as a row of cards that scrolls sideways, using a small pool of cards
 * instead of one per column. reload takes the column count from the plan and frees the pool;
 * placeCards then turns the scroll position into a range of columns, frees the cards outside it
 * and binds free or new ones through fill. Scrolling, resizing and stepping to another card lead
 * to placeCards. A picked field leaves as columnChosen, and the owner answers by changing the plan
 * and calling showChoices, or reload when the columns themselves changed.
 */
#include "CSVColumnStrip.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace qb::ui {

namespace {

using exporting::CSVColumn;

constexpr int kStride = CSVColumnStrip::kCardWidth + CSVColumnStrip::kSpacing;
// The room above and below the cards.
constexpr int kMargin = 4;
// Cards are made for at least this width, also before the strip is laid
// out: the sheet's width.
constexpr int kLeastShownWidth = 720;
// Characters of a header or value looked at for its card; the card shows
// fewer.
constexpr qsizetype kShownCharacters = 300;

bool breaksLine(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\t' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// A label of one line that shows `text` cut to its width with "…", and the
// whole line as its tool tip when it is cut.
void setElided(QLabel* label, QStringView text)
{
    // The cut depends on the label's font and width, so both must be set before this runs;
    // makeCard fixes them before a card is filled.
    const QString line = csvShownLine(text, kShownCharacters);
    const QString shown = label->fontMetrics().elidedText(line, Qt::ElideRight, label->width());
    label->setText(shown);
    label->setToolTip(shown == line ? QString() : ScreenStyle::plainToolTip(line));
}

} // namespace

QString csvShownLine(QStringView text, qsizetype longest)
{
    qsizetype take = std::min(text.size(), longest);
    // A cut between the halves of a surrogate pair would leave a broken character. With a limit of
    // 40 and a high surrogate at index 39, take drops to 39.
    if (take > 0 && take < text.size() && text[take - 1].isHighSurrogate())
        --take;
    QString line;
    line.reserve(take + 1);
    for (qsizetype i = 0; i < take; ++i) {
        const QChar c = text[i];
        if (breaksLine(c.unicode()))
            line.append(u' ');
        else if (exporting::CSVImportPlan::controlCharacterCount(QStringView(&c, 1)) == 0)
            line.append(c);
    }
    if (take < text.size())
        line.append(QChar(0x2026));
    return line;
}

CSVColumnStrip::CSVColumnStrip(const exporting::CSVImportPlan& plan, QWidget* parent)
    : QAbstractScrollArea(parent)
    , plan_(plan)
{
    setFrameShape(QFrame::NoFrame);
    // The pickers take the focus, not the strip.
    setFocusPolicy(Qt::NoFocus);
    // The cards lie on the sheet, not on a field of their own.
    viewport()->setBackgroundRole(QPalette::Window);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One card to measure by; it is the first of the pool.
    cards_.append(makeCard());
    // cardHeight reads the first card, so the pool must hold one by now. The bar's height is
    // counted in, which is why the bar stays on even when the cards fit.
    setFixedHeight(cardHeight() + 2 * kMargin + horizontalScrollBar()->sizeHint().height());
    reload();
}

CSVColumnStrip::~CSVColumnStrip() = default;

QFont CSVColumnStrip::captionFont(QFont base)
{
    base.setPointSizeF(base.pointSizeF() * 0.85);
    return base;
}

int CSVColumnStrip::cardHeight() const
{
    return cards_.front().widget->height();
}

// Returns a hidden card bound to no column. The caller appends it afterwards, since the tab order
// step takes cards_.back() as the card before this one.
CSVColumnStrip::Card CSVColumnStrip::makeCard()
{
    Card card;
    card.widget = new QWidget(viewport());
    auto* stack = new QVBoxLayout(card.widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    card.title = ScreenStyle::plainLabel(QString(), card.widget);
    QFont bold = captionFont(card.title->font());
    bold.setWeight(QFont::DemiBold);
    card.title->setFont(bold);
    card.title->setFixedWidth(kCardWidth);
    stack->addWidget(card.title);
    card.picker = new QComboBox(card.widget);
    card.picker->setFixedWidth(kCardWidth);
    // Ignore takes item 0, so a field's item is its place among the cases plus one. fill and the
    // handler below both count on that shift.
    card.picker->addItem(tr("Ignore"));
    for (const CSVColumn column : foundation::allCases<CSVColumn>())
        card.picker->addItem(foundation::rawValue(column));
    stack->addWidget(card.picker);
    card.sample = ScreenStyle::plainLabel(QString(), card.widget);
    card.sample->setFont(captionFont(card.sample->font()));
    ScreenStyle::setSecondary(card.sample);
    card.sample->setFixedWidth(kCardWidth);
    stack->addWidget(card.sample);
    card.widget->setFixedSize(kCardWidth, card.widget->sizeHint().height());
    card.widget->hide();
    // Cards made while the strip scrolls join the tab order beside the
    // others, not after the sheet's buttons.
    if (!cards_.isEmpty())
        QWidget::setTabOrder(cards_.back().picker, card.picker);
    // Captures the widget, not a column or a Card: the card serves other columns later, and the
    // list may move its records when it grows. activated follows the person's choice and not
    // setCurrentIndex, so fill does not emit columnChosen.
    connect(card.picker, &QComboBox::activated, this, [this, widget = card.widget](int item) {
        const auto held = std::find_if(cards_.cbegin(), cards_.cend(),
                                       [widget](const Card& other) { return other.widget == widget; });
        if (held == cards_.cend() || held->index < 0)
            return;
        const auto cases = foundation::allCases<CSVColumn>();
        Q_EMIT columnChosen(held->index, item <= 0 ? std::nullopt
                                                   : std::optional<CSVColumn>(cases[std::size_t(item - 1)]));
    });
    return card;
}

// Header, first row and mapping may each be shorter than the column count, so each lookup checks
// the length and falls back to a number, an empty sample or Ignore.
void CSVColumnStrip::fill(Card& card, qsizetype index)
{
    card.index = index;
    const bool titled = plan_.header && index < plan_.header->size();
    setElided(card.title, titled ? QStringView(plan_.header->at(index)) : QStringView());
    if (!titled)
        card.title->setText(QStringLiteral("#%1").arg(index + 1));
    const QStringList* first = plan_.rows.isEmpty() ? nullptr : &plan_.rows.front();
    setElided(card.sample, first && index < first->size() ? QStringView(first->at(index)) : QStringView());
    const std::optional<CSVColumn> choice =
        index < plan_.mapping.size() ? plan_.mapping[index] : std::optional<CSVColumn>();
    const auto cases = foundation::allCases<CSVColumn>();
    const auto at = choice ? std::find(cases.begin(), cases.end(), *choice) : cases.end();
    card.picker->setCurrentIndex(at == cases.end() ? 0 : int(at - cases.begin()) + 1);
}

void CSVColumnStrip::reload()
{
    // The count comes first because the scroll range is derived from it. Index -1 marks a card
    // free, so placeCards fills it again even for a column it showed before.
    count_ = plan_.columnCount();
    for (Card& card : cards_) {
        card.index = -1;
        card.widget->hide();
    }
    updateScrollBar();
    placeCards();
}

void CSVColumnStrip::showChoices()
{
    for (Card& card : cards_) {
        if (card.index >= 0)
            fill(card, card.index);
    }
}

qint64 CSVColumnStrip::offset() const
{
    return qint64(horizontalScrollBar()->value()) * scale_;
}

void CSVColumnStrip::updateScrollBar()
{
    // The last card has no gap after it: 10 columns take 10 * 150 - 10 = 1490 pixels, and a
    // viewport of 720 leaves a range of 770.
    const qint64 content = count_ > 0 ? qint64(count_) * kStride - kSpacing : 0;
    const qint64 range = std::max<qint64>(0, content - viewport()->width());
    constexpr qint64 largest = std::numeric_limits<int>::max() / 2;
    // A range of 3,000,000,000 pixels gives scale 3 and a bar that ends at 1,000,000,000. scale_
    // is set before setRange, which may clamp the value and so reach placeCards through
    // scrollContentsBy.
    scale_ = range > largest ? range / largest + 1 : 1;
    QScrollBar* bar = horizontalScrollBar();
    bar->setRange(0, int(range / scale_));
    bar->setPageStep(int(std::max<qint64>(1, viewport()->width() / scale_)));
    bar->setSingleStep(int(std::max<qint64>(1, kStride / scale_)));
}

void CSVColumnStrip::placeCards()
{
    const qint64 left = offset();
    const int width = std::max(viewport()->width(), kLeastShownWidth);
    // With 10 columns, 720 wide and scrolled to 770, first is 770 / 150 = 5 and last is min(9,
    // 1490 / 150) = 9. With no columns last is -1, so bound cards are freed and the second loop
    // does not run.
    const qsizetype first = count_ > 0 ? qsizetype(left / kStride) : 0;
    const qsizetype last = std::min<qsizetype>(count_ - 1, qsizetype((left + width) / kStride));
    // Cards out of range are freed before the second loop looks for free ones; the other way round
    // the pool would grow with scrolling.
    for (Card& card : cards_) {
        if (card.index >= 0 && (card.index < first || card.index > last)) {
            // A card scrolled away takes no typing meant for its column.
            if (card.picker->hasFocus())
                card.picker->clearFocus();
            card.index = -1;
            card.widget->hide();
        }
    }
    for (qsizetype i = first; i <= last; ++i) {
        auto held =
            std::find_if(cards_.begin(), cards_.end(), [i](const Card& card) { return card.index == i; });
        if (held == cards_.end()) {
            held =
                std::find_if(cards_.begin(), cards_.end(), [](const Card& card) { return card.index < 0; });
            if (held == cards_.end()) {
                cards_.append(makeCard());
                held = cards_.end() - 1;
            }
            fill(*held, i);
        }
        held->widget->move(int(qint64(i) * kStride - left), kMargin);
        held->widget->show();
    }
}

void CSVColumnStrip::ensureShown(qsizetype index)
{
    const qint64 left = qint64(index) * kStride;
    const qint64 shownFrom = offset();
    const qint64 width = viewport()->width();
    // In a viewport of 720 at offset 0, column 5 spans 750 to 890, so wanted becomes 890 - 720 =
    // 170.
    qint64 wanted = shownFrom;
    if (left < shownFrom)
        wanted = left;
    else if (left + kCardWidth > shownFrom + width)
        wanted = left + kCardWidth - width;
    // Rounded up so that the right edge is not cut: 170 at scale 3 becomes 57 units, or 171
    // pixels, where 56 would be 168.
    if (wanted != shownFrom)
        horizontalScrollBar()->setValue(int((wanted + scale_ - 1) / scale_));
    // Needed also when the bar did not move: the caller asks pickerOf next, and the card must be
    // bound by then.
    placeCards();
}

bool CSVColumnStrip::focusNextPrevChild(bool next)
{
    const auto focused = std::find_if(cards_.cbegin(), cards_.cend(),
                                      [](const Card& card) { return card.picker->hasFocus(); });
    if (focused != cards_.cend() && focused->index >= 0) {
        // The next card is found by index because pool order is not column order. This is worked
        // out before ensureShown, which may free the focused card or move the list's records.
        const qsizetype target = focused->index + (next ? 1 : -1);
        if (target >= 0 && target < count_) {
            ensureShown(target);
            if (QComboBox* picker = pickerOf(target)) {
                picker->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        // Out of the strip: the first widget along the tab order that is
        // not one of its cards.
        QWidget* along = focused->picker;
        // The focus chain is a ring, so the walk ends at its own start when no other widget can
        // take the focus; the base class then decides.
        do {
            along = next ? along->nextInFocusChain() : along->previousInFocusChain();
        } while (along != focused->picker && (isAncestorOf(along) || !(along->focusPolicy() & Qt::TabFocus) ||
                                              !along->isVisibleTo(window()) || !along->isEnabled()));
        if (along != focused->picker) {
            along->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void CSVColumnStrip::scrollToColumn(qsizetype index)
{
    // Puts the column at the left edge as far as the range allows: with a range of 770, column 4
    // goes to 600 and column 8, at 1200, stops at 770.
    horizontalScrollBar()->setValue(
        int(std::min<qint64>(qint64(index) * kStride / scale_, horizontalScrollBar()->maximum())));
    placeCards();
}

QList<qsizetype> CSVColumnStrip::shownColumns() const
{
    QList<qsizetype> shown;
    for (const Card& card : cards_) {
        if (card.index >= 0)
            shown.append(card.index);
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

QComboBox* CSVColumnStrip::pickerOf(qsizetype index) const
{
    // The picker serves this column only until its card is bound to another, so do not keep it
    // across a scroll.
    const auto held = std::find_if(cards_.cbegin(), cards_.cend(),
                                   [index](const Card& card) { return card.index == index; });
    return held == cards_.cend() ? nullptr : held->picker;
}

QSize CSVColumnStrip::sizeHint() const
{
    return {kLeastShownWidth, height()};
}

QSize CSVColumnStrip::minimumSizeHint() const
{
    return {kCardWidth, height()};
}

void CSVColumnStrip::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
    placeCards();
}

void CSVColumnStrip::scrollContentsBy(int, int)
{
    // The distances are not needed, as placeCards works out positions from the bar's value.
    placeCards();
}

} // namespace qb::ui
