#pragma once

#include <QObject>

#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QToolBar;
class QToolButton;

namespace qb::core {
class Merchant;
}

namespace qb::ui {

class LibraryModel;
class PeriodMenu;
class SortMenu;
class TokenSearchField;

// Fills a library window's tool bar: New Receipt, New from Template, the
// List/Grid picker, the period and sort menus, Save Search…, Preview,
// Inspector, then the search field. Every item works through the model and
// keeps no state; enabled and shown states follow the model. Lives as long
// as the tool bar (its child).
class LibraryToolbar : public QObject {
    Q_OBJECT

public:
    LibraryToolbar(QToolBar& bar, LibraryModel& model);
    ~LibraryToolbar() override;

    // The window's actions, also for its menus and shortcuts.
    void newReceipt();
    void newFromTemplate(const std::shared_ptr<core::Merchant>& merchant);
    void saveSearch();
    void togglePreviewPane();
    void toggleInspector();

    // The items, in tool bar order.
    QAction* newReceiptAction() const { return m_newReceipt; }
    QAction* templatesItem() const { return m_templatesItem; } // shown only with templates
    QMenu* templatesMenu() const { return m_templatesMenu; }
    QAction* listAction() const { return m_list; }
    QAction* gridAction() const { return m_grid; }
    QToolButton* periodButton() const { return m_periodButton; }
    PeriodMenu* periodMenu() const { return m_periodMenu; }
    QToolButton* sortButton() const { return m_sortButton; }
    SortMenu* sortMenu() const { return m_sortMenu; }
    QAction* saveSearchAction() const { return m_saveSearch; }
    QAction* previewAction() const { return m_preview; }
    QAction* inspectorAction() const { return m_inspector; }
    TokenSearchField* searchField() const { return m_searchField; }

private:
    void refreshEnabled();
    void refreshTemplates();
    void refreshToggles();

    LibraryModel& m_model;
    QAction* m_newReceipt = nullptr;
    QAction* m_templatesItem = nullptr;
    QMenu* m_templatesMenu = nullptr;
    QActionGroup* m_viewGroup = nullptr;
    QAction* m_list = nullptr;
    QAction* m_grid = nullptr;
    QToolButton* m_periodButton = nullptr;
    QAction* m_periodItem = nullptr;
    PeriodMenu* m_periodMenu = nullptr;
    QToolButton* m_sortButton = nullptr;
    QAction* m_sortItem = nullptr;
    SortMenu* m_sortMenu = nullptr;
    QAction* m_saveSearch = nullptr;
    QAction* m_preview = nullptr;
    QAction* m_inspector = nullptr;
    TokenSearchField* m_searchField = nullptr;
};

} // namespace qb::ui
