/*
 * Builds a library window's tool bar items from left to right and keeps them in step with the
 * model. Clicks go out to the model's setters or the receipt actions; the model's change signals
 * come back to refresh functions, which read it afresh and rewrite what is enabled, ticked or
 * shown. The order of building sets the order on the bar, and the refreshes use the items without
 * null checks, so the first refresh comes after the last item is made. The tip on New Receipt also
 * depends on the shared tip center, which may be null.
 */
#include "LibraryToolbar.h"

#include "QBUI/WindowModel/LibraryModelTypes.h"

#include "PeriodMenu.h"
#include "QBUI/Shared/MenuText.h"
#include "SortMenu.h"
#include "TokenSearchField.h"

#include "QBUI/Shared/Symbols.h"
#include "QBUI/Shared/TipView.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/Merchant.h"

#include <QActionGroup>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace qb::ui {

namespace {

// The bar owns the button, but setMenu() does not take over the menu, so callers give the menu a
// parent of its own. InstantPopup opens the menu on a plain click, as the button has no action of
// its own.
QToolButton* menuButton(QToolBar& bar, QMenu* menu)
{
    auto* button = new QToolButton(&bar);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

} // namespace

LibraryToolbar::LibraryToolbar(QToolBar& bar, LibraryModel& model, ReceiptActions& actions)
    : QObject(&bar)
    , model_(model)
    , actions_(actions)
    , bar_(bar)
{
    // These two helpers append to the bar, so they must run before the items below for the order
    // to hold. They also create periodMenu_ and periodButton_, which the constructor uses further
    // down.
    addCreatingAndViewActions();
    addPeriodAndSortMenus();
    saveSearch_ = bar.addAction(Symbols::icon(u"folder.badge.gearshape"), tr("Save Search…"));
    saveSearch_->setToolTip(tr("Keep this search as a smart folder in the sidebar"));
    connect(saveSearch_, &QAction::triggered, this, &LibraryToolbar::saveSearch);

    preview_ = bar.addAction(Symbols::icon(u"rectangle.bottomhalf.inset.filled"), tr("Preview"));
    preview_->setToolTip(tr("Show or hide the selected receipt's file below the list"));
    preview_->setCheckable(true);
    // Connected to triggered, not toggled: setChecked() in refreshToggles() emits toggled, which
    // would call back into the model, while triggered comes from a click or other activation.
    connect(preview_, &QAction::triggered, this, &LibraryToolbar::togglePreviewPane);

    inspector_ = bar.addAction(Symbols::icon(u"sidebar.trailing"), tr("Inspector"));
    inspector_->setToolTip(tr("Show or hide the inspector"));
    inspector_->setCheckable(true);
    connect(inspector_, &QAction::triggered, this, &LibraryToolbar::toggleInspector);

    // An empty widget that takes up the spare width and so pushes the search field to the far end
    // of the bar.
    auto* spacer = new QWidget(&bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar.addWidget(spacer);
    searchField_ = new TokenSearchField(model_, &bar);
    bar.addWidget(searchField_);

    // Saving a search depends on its text and tokens, the other items on the destination, so all
    // three signals lead to the same refresh.
    connect(&model_, &LibraryModel::destinationChanged, this, &LibraryToolbar::refreshEnabled);
    connect(&model_, &LibraryModel::searchTextChanged, this, &LibraryToolbar::refreshEnabled);
    connect(&model_, &LibraryModel::tokensChanged, this, &LibraryToolbar::refreshEnabled);
    connect(&model_, &LibraryModel::tokensChanged, this,
            [this] { periodButton_->setText(menuText(periodMenu_->labelTitle())); });
    connect(&model_, &LibraryModel::templatesChanged, this, &LibraryToolbar::refreshTemplates);
    connect(&model_, &LibraryModel::viewModeChanged, this, &LibraryToolbar::refreshToggles);
    connect(&model_, &LibraryModel::showsPreviewPaneChanged, this, &LibraryToolbar::refreshToggles);
    connect(&model_, &LibraryModel::showsInspectorChanged, this, &LibraryToolbar::refreshToggles);
    // The signals connected above report later changes only, so the first title and states are set
    // by hand here and below.
    periodButton_->setText(menuText(periodMenu_->labelTitle()));
    refreshEnabled();
    // The tip follows the library's first receipt and the tips' day.
    connect(&model_, &LibraryModel::countsChanged, this, &LibraryToolbar::refreshTip);
    if (TipCenter* center = TipCenter::shared())
        connect(center, &TipCenter::changed, this, &LibraryToolbar::refreshTip);
    refreshTip();
    // Again once the bar is in its window, if it was not yet.
    QTimer::singleShot(0, this, &LibraryToolbar::refreshTip);
    refreshTemplates();
    refreshToggles();
}

void LibraryToolbar::addCreatingAndViewActions()
{
    newReceipt_ = bar_.addAction(Symbols::icon(u"plus"), tr("New Receipt"));
    newReceipt_->setToolTip(tr("New Receipt"));
    connect(newReceipt_, &QAction::triggered, this, &LibraryToolbar::newReceipt);

    templatesMenu_ = new QMenu(&bar_);
    auto* templatesButton = menuButton(bar_, templatesMenu_);
    templatesButton->setText(tr("New from Template"));
    templatesButton->setIcon(Symbols::icon(u"doc.badge.plus"));
    templatesButton->setToolTip(tr("New receipt from a recurring bill or template"));
    // A button added as a widget does not follow the bar's icon and text style by itself: the
    // present style is copied here and later changes arrive through the signal.
    templatesButton->setToolButtonStyle(bar_.toolButtonStyle());
    connect(&bar_, &QToolBar::toolButtonStyleChanged, templatesButton, &QToolButton::setToolButtonStyle);
    // The action returned by addWidget() is kept because a widget in a tool bar is shown or hidden
    // through its action, not through its own setVisible().
    templatesItem_ = bar_.addWidget(templatesButton);

    // An action group is exclusive by default, so ticking List unticks Grid, and a click on the
    // ticked one leaves it ticked.
    viewGroup_ = new QActionGroup(this);
    list_ = bar_.addAction(Symbols::icon(u"list.bullet"), tr("List"));
    grid_ = bar_.addAction(Symbols::icon(u"square.grid.2x2"), tr("Grid"));
    for (QAction* segment : {list_, grid_}) {
        segment->setCheckable(true);
        segment->setToolTip(tr("Show receipts as a list or a grid"));
        viewGroup_->addAction(segment);
    }
    connect(list_, &QAction::triggered, this, [this] { model_.setViewMode(ViewMode::list); });
    connect(grid_, &QAction::triggered, this, [this] { model_.setViewMode(ViewMode::grid); });
}

void LibraryToolbar::addPeriodAndSortMenus()
{
    periodMenu_ = new PeriodMenu(model_, &bar_);
    periodButton_ = menuButton(bar_, periodMenu_);
    periodButton_->setIcon(Symbols::icon(u"calendar"));
    // The text beside the icon names the active period, so this button keeps it whatever style the
    // bar has; the sort button follows the bar instead.
    periodButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    periodButton_->setToolTip(tr("Show the receipts of one period"));
    periodItem_ = bar_.addWidget(periodButton_);

    sortMenu_ = new SortMenu(model_, &bar_);
    sortButton_ = menuButton(bar_, sortMenu_);
    sortButton_->setText(tr("Sort By"));
    sortButton_->setIcon(Symbols::icon(u"arrow.up.arrow.down"));
    sortButton_->setToolTip(tr("Sort receipts"));
    sortButton_->setToolButtonStyle(bar_.toolButtonStyle());
    connect(&bar_, &QToolBar::toolButtonStyleChanged, sortButton_, &QToolButton::setToolButtonStyle);
    sortItem_ = bar_.addWidget(sortButton_);
}

LibraryToolbar::~LibraryToolbar() = default;

void LibraryToolbar::newReceipt()
{
    actions_.newReceipt();
}

void LibraryToolbar::newFromTemplate(const std::shared_ptr<core::Merchant>& merchant)
{
    actions_.newReceiptFromTemplate(merchant);
}

void LibraryToolbar::saveSearch()
{
    model_.requestCreate(CreateRequest::smartFolder);
}

void LibraryToolbar::togglePreviewPane()
{
    // The model keeps the new value in the settings for windows opened later.
    model_.setShowsPreviewPane(!model_.showsPreviewPane());
    // A click has already flipped the button's tick, while a call from a menu or shortcut has not.
    // Reading the model back makes the tick right in both cases, even if the setter changed
    // nothing.
    refreshToggles();
}

void LibraryToolbar::toggleInspector()
{
    model_.setShowsInspector(!model_.showsInspector());
    refreshToggles();
}

void LibraryToolbar::refreshEnabled()
{
    const bool receipts = model_.destination() == Destination::receipts;
    for (QAction* item : {list_, grid_, periodItem_, sortItem_, preview_, inspector_})
        item->setEnabled(receipts);
    // The period and sort buttons sit in the bar through wrapping actions; the buttons are set as
    // well, so that their own state agrees with those actions.
    periodButton_->setEnabled(receipts);
    sortButton_->setEnabled(receipts);
    // The raw text counts: spaces alone are a search.
    saveSearch_->setEnabled(presentsCreateSheet(CreateRequest::smartFolder) &&
                            (!model_.searchText().isEmpty() || !model_.tokens().isEmpty()));
}

void LibraryToolbar::refreshTemplates()
{
    // Removed entries go later: this may run while one of them is triggered.
    for (QAction* old : templatesMenu_->actions()) {
        // actions() returned a copy of the list, so removing entries while looping over it is
        // fine. Removal alone does not delete an entry, as the menu is still its parent.
        templatesMenu_->removeAction(old);
        old->deleteLater();
    }
    for (const auto& merchant : model_.templates()) {
        auto* entry = new QAction(menuText(merchant->name()), templatesMenu_);
        entry->setData(merchant->id());
        // The entry holds the merchant weakly, so the menu does not keep it alive; if it is gone
        // by the time of the click, nothing happens.
        connect(entry, &QAction::triggered, this, [this, weak = std::weak_ptr(merchant)] {
            if (auto chosen = weak.lock())
                newFromTemplate(chosen);
        });
        templatesMenu_->addAction(entry);
    }
    templatesItem_->setVisible(!model_.templates().isEmpty());
}

void LibraryToolbar::refreshToggles()
{
    list_->setChecked(model_.viewMode() == ViewMode::list);
    grid_->setChecked(model_.viewMode() == ViewMode::grid);
    preview_->setChecked(model_.showsPreviewPane());
    inspector_->setChecked(model_.showsInspector());
}

} // namespace qb::ui

namespace qb::ui {

// The pointer turns null by itself when the tip is destroyed. isHidden() asks whether the tip
// itself was hidden, so one inside a window that is not on screen yet still counts as attached.
TipView* LibraryToolbar::addReceiptTip() const
{
    return addReceiptTip_ && !addReceiptTip_->isHidden() ? addReceiptTip_.data() : nullptr;
}

void LibraryToolbar::refreshTip()
{
    TipCenter* center = TipCenter::shared();
    // Null when the bar has no widget for the action; the test below then treats the tip as not
    // wanted.
    QWidget* button = bar_.widgetForAction(newReceipt_);
    // Only while the library holds no receipt; the center decides the day.
    const bool wanted = center && button && model_.libraryIsEmpty() && center->mayShow(Tip::addReceipt);
    if (!wanted) {
        if (addReceiptTip_)
            addReceiptTip_->deleteLater();
        // deleteLater() leaves the tip alive until the event loop runs. Clearing the pointer now
        // makes addReceiptTip() return null at once and keeps a refresh in between from reusing a
        // dying tip.
        addReceiptTip_.clear();
        return;
    }
    if (!addReceiptTip_)
        addReceiptTip_ = TipView::popover(Tip::addReceipt, *button);
    center->show(Tip::addReceipt);
    addReceiptTip_->show();
    // An existing tip is reused, but its place is worked out on every wanted refresh, since the
    // button may have moved.
    addReceiptTip_->place();
}

} // namespace qb::ui
