/*
 * Makes an action, owned by the widget, that closes the widget's window; the window is looked up
 * when the keys are pressed, so the widget may move to another window after the call.
 */
#include "WindowCloseKeys.h"

#include "KeyBindings.h"

#include <QAction>
#include <QWidget>

namespace qb::ui {

QAction* closesWithKeys(QWidget& widget)
{
    auto* closing = new QAction(&widget);
    closing->setObjectName(QStringLiteral("closeWindowKeys"));
    closing->setShortcuts(KeyBindings::of(KeyBinding::closeWindow));
    closing->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(closing, &QAction::triggered, &widget, [&widget] { widget.window()->close(); });
    widget.addAction(closing);
    return closing;
}

} // namespace qb::ui
