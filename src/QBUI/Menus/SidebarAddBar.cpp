/*
 * Lays out a single tool button whose menu sends creation requests to the window model. The
 * constructor builds the button and lets the static fillMenu populate the menu, which can fill a
 * menu owned by someone else in the same way. No sheet is opened here: an item only calls
 * requestCreate.
 */
#include "SidebarAddBar.h"

#include "QBUI/WindowModel/LibraryModelTypes.h"

#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace qb::ui {

SidebarAddBar::SidebarAddBar(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , button_(new QToolButton(this))
    , menu_(new QMenu(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    button_->setAutoRaise(true);
    button_->setIcon(Symbols::icon(u"plus"));
    button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A click opens the menu at once; the button has no action of its own.
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setToolTip(tr("Add a book, folder, category or tag").toHtmlEscaped());
    button_->setAccessibleName(tr("Add"));
    // The menu's own arrow would widen the button beyond its label.
    button_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    fillMenu(*menu_, model);
    button_->setMenu(menu_);
}

void SidebarAddBar::fillMenu(QMenu& menu, LibraryModel& model)
{
    // Guarded because a menu filled here may belong to another owner and outlive the model.
    QPointer<LibraryModel> target(&model);
    const auto add = [&menu, target](const QString& title, CreateRequest request) {
        QAction* action = menu.addAction(title, &menu, [target, request] {
            if (target)
                target->requestCreate(request);
        });
        // Decided once, while the menu is filled: a request for which presentsCreateSheet answers
        // false stays listed but greyed out.
        action->setEnabled(presentsCreateSheet(request));
    };
    add(tr("New Book…"), CreateRequest::book);
    add(tr("New Folder…"), CreateRequest::folder);
    add(tr("New Smart Folder…"), CreateRequest::smartFolder);
    menu.addSeparator();
    add(tr("New Category…"), CreateRequest::category);
    add(tr("New Tag…"), CreateRequest::tag);
}

} // namespace qb::ui
