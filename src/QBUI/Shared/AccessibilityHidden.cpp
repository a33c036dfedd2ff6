/*
 * Marks widgets with a dynamic property and installs an accessibility factory that gives marked
 * widgets an interface reporting them as invisible and without text.
 */
#include "AccessibilityHidden.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace qb::ui {

namespace {

const char* const hiddenProperty = "qbAccessibilityHidden";

class HiddenInterface : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessible::State state() const override
    {
        QAccessible::State result = QAccessibleWidget::state();
        result.invisible = true;
        return result;
    }
    QString text(QAccessible::Text) const override { return QString(); }
};

QAccessibleInterface* hiddenFactory(const QString&, QObject* object)
{
    // Asked once per class up the hierarchy; answering for the first asks
    // for the most derived one.
    auto* widget = qobject_cast<QWidget*>(object);
    // Unmarked objects get null below, which lets Qt go on to its other factories.
    if (widget && widget->property(hiddenProperty).toBool())
        return new HiddenInterface(widget);
    return nullptr;
}

} // namespace

void hideFromAccessibility(QWidget* widget)
{
    // A static local runs its initializer once, so the factory is installed a single time however
    // many widgets are hidden.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(hiddenProperty, true);
}

} // namespace qb::ui
