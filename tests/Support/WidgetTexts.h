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
