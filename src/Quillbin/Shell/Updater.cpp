/*
 * Offers a software-update check through the package manager and shows its result in a message box
 * that does not block. The updater keeps its own copy of whether a check can start, so that its
 * property notifies only on real changes. checkForUpdates() starts a check and waits for the
 * finished signal; the answer goes with the installed software centre, if any, to showCheck(),
 * which builds the box. This code installs nothing itself: at most it launches the software
 * centre.
 */
#include "Updater.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace qb::app {

namespace {

const QString packageName = QStringLiteral("tallyworth");

} // namespace

Updater& Updater::shared()
{
    // Lives until the process ends: never destroyed after the application
    // object, whose bus connections it uses.
    static Updater* const updater = new Updater(QDBusConnection::systemBus());
    return *updater;
}

Updater::Updater(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , controller_(std::make_unique<updates::PackageUpdater>(bus, packageName))
{
    // Takes the controller's present answer; later ones arrive through the signal connected next.
    canCheckForUpdates_ = controller_->canCheckForUpdates();
    connect(controller_.get(), &updates::PackageUpdater::canCheckForUpdatesChanged, this, [this](bool can) {
        if (can == canCheckForUpdates_)
            return;
        // Stored before the signal goes out, so a listener that reads the property sees the new
        // value.
        canCheckForUpdates_ = can;
        Q_EMIT canCheckForUpdatesChanged();
    });
}

Updater::~Updater() = default;

void Updater::checkForUpdates(QWidget* parent)
{
    if (!controller_->canCheckForUpdates())
        return;
    // The check ends later, when the window may be gone; the pointer is then null and the box
    // opens without a parent.
    QPointer<QWidget> over(parent);
    // The handler must disconnect itself after one answer, but its connection exists only once
    // connect() has returned. Both sides therefore share this holder, which is filled in
    // afterwards.
    auto answered = std::make_shared<QMetaObject::Connection>();
    *answered = connect(controller_.get(), &updates::PackageUpdater::checkFinished, this,
                        [this, over, answered](const updates::UpdateCheck& check) {
                            QObject::disconnect(*answered);
                            Q_EMIT checkShown(showCheck(over.data(), check, softwareCentre()));
                        });
    // Started only after the handler is connected, so even an answer given during this call is
    // caught.
    controller_->checkForUpdates();
}

QStringList Updater::softwareCentre()
{
    const QList<QStringList> known = {
        {QStringLiteral("gnome-software"), QStringLiteral("--mode=updates")},
        {QStringLiteral("plasma-discover"), QStringLiteral("--mode"), QStringLiteral("Update")},
    };
    // The first program found wins, so with both installed the result is gnome-software. With
    // neither, the empty list makes showCheck() leave out the button that opens one.
    for (const QStringList& centre : known)
        if (!QStandardPaths::findExecutable(centre.front()).isEmpty())
            return centre;
    return {};
}

QMessageBox* Updater::showCheck(QWidget* parent, const updates::UpdateCheck& check, const QStringList& centre)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("updateCheckBox"));
    box->setWindowTitle(tr("Check for Updates"));
    box->setTextFormat(Qt::PlainText);
    box->setStandardButtons(QMessageBox::Ok);
    switch (check.outcome) {
    case updates::UpdateCheck::Outcome::newer:
        box->setIcon(QMessageBox::Information);
        box->setText(tr("Tallyworth %1 is available.").arg(check.version));
        if (centre.isEmpty()) {
            box->setInformativeText(tr("Install it with your other software updates."));
        } else {
            box->setInformativeText(tr("Your software center installs it with your other updates."));
            // Replaces the Ok set above. The relabelled button keeps its Cancel role, so Escape
            // still closes the box without opening anything.
            box->setStandardButtons(QMessageBox::Cancel);
            box->button(QMessageBox::Cancel)->setText(tr("Later"));
            QPushButton* open = box->addButton(tr("Open Software Center"), QMessageBox::AcceptRole);
            box->setDefaultButton(open);
            // The first entry is the program and the rest its arguments: plasma-discover is
            // started with “--mode” and “Update”. It runs detached, so it outlives this
            // application.
            connect(open, &QAbstractButton::clicked, box,
                    [centre] { QProcess::startDetached(centre.front(), centre.mid(1)); });
        }
        break;
    case updates::UpdateCheck::Outcome::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(tr("Tallyworth is up to date."));
        box->setInformativeText(tr("Your software sources offer no newer version."));
        break;
    case updates::UpdateCheck::Outcome::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(tr("Tallyworth couldn’t check for updates."));
        if (check.detail.isEmpty()) {
            box->setInformativeText(tr("The package manager did not finish the check. Try again later."));
        } else {
            // The package manager's own words, as a sentence.
            QString detail = check.detail.trimmed();
            // “No network” becomes “No network.”, while a text already ending in a full stop,
            // exclamation mark or question mark stays as it is.
            if (!detail.endsWith(u'.') && !detail.endsWith(u'!') && !detail.endsWith(u'?'))
                detail += u'.';
            box->setInformativeText(detail);
        }
        break;
    }
    // Qt creates this label only when an informative text is set, so the lookup has to follow the
    // switch. If the name is not found, the width is simply left alone.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setMinimumWidth(280);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
    return box;
}

} // namespace qb::app
