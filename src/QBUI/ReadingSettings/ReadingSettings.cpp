/*
 * Builds the settings pane for reading receipts and stores each change as it is made. The
 * constructor loads the order and the switched-on sources first, then builds its panels; each
 * control gets its stored value before it is connected, so showing it triggers no write. A source
 * row keeps no order of its own: its menu, accessibility actions and drops call back into the
 * pane, which asks the shared ordering functions for a new order and, when it gets one, replaces
 * all rows. A row must therefore expect to be replaced by the call it makes.
 */
#include "ReadingSettings.h"

#include "QBUI/Shared/AccessibilityHidden.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "QBCore/Settings/AppSettings.h"
#include "QBExtraction/Reading/FileNameReading.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

// Scales the label's own font, so 10 points become 8.5. The font has to be sized in points;
// pointSizeF() gives -1 for one sized in pixels.
QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenStyle::wrappingLabel(text, parent);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    ScreenStyle::setSecondary(label);
    return label;
}

// A group of rows on a panel of its own, as a grouped form draws it.
QFrame* section(QVBoxLayout& column, QWidget* parent, const QString& header = {})
{
    if (!header.isEmpty()) {
        QLabel* title = ScreenStyle::plainLabel(header, parent);
        ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::headline, QFont::DemiBold);
        column.addWidget(title);
    }
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(10);
    column.addWidget(frame);
    return frame;
}

// Only for frames from section(): the cast is unchecked and holds because section() installs a
// QVBoxLayout on each frame it returns.
QVBoxLayout& rowsOf(QFrame* frame)
{
    return *static_cast<QVBoxLayout*>(frame->layout());
}

// Move Up and Move Down, offered to assistive technology, never disabled.
class SourceRowInterface : public QAccessibleWidget {
public:
    explicit SourceRowInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ListItem)
    {}
    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames()
               << MerchantSourceRow::tr("Move Up") << MerchantSourceRow::tr("Move Down");
    }
    void doAction(const QString& name) override
    {
        // The cast holds because sourceRowFactory() makes this interface for no other class. A
        // move that is not possible needs no test here, as the pane changes nothing without a new
        // order.
        auto* row = static_cast<MerchantSourceRow*>(widget());
        if (name == MerchantSourceRow::tr("Move Up"))
            row->moveUp();
        else if (name == MerchantSourceRow::tr("Move Down"))
            row->moveDown();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Qt asks the factories by class name, beginning with the object's own class and going on to its
// base classes; null lets that search continue. The name includes the namespaces, so renaming or
// moving the class means changing the string too, or the two actions quietly disappear.
QAccessibleInterface* sourceRowFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("qb::ui::MerchantSourceRow") && object && object->isWidgetType())
        return new SourceRowInterface(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

ReadingSettings::ReadingSettings(foundation::Defaults& defaults, Changed readsAutomaticallyChanged,
                                 Changed appleIntelligenceChanged, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , readsAutomaticallyChanged_(std::move(readsAutomaticallyChanged))
    , appleIntelligenceChanged_(std::move(appleIntelligenceChanged))
{
    // The factory serves the whole application, so a static initializer installs it once however
    // many panes are made, and before the first row exists.
    static const bool installed = [] {
        QAccessible::installFactory(sourceRowFactory);
        return true;
    }();
    Q_UNUSED(installed);

    // Both must be loaded before the sections are built: order_ decides which rows are made and
    // where, while on_ decides which of them start out checked.
    order_ = storedOrder(defaults_);
    const QList<MerchantSource> active = activeOrder(defaults_);
    on_ = QSet<MerchantSource>(active.cbegin(), active.cend());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    addReadingSection(*column, *content);
    addSourcesSection(*column, *content);
    addFillingSection(*column, *content);
    addFileNameSection(*column, *content);
    column->addStretch(1);
}

void ReadingSettings::addReadingSection(QVBoxLayout& column, QWidget& content)
{
    QFrame* first = section(column, &content);
    readsAutomatically_ =
        addSwitch(rowsOf(first), readsAutomaticallyKey, true, tr("Read new receipts automatically"),
                  tr("The merchant, date, total and the rest are filled in as soon as a receipt is added."));
    languageModel_ =
        addSwitch(rowsOf(first), usesLanguageModelKey, true, tr("Use the language model when available"),
                  tr("Reading happens on this computer. Nothing is sent anywhere."));
    // addSwitch() connected its own handler first, and Qt runs handlers in the order of
    // connection, so the setting is already stored when the callback runs. Calling an empty
    // std::function would throw, hence the test.
    connect(readsAutomatically_, &QCheckBox::toggled, this, [this](bool on) {
        if (readsAutomaticallyChanged_)
            readsAutomaticallyChanged_(on);
    });
    connect(languageModel_, &QCheckBox::toggled, this, [this](bool on) {
        if (appleIntelligenceChanged_)
            appleIntelligenceChanged_(on);
    });
}

void ReadingSettings::addSourcesSection(QVBoxLayout& column, QWidget& content)
{
    QFrame* sources = section(column, &content, tr("Where the Merchant’s Name Comes From"));
    sources_ = &rowsOf(sources);
    rebuildRows();
    // Added after the rows and kept out of rows_. rebuildRows() inserts at positions counted from
    // 0, so this line stays last after a reorder.
    auto* fixed = new QWidget(sources);
    // The left margin of 26 is the 16 of a source row's handle plus the 10 of its spacing, where
    // that row's switch begins.
    auto* fixedRow = new QHBoxLayout(fixed);
    // Its title lines up with the titles of the rows above.
    fixedRow->setContentsMargins(26, 0, 0, 0);
    auto* fixedText = new QVBoxLayout;
    fixedText->setSpacing(2);
    fixedText->addWidget(ScreenStyle::plainLabel(tr("What’s read from the page"), fixed));
    fixedText->addWidget(caption(
        tr("The name at the top of the receipt or in its logo, when none of the above finds one."), fixed));
    fixedRow->addLayout(fixedText, 1);
    QLabel* always = ScreenStyle::plainLabel(tr("Always"), fixed);
    ScreenStyle::setSecondary(always);
    fixedRow->addWidget(always, 0, Qt::AlignVCenter);
    sources_->addWidget(fixed);
    column.addWidget(caption(tr("The first one that finds a name wins. Drag them to change the order, or "
                                "right-click one to move it. A name you typed is never changed."),
                             &content));
}

void ReadingSettings::addFillingSection(QVBoxLayout& column, QWidget& content)
{
    QFrame* third = section(column, &content);
    merchantAutofill_ = addSwitch(rowsOf(third), core::AppSettings::merchantAutofillKey, true,
                                  tr("Fill in details from known merchants"),
                                  tr("A merchant you’ve used before fills in its usual category, business "
                                     "setting and tax rate on new receipts."));
    readsPayment_ = addSwitch(rowsOf(third), core::AppSettings::readsPaymentMethodKey, true,
                              tr("Fill in how it was paid"),
                              tr("Paid With and the card’s last four digits, read from the receipt. Off: "
                                 "they stay empty until you choose."));
}

void ReadingSettings::addFileNameSection(QVBoxLayout& column, QWidget& content)
{
    QFrame* fourth = section(column, &content);
    auto* policyRow = new QHBoxLayout;
    auto* policyText = new QVBoxLayout;
    policyText->setSpacing(2);
    policyText->addWidget(ScreenStyle::plainLabel(tr("Dates and totals in file names"), fourth));
    policyText->addWidget(caption(
        tr("A file named like “Home Depot 2026-09-15.pdf” or “2026-09-15 Home Depot 205.64.pdf” says what "
           "the "
           "receipt is. With the first choice, such a name wins over what is read from the page, and a name "
           "without a merchant only fills what the page doesn't show clearly."),
        fourth));
    policyRow->addLayout(policyText, 1);
    fileNamePolicy_ = new QComboBox(fourth);
    // The second argument is what gets stored, so the setting does not depend on the language of
    // the text shown.
    fileNamePolicy_->addItem(tr("Use when they give a date and merchant"), QStringLiteral("whenComplete"));
    fileNamePolicy_->addItem(tr("Always use what they give"), QStringLiteral("always"));
    fileNamePolicy_->addItem(tr("Don't use"), QStringLiteral("never"));
    const QString policy = defaults_.text(extraction::FileNameReading::policyKey.toString())
                               .value_or(QStringLiteral("whenComplete"));
    // A stored value that is none of the three matches no choice.
    fileNamePolicy_->setCurrentIndex(fileNamePolicy_->findData(policy));
    // activated is emitted for a person's choice, not for the setCurrentIndex() above;
    // currentIndexChanged would fire for both.
    connect(fileNamePolicy_, &QComboBox::activated, this, [this](int index) {
        defaults_.setValue(extraction::FileNameReading::policyKey.toString(),
                           fileNamePolicy_->itemData(index));
    });
    policyRow->addWidget(fileNamePolicy_, 0, Qt::AlignTop);
    rowsOf(fourth).addLayout(policyRow);
    fileNameToNotes_ =
        addSwitch(rowsOf(fourth), core::AppSettings::copiesFileNameToNotesKey, false,
                  tr("Copy the file’s name into Notes"),
                  tr("A receipt made from “Costco (8893).png” gets “Costco (8893)” in its notes. "
                     "Names a camera, scanner or screenshot app gives, such as IMG_1234, are "
                     "skipped."));
    readsDocumentDetails_ =
        addSwitch(rowsOf(fourth), core::AppSettings::readsPaperlessDetailsKey, true,
                  tr("Use what Paperless saved in PDFs"),
                  tr("A PDF from a Paperless library carries its vendor, amount, date, "
                     "category and notes. On, they win over what is read from the page and "
                     "the file's name."));
}

// `whenUnset` is shown, not stored, while the settings hold no value for `key`; a stored false
// stays false even where `whenUnset` is true. The handler keeps the key as a QString because a
// QStringView does not own its characters and the switch may outlive them.
QCheckBox* ReadingSettings::addSwitch(QVBoxLayout& section, QStringView key, bool whenUnset,
                                      const QString& title, const QString& description)
{
    auto* box = new QWidget;
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto* check = new QCheckBox(title, box);
    check->setAccessibleDescription(description);
    // Has to come before the handler is connected, as setChecked() emits toggled too.
    check->setChecked(defaults_.boolean(key.toString()).value_or(whenUnset));
    rows->addWidget(check);
    QLabel* under = caption(description, box);
    // Under the switch's title, past its box.
    under->setContentsMargins(check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) + 6, 0,
                              0, 0);
    rows->addWidget(under);
    section.addWidget(box);
    // Written when the person changes it, never when shown.
    connect(check, &QCheckBox::toggled, this,
            [this, key = key.toString()](bool on) { defaults_.setValue(key, on); });
    return check;
}

// Makes the rows anew from order_ and on_. Row pointers taken before the call are stale after it.
void ReadingSettings::rebuildRows()
{
    for (MerchantSourceRow* row : std::as_const(rows_)) {
        // Taken out of the layout at once, so that the new rows' positions count from 0, but
        // deleted later from the event loop: the caller may be a method of this very row, as with
        // moveUp() or dropEvent().
        sources_->removeWidget(row);
        row->deleteLater();
    }
    rows_.clear();
    for (qsizetype i = 0; i < order_.size(); ++i) {
        auto* row = new MerchantSourceRow(*this, order_[i], sources_->parentWidget());
        sources_->insertWidget(static_cast<int>(i), row);
        rows_.append(row);
    }
}

MerchantSourceRow* ReadingSettings::row(MerchantSource source) const
{
    for (MerchantSourceRow* row : rows_) {
        if (row->source() == source)
            return row;
    }
    return nullptr;
}

// Reads the active sources back from the settings instead of editing on_, so the two agree. Rows
// are not rebuilt, since the switch that was toggled already shows its new state.
void ReadingSettings::setSourceOn(MerchantSource source, bool on)
{
    ui::setOn(source, on, defaults_);
    const QList<MerchantSource> active = activeOrder(defaults_);
    on_ = QSet<MerchantSource>(active.cbegin(), active.cend());
}

void ReadingSettings::move(MerchantSource source, MoveDirection direction)
{
    if (auto moved = moveOneStep(order_, source, direction, defaults_)) {
        order_ = *moved;
        rebuildRows();
    }
}

bool ReadingSettings::drop(const QString& text, MerchantSource target)
{
    // Cleared whether or not the text is accepted, so the bar goes in both cases.
    setDropTarget(std::nullopt);
    auto moved = dropOnSource(order_, text, target, defaults_);
    if (!moved)
        return false;
    order_ = *moved;
    rebuildRows();
    return true;
}

void ReadingSettings::setDropTarget(std::optional<MerchantSource> target)
{
    if (dropTarget_ == target)
        return;
    dropTarget_ = target;
    // The row that loses the bar needs repainting as much as the one that gains it; each decides
    // for itself in paintEvent().
    for (MerchantSourceRow* row : std::as_const(rows_))
        row->update();
}

void ReadingSettings::dragLeft(MerchantSource source)
{
    // If the drag has already entered another row, that row is the target by now, and a late leave
    // from the first row must not wipe out the second one's bar.
    if (dropTarget_ == source)
        setDropTarget(std::nullopt);
}

// Takes its starting state from the pane's on(), so the pane must have loaded its sources by then.
// The pane must also outlive the row, which holds it by reference.
MerchantSourceRow::MerchantSourceRow(ReadingSettings& pane, MerchantSource source, QWidget* parent)
    : QWidget(parent)
    , pane_(pane)
    , source_(source)
    , handle_(new QToolButton(this))
    , switch_(new QCheckBox(sourceTitle(source), this))
{
    setAcceptDrops(true);
    setAccessibleName(sourceTitle(source));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    // A button only to draw the theme's symbol, which follows a change of
    // light and dark; it takes no focus and no click of its own.
    auto* grip = static_cast<QToolButton*>(handle_);
    grip->setAutoRaise(true);
    grip->setFocusPolicy(Qt::NoFocus);
    grip->setIcon(Symbols::icon(u"line.3.horizontal"));
    grip->setIconSize(QSize(16, 16));
    grip->setFixedSize(16, 28);
    hideFromAccessibility(grip);
    handle_->setToolTip(tr("Drag to change the order"));
    handle_->setCursor(Qt::OpenHandCursor);
    handle_->installEventFilter(this);
    ScreenStyle::setSecondary(handle_);
    row->addWidget(handle_, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    switch_->setChecked(pane.on().contains(source));
    switch_->setAccessibleDescription(sourceDetail(source));
    text->addWidget(switch_);
    QLabel* detail = caption(sourceDetail(source), this);
    detail->setContentsMargins(switch_->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, switch_) + 6,
                               0, 0, 0);
    text->addWidget(detail);
    row->addLayout(text, 1);
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) { pane_.setSourceOn(source_, on); });
}

bool MerchantSourceRow::showsDropBar() const
{
    return pane_.dropTarget() == source_;
}

// When the order changes, this row is queued for deletion and a new one stands for the same
// source; get it from ReadingSettings::row() instead of keeping the pointer.
void MerchantSourceRow::moveUp()
{
    pane_.move(source_, MoveDirection::up);
}

void MerchantSourceRow::moveDown()
{
    pane_.move(source_, MoveDirection::down);
}

void MerchantSourceRow::contextMenuEvent(QContextMenuEvent* event)
{
    // On the stack with the row as its parent: deleting the row while this function runs would
    // also delete the menu, so rebuildRows() has to leave the deletion to the event loop.
    QMenu menu(this);
    const QList<MerchantSource>& order = pane_.order();
    QAction* up = menu.addAction(tr("Move Up"));
    up->setEnabled(!order.isEmpty() && order.first() != source_);
    QAction* down = menu.addAction(tr("Move Down"));
    down->setEnabled(!order.isEmpty() && order.last() != source_);
    // The pane rebuilds its rows after a move: this row may go, so act once
    // the menu is closed.
    QAction* chosen = menu.exec(event->globalPos());
    const MerchantSource source = source_;
    ReadingSettings& pane = pane_;
    // `chosen` is null when the menu was dismissed, which matches neither action.
    if (chosen == up)
        pane.move(source, MoveDirection::up);
    else if (chosen == down)
        pane.move(source, MoveDirection::down);
}

void MerchantSourceRow::dragEnterEvent(QDragEnterEvent* event)
{
    // Any plain text is let in here and judged by drop() later. Without acceptance Qt sends the
    // row no move or drop events for this drag.
    if (event->mimeData()->hasText()) {
        pane_.setDropTarget(source_);
        event->acceptProposedAction();
    }
}

void MerchantSourceRow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText()) {
        pane_.setDropTarget(source_);
        event->acceptProposedAction();
    }
}

void MerchantSourceRow::dragLeaveEvent(QDragLeaveEvent*)
{
    pane_.dragLeft(source_);
}

void MerchantSourceRow::dropEvent(QDropEvent* event)
{
    const QString text = event->mimeData()->hasText() ? event->mimeData()->text() : QString();
    // Copied out before the call, since drop() may replace the rows, this one included.
    ReadingSettings& pane = pane_;
    const MerchantSource source = source_;
    if (pane.drop(text, source))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Turns a left press on the handle, followed by enough movement, into a drag. pressed_ is true
// from that press until the release or the start of the drag.
bool MerchantSourceRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != handle_)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressed_ = true;
            pressedAt_ = mouse->position().toPoint();
            return true;
        }
    } else if (event->type() == QEvent::MouseMove && pressed_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The sum of both axes since the press: with a start distance of 10, moving 6 across and 4
        // down is enough, 6 and 3 is not. A plain click thus starts no drag.
        if ((mouse->position().toPoint() - pressedAt_).manhattanLength() >=
            QApplication::startDragDistance()) {
            // Cleared first because startDrag() blocks until the drag has ended, and the release
            // that ends it need not arrive here.
            pressed_ = false;
            startDrag();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        pressed_ = false;
    }
    return QWidget::eventFilter(watched, event);
}

void MerchantSourceRow::startDrag()
{
    auto* data = new QMimeData;
    data->setText(merchantSourceDragText(source_));
    // The source's title on the background, in a rounded rectangle.
    const QString title = sourceTitle(source_);
    const QFontMetrics metrics(font());
    // Leaves 6 on each side: a title 100 wide and 16 high gives 112 by 28. At a pixel ratio of 2
    // the pixmap has 224 by 56 pixels, and setting the ratio lets the painter go on using the
    // logical size.
    const QSize size(metrics.horizontalAdvance(title) + 12, metrics.height() + 12);
    QPixmap picture(size * devicePixelRatio());
    picture.setDevicePixelRatio(devicePixelRatio());
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::Mid));
        // The half-pixel inset keeps the whole width of the outline inside the picture, where its
        // outer half would otherwise be cut off.
        painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 6, 6);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, title);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(picture);
    // Returns when the drag has ended. A drop may have rebuilt the pane's rows by then, so nothing
    // of this row may be used after this line.
    drag->exec(Qt::MoveAction);
}

void MerchantSourceRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Painted over the row's own content, the bar takes no room in the layout, so rows do not
    // shift as a drag passes.
    if (!showsDropBar())
        return;
    // Where the dragged source will go: a bar over the row's top edge.
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 2), ScreenStyle::accentColor(this));
}

} // namespace qb::ui
