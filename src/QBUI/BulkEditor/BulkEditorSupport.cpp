/*
 * Gives the bulk editor's sections their common ways to fill pickers, read picker values, style
 * labels and buttons, and replace rows or menus while one of them may still be in use.
 */
#include "BulkEditorSupport.h"

#include "QBUI/Shared/ScreenStyle.h"
#include <QBoxLayout>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

namespace qb::ui::BulkEditorSupport {

QStringList splitCommaList(const QString& text)
{
    return text.split(u',', Qt::SkipEmptyParts);
}

void fillPicker(QComboBox* picker, const QList<Choice>& choices, const QVariant& current)
{
    const QSignalBlocker quiet(picker);
    picker->clear();
    // This row has no value, so its data is the invalid one that optionalID() reads as Keep.
    picker->addItem(QCoreApplication::translate("BulkEditor", "Keep"));
    for (const Choice& choice : choices)
        picker->addItem(choice.icon, choice.text, choice.value);
    // A value that no row has gives -1, which would leave the picker blank, so it falls back to
    // row 0.
    const int found = current.isValid() ? picker->findData(current) : -1;
    picker->setCurrentIndex(found < 0 ? 0 : found);
}

QString isolated(const QString& name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenStyle::wrappingLabel(text, parent);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    ScreenStyle::setSecondary(label);
    return label;
}

std::optional<std::optional<QUuid>> optionalID(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    const QUuid id = value.toUuid();
    // The outer value is present in both cases, which keeps None, an empty inner value, apart from
    // Keep.
    return id.isNull() ? std::optional<QUuid>() : std::optional<QUuid>(id);
}

QUuid newCategoryChoiceID()
{
    static const QUuid id(0u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    return id;
}

void makeProminent(QPushButton* button)
{
    // Only while enabled: a disabled apply button looks disabled.
    QPalette palette = button->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, palette.color(group, QPalette::Highlight).darker(125));
        palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::HighlightedText));
    }
    button->setPalette(palette);
}

void clearRows(QBoxLayout* rows)
{
    // takeAt() hands over the item, and deleting it leaves its widget alive. The widget is hidden
    // at once because it would otherwise stay visible until deleteLater() takes effect.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QMenu* freshMenu(QPushButton* button)
{
    QMenu* old = button->menu();
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    // setMenu() doesn't take ownership, so the old menu would otherwise live on as long as its
    // parent.
    if (old)
        old->deleteLater();
    return menu;
}

} // namespace qb::ui::BulkEditorSupport
