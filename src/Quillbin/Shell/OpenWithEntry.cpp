/*
 * Asks about the desktop's Open With entry and passes the answer to PDFMenuLink, which does the
 * work. add() first checks that the app has a lasting place, then asks, and reports a failure.
 * checkAfterLaunch() lets PDFMenuLink decide whether a question is due and, on a yes, goes through
 * add() with its check and its own question. Both speak only through the alerts they were given,
 * so ask and tell must be set.
 */
#include "OpenWithEntry.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace qb::app {

namespace {} // namespace

OpenWithEntry::Alerts OpenWithEntry::Alerts::standard()
{
    Alerts alerts;
    alerts.ask = [](QWidget* parent, const QString& text, const QString& informative, const QString& primary,
                    const QString& secondary) {
        QMessageBox box(parent);
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.setInformativeText(informative);
        ui::ScreenStyle::showPlainTexts(box);
        QPushButton* first = box.addButton(primary, QMessageBox::AcceptRole);
        box.addButton(secondary, QMessageBox::RejectRole);
        box.setDefaultButton(first);
        box.exec();
        // Anything but the first button, Escape included, counts as the secondary answer.
        return box.clickedButton() == first ? Answer::primary : Answer::secondary;
    };
    alerts.tell = [](QWidget* parent, const QString& text, const QString& informative) {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Warning);
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.setInformativeText(informative);
        ui::ScreenStyle::showPlainTexts(box);
        box.exec();
    };
    alerts.modalOpen = [] { return QApplication::activeModalWidget() != nullptr; };
    return alerts;
}

// The defaults are kept by reference and must outlive this object.
OpenWithEntry::OpenWithEntry(foundation::Defaults& defaults, desktop::AppLocation location, Alerts alerts)
    : defaults_(defaults)
    , location_(std::move(location))
    , alerts_(std::move(alerts))
{}

bool OpenWithEntry::add(QWidget* parent)
{
    using Kind = desktop::PDFMenuLink::AddResult::Kind;
    // Without a target for the link there is nothing to ask: the person is told why, and nothing
    // is added.
    if (!desktop::PDFMenuLink::pdfMenuLinkTarget(location_)) {
        alerts_.tell(
            parent,
            QCoreApplication::translate("OpenWithEntry", "Move Tallyworth to a folder for programs first"),
            QCoreApplication::translate(
                "OpenWithEntry",
                "Tallyworth is running from a temporary place (the Downloads folder or the Trash), so the "
                "Open With entry would lose it when it moves. Move Tallyworth to a folder for programs, "
                "open it from there, then add it again."));
        return false;
    }
    const Answer answer = alerts_.ask(
        parent, QCoreApplication::translate("OpenWithEntry", "Add Tallyworth to the Open With menu?"),
        QCoreApplication::translate(
            "OpenWithEntry",
            "Your file manager then offers Tallyworth for PDF documents, pictures and e-mails, and "
            "opening one with it adds it as a receipt."),
        QCoreApplication::translate("OpenWithEntry", "Add"),
        QCoreApplication::translate("OpenWithEntry", "Cancel"));
    // Called on Cancel too, so PDFMenuLink receives the refusal; its result, not the answer,
    // decides what happens next.
    const auto result = desktop::PDFMenuLink::addToPDFMenu(defaults_, location_,
                                                           answer == Answer::primary
                                                               ? desktop::PDFMenuLink::AddChoice::add
                                                               : desktop::PDFMenuLink::AddChoice::cancel);
    // The details read as path, colon, reason; with no error given they stay empty and only the
    // headline is left.
    if (result.kind == Kind::failed) {
        alerts_.tell(parent,
                     QCoreApplication::translate("OpenWithEntry",
                                                 "Tallyworth could not be added to the Open With menu"),
                     result.error ? result.error->path + QStringLiteral(": ") + result.error->reason
                                  : QString());
    }
    // A refusal and a failure both come back as false; only the failure has shown a message.
    return result.kind == Kind::added;
}

void OpenWithEntry::checkAfterLaunch(QWidget* parent)
{
    // An empty modalOpen counts as no modal window open, since calling an empty std::function
    // throws.
    if (!desktop::PDFMenuLink::checkPDFMenuLink(defaults_, location_,
                                                alerts_.modalOpen && alerts_.modalOpen()))
        return;
    const Answer answer = alerts_.ask(
        parent, QCoreApplication::translate("OpenWithEntry", "Add Tallyworth to the Open With menu again?"),
        QCoreApplication::translate("OpenWithEntry",
                                    "The Open With entry for PDF documents, pictures and e-mails still "
                                    "points at an older copy of the app, or "
                                    "at one that has moved, so files opened with it don't reach this "
                                    "Tallyworth. Add Tallyworth again."),
        QCoreApplication::translate("OpenWithEntry", "Add Again…"),
        QCoreApplication::translate("OpenWithEntry", "Not Now"));
    // add() asks its own question, so a yes here does not yet write the entry. Its result can be
    // dropped because add() reports a failure itself.
    if (answer == Answer::primary)
        add(parent);
}

} // namespace qb::app
