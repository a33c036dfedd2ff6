/*
 * Shows the library's sidebar as a tree and keeps it in step with the window's model in both
 * directions. A row made current passes through currentRowChanged and applySelection into
 * LibraryModel, whose change signals return through syncSelection to pick the matching row. The
 * syncing_ flag marks changes the code itself makes to the tree, so they are not taken for the
 * user's. A delegate draws counts, rings and badges. The context menus either emit a request
 * signal for others to answer, or change the folder and book order in the store and save.
 */
#include "LibrarySidebar.h"

#include "QBCore/Model/SavedSearch.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Sheets/SidebarActions.h"

#include "SidebarFolderTree.h"

#include "QBUI/Shared/CategoryBadge.h"
#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ProgressRing.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Shared/TipView.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Reader/SidebarOrder.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Vocabulary/Folders.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace qb::ui {

using core::ReceiptFilter;
using Kind = SidebarModel::RowKind;
using Step = core::SidebarOrder::Step;

namespace {

// A single ampersand in a menu text marks a shortcut letter and vanishes; doubled, “Food && Drink”
// is shown as “Food & Drink”.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction* destructive(QAction* action)
{
    // Qt has no destructive menu role; the property lets styles and tests see it.
    action->setProperty("destructive", true);
    return action;
}

// Draws a row's badge (its count) at the trailing edge, the progress ring
// and category badge as icons, tinted folder symbols and secondary titles.
class SidebarDelegate : public QStyledItemDelegate {
public:
    SidebarDelegate(SidebarModel& model, QObject* parent)
        : QStyledItemDelegate(parent)
        , model_(model)
    {}

protected:
    // Runs for painting and also from hintHeight, so the font and text that are measured are the
    // ones that are drawn.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto kind = static_cast<Kind>(index.data(SidebarModel::KindRole).toInt());
        const QSize size = option->decorationSize;
        if (kind == Kind::section) {
            option->font.setBold(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
        }
        if (index.data(SidebarModel::SecondaryRole).toBool())
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
        if (kind == Kind::booksHint) {
            // The hint is a sentence: it wraps in the caption font, up to
            // three lines, and the style elides only what is past them.
            option->font.setPointSizeF(option->font.pointSizeF() * 0.85);
            // The option's metrics still describe the larger font, so they are made anew from the
            // reduced one.
            option->fontMetrics = QFontMetrics(option->font);
            option->features |= QStyleOptionViewItem::WrapText;
        }
        // The first match wins: a progress value, then a category, then a folder. A row with none
        // of them keeps the icon the base class gave it.
        if (const QVariant progress = index.data(SidebarModel::ProgressRole); progress.isValid()) {
            option->icon = QIcon(ringPixmap(progress.toDouble()));
        } else if (const auto category = model_.categoryAt(index)) {
            option->icon = QIcon(badgePixmap(category->symbolName(), category->colorHex()));
        } else if (const auto folder = model_.folderAt(index)) {
            // A folder without a colour, or with one that cannot be read as a colour, takes the
            // palette's highlight colour.
            const QColor color = (folder->colorHex() ? colorFromHex(*folder->colorHex()) : std::nullopt)
                                     .value_or(option->palette.color(QPalette::Highlight));
            option->icon = QIcon(tinted(Symbols::icon(folder->symbolName()).pixmap(size), color));
        }
    }

    // Rows are at least as tall as their symbols, with room around them.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // With the 18-pixel icons of the normal size a row is at least 24 pixels high, with the
        // compact 14-pixel ones 20.
        size.setHeight(std::max(size.height(), option.decorationSize.height() + 6));
        const auto kind = static_cast<Kind>(index.data(SidebarModel::KindRole).toInt());
        if (kind == Kind::booksHint)
            size.setHeight(hintHeight(option, index));
        // Set after the minimum and not subject to it, because a row without its tip must be able
        // to shrink to 0.
        if (kind == Kind::draggingTip)
            size.setHeight(tipHeight(option, index));
        return size;
    }

    // The tip's row is as tall as the tip needs at the row's width; nothing
    // while the row holds no tip.
    static int tipHeight(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        const auto* view = qobject_cast<const QTreeView*>(option.widget);
        QWidget* tip = view ? view->indexWidget(index) : nullptr;
        if (!tip)
            return 0;
        // The tree indents its top-level rows by one step when it draws root decorations, and that
        // step is not available to the tip.
        const int width = view->viewport()->width() - (view->rootIsDecorated() ? view->indentation() : 0);
        // The floor of 40 keeps a very narrow sidebar from asking for the height of a zero or
        // negative width.
        return tip->hasHeightForWidth() ? tip->heightForWidth(std::max(width, 40)) : tip->sizeHint().height();
    }

    // The hint's height follows the width the tree gives its rows, so it is
    // asked again whenever the sidebar's width changes.
    int hintHeight(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        // Works on a copy passed through initStyleOption, since the option given to sizeHint does
        // not yet hold the row's text or the smaller font.
        QStyleOptionViewItem hint = option;
        initStyleOption(&hint, index);
        const auto* view = qobject_cast<const QTreeView*>(option.widget);
        const QStyle* style = view ? view->style() : QApplication::style();
        const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1);
        int width = view ? view->viewport()->width() - (view->rootIsDecorated() ? view->indentation() : 0)
                         : option.rect.width();
        width = std::max(width - margin, 40);
        const QFontMetrics metrics(hint.font);
        // The rectangle is far taller than the text could need, so only the width limits the
        // wrapping.
        const int wrapped =
            metrics.boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, hint.text).height();
        // With a line spacing of 15, a hint measured at 60 pixels is cut to three lines, 45, and
        // the row becomes 51 high.
        return std::min(wrapped, 3 * metrics.lineSpacing()) + 6;
    }

    // Draws in three layers: the background over the full row, the row's content in a rectangle
    // shortened by the badge, and the count in the space left free. Rows with no count go straight
    // to the base class.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const qint64 count = index.data(SidebarModel::CountRole).toLongLong();
        if (count <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The badge sits at the trailing edge: the right, or the left in a
        // right-to-left layout.
        const QString badge = option.locale.toString(count);
        // The extra 12 pixels are the 6 on each side that the text rectangle gives up below. A
        // number 30 pixels wide reserves 42, so in a row ending at 199 the content stops at 157
        // and the number is drawn between 163 and 193.
        const int badgeWidth = option.fontMetrics.horizontalAdvance(badge) + 12;
        const bool rightToLeft = option.direction == Qt::RightToLeft;
        QStyleOptionViewItem shortened = option;
        QRect area = option.rect;
        if (rightToLeft) {
            shortened.rect.setLeft(option.rect.left() + badgeWidth);
            area.setRight(option.rect.left() + badgeWidth);
        } else {
            shortened.rect.setRight(option.rect.right() - badgeWidth);
            area.setLeft(option.rect.right() - badgeWidth);
        }
        // The row's background (the selection, when it is selected) spans
        // the badge too.
        QStyleOptionViewItem whole = option;
        initStyleOption(&whole, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // Must come before the content, which it would otherwise cover.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &whole, painter, widget);
        QStyledItemDelegate::paint(painter, shortened, index);
        // The view uses the same painter for the other rows, so the pen is put back afterwards.
        painter->save();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        painter->drawText(area.adjusted(6, 0, -6, 0),
                          Qt::AlignVCenter | (rightToLeft ? Qt::AlignLeft : Qt::AlignRight), badge);
        painter->restore();
    }

private:
    // SourceIn keeps the transparency of the symbol and replaces its colours, so the shape stays
    // and takes the one tint. A null pixmap goes back untouched because a painter cannot begin on
    // it.
    static QPixmap tinted(QPixmap pixmap, const QColor& color)
    {
        if (pixmap.isNull())
            return pixmap;
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
        return pixmap;
    }

    QPixmap ringPixmap(double fraction) const
    {
        // Fractions are cached by whole percent: 0.427 becomes key 42, and the ring is drawn at
        // 0.42, so a cached picture does not depend on which fraction came first. Values outside 0
        // to 1 are clamped.
        const int key = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
        if (auto found = rings_.constFind(key); found != rings_.cend())
            return *found;
        ProgressRing ring(key / 100.0);
        // The ring is grabbed a few lines on, which leaves no time for an animation to reach the
        // fraction.
        ring.setReduceMotion(true);
        ring.setFraction(key / 100.0);
        ring.resize(ring.sizeHint());
        return rings_[key] = ring.grab();
    }

    QPixmap badgePixmap(const QString& symbol, const QString& color) const
    {
        // The separator keeps symbol and colour apart, so that “ab” with “c” and “a” with “bc” do
        // not share a key.
        const QString key = symbol + QLatin1Char('|') + color;
        if (auto found = badges_.constFind(key); found != badges_.cend())
            return *found;
        CategoryBadge badge(symbol, color);
        badge.resize(badge.sizeHint());
        return badges_[key] = badge.grab();
    }

    SidebarModel& model_;
    // Mutable because the const drawing methods fill them: widgets are built and grabbed once per
    // key, not at each repaint.
    mutable QHash<int, QPixmap> rings_;
    mutable QHash<QString, QPixmap> badges_;
};

} // namespace

// The order matters: the tree gets its model before its selection model is connected, and the
// signals are connected before the first modelWasRefreshed fills in expansion, icon size and
// selection.
LibrarySidebar::LibrarySidebar(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                               QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , actions_(actions)
    , capture_(capture)
    , items_(new SidebarModel(model, actions, this))
    , tree_(new QTreeView(this))
{
    items_->setCapture(capture);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);

    tree_->setObjectName(QStringLiteral("sidebarTree"));
    tree_->setHeaderHidden(true);
    tree_->setModel(items_);
    // A view does not take ownership of its delegate, so the tree is also given as its parent.
    tree_->setItemDelegate(new SidebarDelegate(*items_, tree_));
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows take drops but cannot be dragged themselves.
    tree_->setDragDropMode(QAbstractItemView::DropOnly);
    tree_->setAcceptDrops(true);
    tree_->setDropIndicatorShown(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setFrameShape(QFrame::NoFrame);
    // Rows share one height except the books hint, which wraps.
    tree_->setUniformRowHeights(false);

    // Select All with the sidebar focused selects the receipts of the list;
    // the tree keeps the key from the window's menu shortcut.
    tree_->installEventFilter(this);

    // Only the user's own opening and closing is stored in the model; modelWasRefreshed sets
    // syncing_ while it replays the stored state. The tip is looked at either way, as it depends
    // on the Books section being open.
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!syncing_)
            items_->setExpanded(index, true);
        refreshTip();
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!syncing_)
            items_->setExpanded(index, false);
        refreshTip();
    });
    connect(tree_, &QTreeView::customContextMenuRequested, this, &LibrarySidebar::showContextMenu);
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (static_cast<Kind>(index.data(SidebarModel::KindRole).toInt()) == Kind::booksHint)
            Q_EMIT newBookRequested();
    });
    // setModel installs a new selection model, so this connection would be lost if it were made
    // before that call.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { currentRowChanged(current); });
    connect(items_, &SidebarModel::refreshed, this, &LibrarySidebar::modelWasRefreshed);
    // One selection may raise more than one of these three signals. syncSelection works from the
    // model's state each time, so the last call settles the row.
    connect(&model_, &LibraryModel::destinationChanged, this, &LibrarySidebar::syncSelection);
    connect(&model_, &LibraryModel::scopeChanged, this, &LibrarySidebar::syncSelection);
    connect(&model_, &LibraryModel::activeSavedSearchChanged, this, &LibrarySidebar::syncSelection);
    // A list whose tracking is switched off while it shows gives way to All
    // Receipts, wherever the switch was made.
    connect(&model_.defaults(), &foundation::Defaults::changed, this, [this](const QString& key) {
        if (key == core::Reimbursements::showsKey || key == core::ReturnTracking::showsKey)
            SidebarActions::leaveHiddenScope(model_, key, core::AppSettings::flag(key, model_.defaults()));
        // The rows stay as they are: only how they are drawn changes.
        if (key == core::AppSettings::sidebarCompactKey)
            applyCompactness();
    });
    if (TipCenter* center = TipCenter::shared())
        connect(center, &TipCenter::changed, this, &LibrarySidebar::refreshTip);
    // The tip waits until control is back in the event loop; until then refreshTip returns at
    // once, also when modelWasRefreshed calls it below. With the sidebar as context, the call is
    // dropped if the sidebar is destroyed first.
    QTimer::singleShot(0, this, [this] {
        tipsReady_ = true;
        refreshTip();
    });
    modelWasRefreshed();
}

LibrarySidebar::~LibrarySidebar() = default;

// Gives the tip only while it is really on display: its row exists, is not hidden and still holds
// this very widget. A tip left over from a rebuilt tree counts as none.
TipView* LibrarySidebar::draggingTip() const
{
    const QModelIndex row = items_->rowIndex(Kind::draggingTip);
    if (!draggingTip_ || !row.isValid() || tree_->isRowHidden(row.row(), QModelIndex()) ||
        tree_->indexWidget(row) != draggingTip_)
        return nullptr;
    return draggingTip_;
}

// Brings the tip's row and its widget in line with whether the tip is wanted now. It may be called
// at any change, since it leaves a tip already in place alone.
void LibrarySidebar::refreshTip()
{
    // Shown while there is a book to drag onto and the Books section is
    // open; without a book the sidebar's own hint takes its place.
    if (!tipsReady_)
        return;
    TipCenter* center = TipCenter::shared();
    const QModelIndex books = items_->sectionIndex(SidebarModel::Section::books);
    const QModelIndex row = items_->rowIndex(Kind::draggingTip);
    // The tip centre is asked last, only once there is a row to hold the tip and the Books section
    // is open.
    const bool wanted = center && row.isValid() && books.isValid() && items_->isExpanded(books) &&
                        center->mayShow(Tip::fileByDragging);
    if (wanted)
        center->show(Tip::fileByDragging);
    // The row stays in the model and is merely hidden, so the model's row numbers do not depend on
    // the tip.
    if (row.isValid())
        tree_->setRowHidden(row.row(), QModelIndex(), !wanted);
    if (!wanted) {
        if (row.isValid() && tree_->indexWidget(row))
            tree_->setIndexWidget(row, nullptr);
        // Deferred deletion lets an event the tip is still handling finish first.
        if (draggingTip_)
            draggingTip_->deleteLater();
        draggingTip_ = nullptr;
        return;
    }
    // Keeps the same widget when, say, another section is opened or closed.
    if (draggingTip_ && tree_->indexWidget(row) == draggingTip_)
        return;
    // A rebuilt tree has let go of the tip it held.
    if (draggingTip_)
        draggingTip_->deleteLater();
    draggingTip_ = new TipView(Tip::fileByDragging);
    draggingTip_->setFrameShape(QFrame::NoFrame);
    draggingTip_->setAutoFillBackground(false);
    tree_->setIndexWidget(row, draggingTip_);
    // Comes after setIndexWidget, because tipHeight finds the tip through the view and gives 0
    // until it is there. Without the signal the row would keep the height it had before.
    Q_EMIT tree_->itemDelegate()->sizeHintChanged(row);
}

// Watches the tree for two things: the Select All key, which it takes over entirely, and width
// changes, which it only notes before letting the tree handle the event.
bool LibrarySidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tree_ &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
        // Accepting the ShortcutOverride makes Qt send the key on as an ordinary KeyPress instead
        // of triggering a shortcut. The selection is made only on that second event, so once per
        // press.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            model_.selectAll();
        return true;
    }
    if (watched == tree_ && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Only a new width can change how the hint and the tip wrap; a new height needs no
        // measuring.
        if (resize->size().width() != resize->oldSize().width()) {
            for (Kind kind : {Kind::booksHint, Kind::draggingTip}) {
                if (const QModelIndex row = items_->rowIndex(kind); row.isValid())
                    Q_EMIT tree_->itemDelegate()->sizeHintChanged(row);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Replays the stored expansion onto the tree after the rows were refreshed, then renews the icon
// size, the selection and the tip.
void LibrarySidebar::modelWasRefreshed()
{
    // The earlier value is put back instead of false, so a refresh arriving in the middle of
    // another sync does not end that one early.
    const bool wasSyncing = syncing_;
    syncing_ = true;
    // A std::function, since the lambda calls itself for the children; each parent is set before
    // the rows inside it.
    const std::function<void(const QModelIndex&)> expand = [&](const QModelIndex& parent) {
        for (int row = 0; row < items_->rowCount(parent); ++row) {
            const QModelIndex index = items_->index(row, 0, parent);
            if (items_->isExpandable(index))
                tree_->setExpanded(index, items_->isExpanded(index));
            expand(index);
        }
    };
    expand({});
    syncing_ = wasSyncing;
    applyCompactness();
    // Has to follow the restoring of syncing_, because syncSelection does nothing while the flag
    // is set.
    syncSelection();
    refreshTip();
}

void LibrarySidebar::applyCompactness()
{
    // A setting that was never stored counts as off.
    const bool compact =
        model_.defaults().boolean(core::AppSettings::sidebarCompactKey.toString()).value_or(false);
    tree_->setIconSize(compact ? QSize(14, 14) : QSize(18, 18));
    tree_->setProperty("compact", compact);
}

// Reads the model in order of precedence: the two destinations of their own, then an active saved
// search, then the scope. The scope may still hold a list while one of the others is shown, so it
// is asked last.
SidebarItem LibrarySidebar::selectionItem() const
{
    if (model_.destination() == Destination::insights)
        return Item::insights();
    if (model_.destination() == Destination::recurringBills)
        return Item::recurringBills();
    if (model_.activeSavedSearch())
        return Item::savedSearch(*model_.activeSavedSearch());
    return Item::scope(model_.scope());
}

// Writes a chosen item into the model; no item means all receipts. Insights and recurring bills
// change the destination alone, leaving scope and saved search as they were for the way back.
void LibrarySidebar::applySelection(const std::optional<Item>& item)
{
    Destination destination = Destination::receipts;
    if (item && item->kind() == Item::Kind::insights)
        destination = Destination::insights;
    else if (item && item->kind() == Item::Kind::recurringBills)
        destination = Destination::recurringBills;
    // Going from insights to a category sets the destination first, and syncSelection may then
    // briefly pick the row of the old scope, until the new scope is set below.
    if (model_.destination() != destination)
        model_.setDestination(destination);
    if (!item) {
        model_.setActiveSavedSearch(std::nullopt);
        model_.setScope(ReceiptFilter::Scope::all());
    } else if (item->kind() == Item::Kind::scope) {
        // The saved search is cleared before the scope is set: while one is active, selectionItem
        // reports it and not the scope.
        model_.setActiveSavedSearch(std::nullopt);
        model_.setScope(item->scopeValue());
    } else if (item->kind() == Item::Kind::savedSearch) {
        // No row carries a saved search; one chosen elsewhere is shown when
        // it still exists.
        if (auto search =
                SheetSupport::fetchByID<core::SavedSearch>(model_.mainContext(), item->savedSearchID()))
            model_.showSavedSearch(*search);
    }
}

void LibrarySidebar::syncSelection()
{
    if (syncing_)
        return;
    // Setting the current index signals currentChanged at once, and the flag makes
    // currentRowChanged ignore it. Without it the selection would be written back into the model
    // that it came from.
    syncing_ = true;
    const QModelIndex index = items_->indexOf(selectionItem());
    // A state without a row clears the current index along with the selection. Clicking the row
    // that was current before is then a change again and reaches currentRowChanged.
    if (index.isValid())
        tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        tree_->selectionModel()->clear();
    syncing_ = false;
}

void LibrarySidebar::currentRowChanged(const QModelIndex& current)
{
    if (syncing_ || !current.isValid())
        return;
    // The item is copied out of the row before the model is changed, as that change can move the
    // selection again.
    const QVariant item = current.data(SidebarModel::ItemRole);
    // Rows that carry no item can become current without changing what the window shows.
    if (!item.isValid())
        return;
    applySelection(item.value<SidebarItem>());
}

// The position is in the viewport's coordinates, which suits indexAt directly and is mapped from
// the viewport for the popup.
void LibrarySidebar::showContextMenu(const QPoint& position)
{
    const QModelIndex index = tree_->indexAt(position);
    std::unique_ptr<QMenu> menu = contextMenu(index);
    if (!menu)
        return;
    // popup returns while the menu is still open, so ownership passes from the unique_ptr to the
    // menu, which deletes itself on closing.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(tree_->viewport()->mapToGlobal(position));
}

// Adds the four moves, with those that would lead nowhere disabled: the first item cannot go up,
// the last cannot go down, and an only item has all four off. `apply` gets the step as an int and
// casts it back to Step.
void LibrarySidebar::addOrderButtons(QMenu& menu, bool isFirst, bool isLast,
                                     std::function<void(int step)> apply)
{
    const struct {
        QString title;
        Step step;
        bool disabled;
    } buttons[] = {{tr("Move to Top"), Step::top, isFirst},
                   {tr("Move Up"), Step::up, isFirst},
                   {tr("Move Down"), Step::down, isLast},
                   {tr("Move to Bottom"), Step::bottom, isLast}};
    for (const auto& button : buttons) {
        QAction* action = menu.addAction(button.title);
        action->setEnabled(!button.disabled);
        const int step = static_cast<int>(button.step);
        // `apply` and `step` are copied into the action, which outlives this call and the local
        // array.
        connect(action, &QAction::triggered, this, [apply, step] { apply(step); });
    }
}

// Builds the menu for a row without showing it, and gives nullptr for rows that have none. The
// caller owns the result.
std::unique_ptr<QMenu> LibrarySidebar::contextMenu(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    const auto kind = static_cast<Kind>(index.data(SidebarModel::KindRole).toInt());
    // The handlers keep the id and not the index, which a refresh of the rows could make invalid
    // while the menu is open.
    const QUuid id = index.data(SidebarModel::IdRole).toUuid();
    switch (kind) {
    case Kind::book: {
        const auto book = items_->bookAt(index);
        connect(menu->addAction(tr("Edit Book…")), &QAction::triggered, this,
                [this, id] { Q_EMIT editBookRequested(id); });
        menu->addSeparator();
        const auto& books = items_->books();
        // first() and last() need a list that is not empty; the book row that was clicked stands
        // for at least one entry.
        addOrderButtons(*menu, books.first()->id() == id, books.last()->id() == id, [this, book](int step) {
            // A failed fetch moves nothing; the save runs all the same.
            (void)core::SidebarOrder::moveBook(book, static_cast<Step>(step), model_.mainContext());
            (void)model_.saveNow();
        });
        menu->addSeparator();
        connect(destructive(menu->addAction(tr("Delete Book…"))), &QAction::triggered, this,
                [this, id] { Q_EMIT deleteBookRequested(id); });
        return menu;
    }
    case Kind::category:
    case Kind::tag: {
        // Both menus: "Rename…", then "Delete…" (a dialog or confirmation decides).
        const bool category = kind == Kind::category;
        connect(menu->addAction(tr("Rename…")), &QAction::triggered, this, [this, id, category] {
            category ? Q_EMIT renameCategoryRequested(id) : Q_EMIT renameTagRequested(id);
        });
        connect(destructive(menu->addAction(tr("Delete…"))), &QAction::triggered, this, [this, id, category] {
            category ? Q_EMIT deleteCategoryRequested(id) : Q_EMIT deleteTagRequested(id);
        });
        return menu;
    }
    case Kind::recentlyDeleted:
        connect(destructive(menu->addAction(tr("Empty Recently Deleted…"))), &QAction::triggered, &actions_,
                &ReceiptActions::emptyRecentlyDeleted);
        return menu;
    case Kind::folder:
        fillFolderMenu(*menu, items_->folderAt(index));
        return menu;
    case Kind::section:
        if (static_cast<SidebarModel::Section>(index.data(SidebarModel::SectionRole).toInt()) ==
            SidebarModel::Section::folders) {
            // No parent together with the subfolder flag means starting at the top level and
            // sorting every level below.
            connect(menu->addAction(tr("Sort All Folders A to Z")), &QAction::triggered, this,
                    [this] { sortFolders(nullptr, true); });
            return menu;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// Fills in the menu of one folder, which must not be null. New, smart and edit entries only emit
// signals, while moving, sorting and deleting act through the methods below.
void LibrarySidebar::fillFolderMenu(QMenu& menu, const std::shared_ptr<core::Folder>& folder)
{
    const QUuid id = folder->id();
    // The folder editor answers these; until a window listens they are off.
    const auto listened = [this](auto signal) { return isSignalConnected(QMetaMethod::fromSignal(signal)); };
    QAction* inside = menu.addAction(tr("New Folder Inside"));
    inside->setEnabled(listened(&LibrarySidebar::newFolderRequested));
    connect(inside, &QAction::triggered, this, [this, id] { Q_EMIT newFolderRequested(id); });
    QAction* smartInside = menu.addAction(tr("New Smart Folder Inside"));
    smartInside->setEnabled(listened(&LibrarySidebar::newSmartFolderRequested));
    connect(smartInside, &QAction::triggered, this, [this, id] {
        // The empty rule: version 2, all receipts, no text, no tokens.
        Q_EMIT newSmartFolderRequested(ReceiptFilter(), id);
    });
    QAction* edit = menu.addAction(tr("Edit Folder…"));
    edit->setEnabled(listened(&LibrarySidebar::editFolderRequested));
    connect(edit, &QAction::triggered, this, [this, id] { Q_EMIT editFolderRequested(id); });
    menu.addSeparator();

    const QList<std::shared_ptr<core::Folder>> siblings = items_->siblings(*folder);
    // With no siblings known, both flags are true and all four moves are disabled.
    addOrderButtons(menu, siblings.isEmpty() || siblings.first()->id() == id,
                    siblings.isEmpty() || siblings.last()->id() == id, [this, folder](int step) {
                        (void)core::SidebarOrder::moveFolder(folder, static_cast<Step>(step),
                                                             model_.mainContext());
                        (void)model_.saveNow();
                    });

    QMenu* moveTo = menu.addMenu(tr("Move To"));
    QAction* top = moveTo->addAction(tr("Top Level"));
    // canReparent decides for each target whether the entry can be chosen, so refused places stay
    // visible but disabled.
    top->setEnabled(core::SidebarOrder::canReparent(*folder, nullptr));
    connect(top, &QAction::triggered, this, [this, folder] { moveFolderInto(folder, nullptr); });
    moveTo->addSeparator();
    for (const auto& [target, depth] : SidebarFolderTree::flattened(items_->folderTree())) {
        // Depth is shown by leading spaces, four a level: a folder at depth 2 is indented by
        // eight.
        QAction* entry = moveTo->addAction(QString(4 * depth, QLatin1Char(' ')) + menuText(target->name()));
        entry->setEnabled(core::SidebarOrder::canReparent(*folder, target));
        // The init capture gives the lambda its own shared pointer, as the loop's binding is gone
        // by the time the entry is chosen.
        connect(entry, &QAction::triggered, this,
                [this, folder, target = target] { moveFolderInto(folder, target); });
    }
    menu.addSeparator();

    QAction* sortLevel = menu.addAction(tr("Sort A to Z"));
    // A level with fewer than two folders has no order to change.
    sortLevel->setEnabled(siblings.size() >= 2);
    // Sorts the level this folder is shown in, and not the folders inside it.
    connect(sortLevel, &QAction::triggered, this,
            [this, folder] { sortFolders(SidebarFolderTree::shownParent(*folder), false); });
    if (hasSubfolders(*folder))
        connect(menu.addAction(tr("Sort Folders Inside A to Z")), &QAction::triggered, this,
                [this, folder] { sortFolders(folder, true); });
    menu.addSeparator();
    connect(destructive(menu.addAction(tr("Delete…"))), &QAction::triggered, this,
            [this, folder] { requestDeleteFolder(folder); });
}

// Looks for direct children only, which is enough to answer yes or no. The last comparison keeps a
// folder that names itself as its parent from counting as its own child.
bool LibrarySidebar::hasSubfolders(const core::Folder& folder) const
{
    // By the parent links, as deleting follows them.
    return std::any_of(items_->folders().cbegin(), items_->folders().cend(), [&](const auto& other) {
        return other->parent() && other->parent()->id() == folder.id() && other->id() != folder.id();
    });
}

void LibrarySidebar::moveFolderInto(const std::shared_ptr<core::Folder>& folder,
                                    const std::shared_ptr<core::Folder>& target)
{
    auto moved = core::SidebarOrder::reparentFolder(folder, target, model_.mainContext());
    // A failed move and one that changed nothing both end here, without opening folders or saving.
    if (!moved.ok() || !*moved)
        return;
    // Opens the target and its ancestors so the moved folder can be seen: moving into C, inside B,
    // inside A, opens all three. The set of ids ends the walk if the parent links form a loop, and
    // a move to the top level opens nothing.
    QSet<QUuid> opened;
    for (auto open = target; open && !opened.contains(open->id()); open = open->parent()) {
        opened.insert(open->id());
        items_->setFolderOpen(open->id(), true);
    }
    (void)model_.saveNow();
}

// A null `parent` stands for the top level. It saves only when the sort succeeded and changed
// something.
void LibrarySidebar::sortFolders(const std::shared_ptr<core::Folder>& parent, bool includingSubfolders)
{
    auto changed = core::SidebarOrder::sortFoldersByName(parent, includingSubfolders, model_.mainContext());
    if (changed.ok() && *changed)
        (void)model_.saveNow();
}

// A folder with nothing inside it is deleted without asking; otherwise a confirmation opens, and
// the folder waits in deletingFolder_ for the answer.
void LibrarySidebar::requestDeleteFolder(const std::shared_ptr<core::Folder>& folder)
{
    if (!hasSubfolders(*folder)) {
        deleteFolder(folder);
        return;
    }
    deletingFolder_ = folder;
    if (confirmation_)
        confirmation_->deleteLater();
    confirmation_ = new QMessageBox(this);
    confirmation_->setWindowModality(Qt::WindowModal);
    confirmation_->setTextFormat(Qt::PlainText);
    confirmation_->setText(tr("Delete “%1”?").arg(folder->name()));
    confirmation_->setInformativeText(
        tr("The folders inside it are deleted too. Receipts stay in your library and in their books."));
    QPushButton* remove = confirmation_->addButton(tr("Delete Folder"), QMessageBox::DestructiveRole);
    confirmation_->addButton(QMessageBox::Cancel);
    // finished comes for a button, Escape and closing the window alike, so the clicked button is
    // compared to tell a real Delete from the rest.
    connect(confirmation_, &QMessageBox::finished, this, [this, remove] {
        // However the dialog closes, nothing stays pending.
        if (confirmation_ && confirmation_->clickedButton() == remove && deletingFolder_)
            deleteFolder(deletingFolder_);
        deletingFolder_.reset();
        if (confirmation_)
            confirmation_->deleteLater();
    });
    // Returns at once; the answer arrives later in the handler above.
    confirmation_->open();
}

QMessageBox* LibrarySidebar::deleteFolderConfirmation() const
{
    return confirmation_;
}

// Moves the window off a list that is about to vanish, then deletes the folder and saves.
void LibrarySidebar::deleteFolder(const std::shared_ptr<core::Folder>& folder)
{
    const ReceiptFilter::Scope& scope = model_.scope();
    if (scope.kind() == ReceiptFilter::Scope::Kind::folder) {
        for (const auto& shown : items_->folders()) {
            // The scope holds only an id, so its folder is looked up first. This has to come
            // before the delete, while the parent links can still be followed.
            if (shown->id() == scope.id() && core::Folders::isDescendant(*shown, *folder)) {
                model_.setScope(ReceiptFilter::Scope::all());
                break;
            }
        }
    }
    core::Folders::deleteFolder(folder, model_.mainContext());
    (void)model_.saveNow();
    // Comes last, because the confirmation passes deletingFolder_ itself by reference: resetting
    // it earlier would empty `folder` while it is still needed.
    deletingFolder_.reset();
}

} // namespace qb::ui
