#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

namespace qb::testsupport {

// The message boxes under `window` that are shown now.
inline QList<QMessageBox*> openAlerts(const QWidget& window)
{
    QList<QMessageBox*> open;
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible())
            open << box;
    }
    return open;
}

// The texts of the labels under `root` that would be seen with `root`
// shown, in the order they were made.
inline QStringList visibleLabelTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

// The same for buttons.
inline QStringList visibleButtonTexts(const QWidget& root)
{
    QStringList texts;
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&root) && !button->text().isEmpty())
            texts.append(button->text());
    }
    return texts;
}

// The labels under `root` that Qt would read as rich text.
inline QStringList labelsNotPlain(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->textFormat() != Qt::PlainText)
            texts.append(label->text());
    }
    return texts;
}

} // namespace qb::testsupport

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>

namespace qb::testsupport {

namespace detail {

inline void appendActionTexts(const QList<QAction*>& actions, QStringList& texts, int depth = 0)
{
    for (const QAction* action : actions) {
        texts << action->text() << action->toolTip() << action->statusTip();
        if (action->menu() && depth < 8)
            appendActionTexts(action->menu()->actions(), texts, depth + 1);
    }
}

inline void appendModelTexts(const QAbstractItemModel& model, const QModelIndex& parent, QStringList& texts,
                             int depth = 0)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            texts << model.data(index, Qt::DisplayRole).toString()
                  << model.data(index, Qt::ToolTipRole).toString()
                  << model.data(index, Qt::AccessibleTextRole).toString();
            if (column == 0 && depth < 8)
                appendModelTexts(model, index, texts, depth + 1);
        }
    }
    for (int column = 0; column < model.columnCount(parent); ++column)
        texts << model.headerData(column, Qt::Horizontal).toString();
}

} // namespace detail

// Every text `root` and the widgets under it show or read out, hidden ones
// too: window titles, labels, buttons, line edits and their placeholders,
// combo box items, actions with their menus, tooltips, accessible names and
// the rows of item views. Empty texts are left out.
inline QStringList allTexts(const QWidget& root)
{
    QStringList texts;
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>())
        widgets.append(child);
    for (const QWidget* widget : widgets) {
        texts << widget->windowTitle() << widget->toolTip() << widget->accessibleName()
              << widget->accessibleDescription() << widget->whatsThis();
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            texts << edit->text() << edit->placeholderText();
        if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model())
            detail::appendModelTexts(*view->model(), view->rootIndex(), texts);
        detail::appendActionTexts(widget->actions(), texts);
    }
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

// The texts among `texts` that speak of another system's programs,
// services or keys: this application runs on Linux desktops.
inline QStringList textsOfAnotherSystem(const QStringList& texts)
{
    static const QRegularExpression other(QStringLiteral(
        "\\b(Macs?|macOS|iCloud|Finder|Spotlight|iPhone|iPad|System Settings)\\b|Import From Device|"
        "in Preview|[⌘⌥]"));
    QStringList found;
    for (const QString& text : texts) {
        if (other.match(text).hasMatch())
            found.append(text);
    }
    return found;
}

} // namespace qb::testsupport
