#include "LibraryToolbar.h"

#include "QBUI/LibraryWindow/LibraryWindow.h"

#include "MenuText.h"
#include "PeriodMenu.h"
#include "SortMenu.h"
#include "TokenSearchField.h"

#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Merchant.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace qb::ui {

namespace {

QToolButton* menuButton(QToolBar& bar, QMenu* menu)
{
    auto* button = new QToolButton(&bar);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

} // namespace

LibraryToolbar::LibraryToolbar(QToolBar& bar, LibraryModel& model)
    : QObject(&bar)
    , m_model(model)
{
    m_newReceipt = bar.addAction(Symbols::icon(u"plus"), tr("New Receipt"));
    m_newReceipt->setToolTip(tr("New Receipt"));
    connect(m_newReceipt, &QAction::triggered, this, &LibraryToolbar::newReceipt);

    m_templatesMenu = new QMenu(&bar);
    auto* templatesButton = menuButton(bar, m_templatesMenu);
    templatesButton->setText(tr("New from Template"));
    templatesButton->setIcon(Symbols::icon(u"doc.badge.plus"));
    templatesButton->setToolTip(tr("New receipt from a recurring bill or template"));
    templatesButton->setToolButtonStyle(bar.toolButtonStyle());
    connect(&bar, &QToolBar::toolButtonStyleChanged, templatesButton, &QToolButton::setToolButtonStyle);
    m_templatesItem = bar.addWidget(templatesButton);

    m_viewGroup = new QActionGroup(this);
    m_list = bar.addAction(Symbols::icon(u"list.bullet"), tr("List"));
    m_grid = bar.addAction(Symbols::icon(u"square.grid.2x2"), tr("Grid"));
    for (QAction* segment : {m_list, m_grid}) {
        segment->setCheckable(true);
        segment->setToolTip(tr("Show receipts as a list or a grid"));
        m_viewGroup->addAction(segment);
    }
    connect(m_list, &QAction::triggered, this, [this] { m_model.setViewMode(ViewMode::list); });
    connect(m_grid, &QAction::triggered, this, [this] { m_model.setViewMode(ViewMode::grid); });

    m_periodMenu = new PeriodMenu(m_model, &bar);
    m_periodButton = menuButton(bar, m_periodMenu);
    m_periodButton->setIcon(Symbols::icon(u"calendar"));
    m_periodButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_periodButton->setToolTip(tr("Show the receipts of one period"));
    m_periodItem = bar.addWidget(m_periodButton);

    m_sortMenu = new SortMenu(m_model, &bar);
    m_sortButton = menuButton(bar, m_sortMenu);
    m_sortButton->setText(tr("Sort By"));
    m_sortButton->setIcon(Symbols::icon(u"arrow.up.arrow.down"));
    m_sortButton->setToolTip(tr("Sort receipts"));
    m_sortButton->setToolButtonStyle(bar.toolButtonStyle());
    connect(&bar, &QToolBar::toolButtonStyleChanged, m_sortButton, &QToolButton::setToolButtonStyle);
    m_sortItem = bar.addWidget(m_sortButton);

    m_saveSearch = bar.addAction(Symbols::icon(u"folder.badge.gearshape"), tr("Save Search…"));
    m_saveSearch->setToolTip(tr("Keep this search as a smart folder in the sidebar"));
    connect(m_saveSearch, &QAction::triggered, this, &LibraryToolbar::saveSearch);

    m_preview = bar.addAction(Symbols::icon(u"rectangle.bottomhalf.inset.filled"), tr("Preview"));
    m_preview->setToolTip(tr("Show or hide the selected receipt's file below the list"));
    m_preview->setCheckable(true);
    connect(m_preview, &QAction::triggered, this, &LibraryToolbar::togglePreviewPane);

    m_inspector = bar.addAction(Symbols::icon(u"sidebar.trailing"), tr("Inspector"));
    m_inspector->setToolTip(tr("Show or hide the inspector"));
    m_inspector->setCheckable(true);
    connect(m_inspector, &QAction::triggered, this, &LibraryToolbar::toggleInspector);

    auto* spacer = new QWidget(&bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar.addWidget(spacer);
    m_searchField = new TokenSearchField(m_model, &bar);
    bar.addWidget(m_searchField);

    connect(&m_model, &LibraryModel::destinationChanged, this, &LibraryToolbar::refreshEnabled);
    connect(&m_model, &LibraryModel::searchTextChanged, this, &LibraryToolbar::refreshEnabled);
    connect(&m_model, &LibraryModel::tokensChanged, this, &LibraryToolbar::refreshEnabled);
    connect(&m_model, &LibraryModel::tokensChanged, this,
            [this] { m_periodButton->setText(menuText(m_periodMenu->labelTitle())); });
    connect(&m_model, &LibraryModel::templatesChanged, this, &LibraryToolbar::refreshTemplates);
    connect(&m_model, &LibraryModel::viewModeChanged, this, &LibraryToolbar::refreshToggles);
    connect(&m_model, &LibraryModel::showsPreviewPaneChanged, this, &LibraryToolbar::refreshToggles);
    connect(&m_model, &LibraryModel::showsInspectorChanged, this, &LibraryToolbar::refreshToggles);
    m_periodButton->setText(menuText(m_periodMenu->labelTitle()));
    refreshEnabled();
    refreshTemplates();
    refreshToggles();
}

LibraryToolbar::~LibraryToolbar() = default;

void LibraryToolbar::newReceipt()
{
    m_model.newReceipt();
}

void LibraryToolbar::newFromTemplate(const std::shared_ptr<core::Merchant>& merchant)
{
    m_model.newReceiptFromTemplate(merchant);
}

void LibraryToolbar::saveSearch()
{
    m_model.requestCreate(CreateRequest::smartFolder);
}

void LibraryToolbar::togglePreviewPane()
{
    // The model keeps the new value in the settings for windows opened later.
    m_model.setShowsPreviewPane(!m_model.showsPreviewPane());
    refreshToggles();
}

void LibraryToolbar::toggleInspector()
{
    m_model.setShowsInspector(!m_model.showsInspector());
    refreshToggles();
}

void LibraryToolbar::refreshEnabled()
{
    const bool receipts = m_model.destination() == Destination::receipts;
    for (QAction* item : {m_list, m_grid, m_periodItem, m_sortItem, m_preview, m_inspector})
        item->setEnabled(receipts);
    m_periodButton->setEnabled(receipts);
    m_sortButton->setEnabled(receipts);
    // The raw text counts: spaces alone are a search.
    m_saveSearch->setEnabled(LibraryWindow::presentsCreateSheet(CreateRequest::smartFolder) &&
                             (!m_model.searchText().isEmpty() || !m_model.tokens().isEmpty()));
}

void LibraryToolbar::refreshTemplates()
{
    // Removed entries go later: this may run while one of them is triggered.
    for (QAction* old : m_templatesMenu->actions()) {
        m_templatesMenu->removeAction(old);
        old->deleteLater();
    }
    for (const auto& merchant : m_model.templates()) {
        auto* entry = new QAction(menuText(merchant->name()), m_templatesMenu);
        entry->setData(merchant->id());
        connect(entry, &QAction::triggered, this, [this, weak = std::weak_ptr(merchant)] {
            if (auto chosen = weak.lock())
                newFromTemplate(chosen);
        });
        m_templatesMenu->addAction(entry);
    }
    m_templatesItem->setVisible(!m_model.templates().isEmpty());
}

void LibraryToolbar::refreshToggles()
{
    m_list->setChecked(m_model.viewMode() == ViewMode::list);
    m_grid->setChecked(m_model.viewMode() == ViewMode::grid);
    m_preview->setChecked(m_model.showsPreviewPane());
    m_inspector->setChecked(m_model.showsInspector());
}

} // namespace qb::ui
