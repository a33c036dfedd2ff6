/*
 * Gives a widget an extra accessible action by storing its role, action name and method as dynamic
 * properties. A factory, installed on the first call, finds those properties and builds an
 * interface that reads them back whenever the action is listed or run.
 */
#include "AccessibleAction.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QWidget>

namespace qb::ui {

namespace {

const char* const actionProperty = "qbAccessibleAction";
const char* const methodProperty = "qbAccessibleActionMethod";
const char* const roleProperty = "qbAccessibleRole";

class ActionInterface : public QAccessibleWidget {
public:
    ActionInterface(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {}

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << widget()->property(actionProperty).toString();
    }
    // Other names go to the base class, so the widget's built-in actions keep working.
    void doAction(const QString& name) override
    {
        if (name != widget()->property(actionProperty).toString()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        const QByteArray method = widget()->property(methodProperty).toByteArray();
        // The direct connection runs the method before doAction() returns, in the caller's thread.
        QMetaObject::invokeMethod(widget(), method.constData(), Qt::DirectConnection);
    }
};

QAccessibleInterface* actionFactory(const QString&, QObject* object)
{
    // Asked once per class up the hierarchy; answering for the first asks
    // for the most derived one.
    auto* widget = qobject_cast<QWidget*>(object);
    // The action property marks the widgets to answer for; null leaves the others to Qt's other
    // factories.
    if (!widget || !widget->property(actionProperty).isValid())
        return nullptr;
    return new ActionInterface(widget,
                               static_cast<QAccessible::Role>(widget->property(roleProperty).toInt()));
}

} // namespace

void addAccessibleAction(QWidget* widget, QAccessible::Role role, const QString& action, const char* method)
{
    static const bool installed = [] {
        QAccessible::installFactory(actionFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The role and method are stored before the action name, since the factory answers as soon as
    // it finds the name.
    widget->setProperty(roleProperty, int(role));
    widget->setProperty(methodProperty, QByteArray(method));
    widget->setProperty(actionProperty, action);
}

} // namespace qb::ui
