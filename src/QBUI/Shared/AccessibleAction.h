#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace qb::ui {

// Shows `widget` to assistive technology in `role`, with the named action
// `action` ("Open Attachment") besides its own: asking for it invokes the
// widget's method `method` (a slot, a signal or an invokable method without
// arguments). Call from the widget's constructor, before anything asks for
// its interface. GUI thread only.
void addAccessibleAction(QWidget* widget, QAccessible::Role role, const QString& action, const char* method);

} // namespace qb::ui
