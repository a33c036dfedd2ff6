/*
 * Words the failure messages and raises them in a message box that does not block the caller. The
 * text functions only compose strings, which the caller passes on to show(). No state is kept
 * between calls: an alert already up is recognised by its object name among the window's children.
 */
#include "OpenFailureAlert.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace qb::ui::OpenFailureAlert {

namespace {

const QString alertName = QStringLiteral("openFailureAlert");

} // namespace

QString title()
{
    return QCoreApplication::translate("OpenFailureAlert", "The file could not be opened");
}

QString text(desktop::FileViewer::Failure failure, const QString& name)
{
    using Failure = desktop::FileViewer::Failure;
    switch (failure) {
    case Failure::noOpener:
        return QCoreApplication::translate(
                   "OpenFailureAlert",
                   "Tallyworth opens “%1” with xdg-open, which is not installed on this computer. "
                   "Install the package xdg-utils, then try again.")
            .arg(name);
    case Failure::noProgram:
        return QCoreApplication::translate(
                   "OpenFailureAlert",
                   "No program on this computer could open “%1”. Install a program that opens this "
                   "kind of file, then try again. The file is kept in your library.")
            .arg(name);
    // Leaves the switch for the general sentence below, which names no remedy.
    case Failure::notLocal:
        break;
    }
    return QCoreApplication::translate(
               "OpenFailureAlert",
               "“%1” could not be handed to another program. The file is kept in your library.")
        .arg(name);
}

QString folderTitle()
{
    return QCoreApplication::translate("OpenFailureAlert", "The folder could not be shown");
}

QString folderText(const QString& path)
{
    return QCoreApplication::translate(
               "OpenFailureAlert",
               "No file manager could be started to show it. Install xdg-utils and a file manager, "
               "or open this folder by hand:\n%1")
        .arg(path);
}

QMessageBox* show(QWidget* parent, const QString& title, const QString& text)
{
    // Going up to the top-level window lets alerts raised from different widgets of one window
    // find each other. It can still be null when no window is active.
    QWidget* over = parent ? parent->window() : QApplication::activeWindow();
    if (over) {
        for (QMessageBox* open : over->findChildren<QMessageBox*>(alertName)) {
            // A closed alert stays a child until its deferred deletion runs; it must not hold back
            // a new one.
            if (open->isVisible())
                return nullptr;
        }
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, over);
    alert->setObjectName(alertName);
    alert->setTextFormat(Qt::PlainText);
    // Comes before the label lookup, since QMessageBox creates that label only once it has
    // informative text.
    alert->setInformativeText(text);
    // File names are shown as they stand, never as markup.
    // Wide enough that a path or a package name is not broken over lines.
    if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(380);
    }
    // The alert deletes itself when closed, so the returned pointer is good only until then.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // open() makes the alert modal to its window; without one, show() leaves it modeless.
    if (over)
        alert->open();
    else
        alert->show();
    return alert;
}

} // namespace qb::ui::OpenFailureAlert
