#pragma once

#include <QWidget>

class QMenu;
class QToolButton;

namespace qb::ui {

class LibraryModel;

// The bar along the bottom edge of the sidebar: a borderless "+" button at
// its leading end whose menu asks the window model to create a book,
// folder, smart folder, category or tag (LibraryModel::requestCreate); the
// window opens the matching sheet. GUI thread only; `model` must outlive the
// bar.
class SidebarAddBar : public QWidget {
    Q_OBJECT

public:
    explicit SidebarAddBar(LibraryModel& model, QWidget* parent = nullptr);

    QToolButton* button() const { return button_; }
    QMenu* menu() const { return menu_; }

    // Fills `menu` with the five creation items and the divider, in order.
    static void fillMenu(QMenu& menu, LibraryModel& model);

private:
    QToolButton* button_;
    QMenu* menu_;
};

} // namespace qb::ui
