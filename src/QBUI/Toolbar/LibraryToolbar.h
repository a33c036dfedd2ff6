#pragma once

#include <QObject>
#include <QPointer>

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
class ReceiptActions;
class SortMenu;
class TipView;
class TokenSearchField;

// Fills a library window's tool bar: New Receipt, New from Template, the
// List/Grid picker, the period and sort menus, Save Search…, Preview,
// Inspector, then the search field. Every item works through the model or
// the window's receipt actions and keeps no state; enabled and shown states
// follow the model. Lives as long as the tool bar (its child).
class LibraryToolbar : public QObject {
    Q_OBJECT

public:
    LibraryToolbar(QToolBar& bar, LibraryModel& model, ReceiptActions& actions);
    ~LibraryToolbar() override;

    // The window's actions, also for its menus and shortcuts.
    void newReceipt();
    void newFromTemplate(const std::shared_ptr<core::Merchant>& merchant);
    void saveSearch();
    void togglePreviewPane();
    void toggleInspector();

    // The items, in tool bar order.
    QAction* newReceiptAction() const { return newReceipt_; }
    QAction* templatesItem() const { return templatesItem_; } // shown only with templates
    QMenu* templatesMenu() const { return templatesMenu_; }
    QAction* listAction() const { return list_; }
    QAction* gridAction() const { return grid_; }
    QToolButton* periodButton() const { return periodButton_; }
    PeriodMenu* periodMenu() const { return periodMenu_; }
    QToolButton* sortButton() const { return sortButton_; }
    SortMenu* sortMenu() const { return sortMenu_; }
    QAction* saveSearchAction() const { return saveSearch_; }
    QAction* previewAction() const { return preview_; }
    QAction* inspectorAction() const { return inspector_; }
    TokenSearchField* searchField() const { return searchField_; }
    // The first-receipt tip on New Receipt, while one is attached.
    TipView* addReceiptTip() const;

private:
    // The constructor's items, left to right. New Receipt, New from
    // Template, and the list and grid.
    void addCreatingAndViewActions();
    // The period shown and the order.
    void addPeriodAndSortMenus();
    void refreshEnabled();
    void refreshTip();
    void refreshTemplates();
    void refreshToggles();

    LibraryModel& model_;
    ReceiptActions& actions_;
    QAction* newReceipt_ = nullptr;
    QAction* templatesItem_ = nullptr;
    QMenu* templatesMenu_ = nullptr;
    QActionGroup* viewGroup_ = nullptr;
    QAction* list_ = nullptr;
    QAction* grid_ = nullptr;
    QToolButton* periodButton_ = nullptr;
    QAction* periodItem_ = nullptr;
    PeriodMenu* periodMenu_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QAction* sortItem_ = nullptr;
    SortMenu* sortMenu_ = nullptr;
    QAction* saveSearch_ = nullptr;
    QAction* preview_ = nullptr;
    QAction* inspector_ = nullptr;
    TokenSearchField* searchField_ = nullptr;
    QToolBar& bar_;
    QPointer<TipView> addReceiptTip_;
};

} // namespace qb::ui
