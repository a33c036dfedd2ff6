/*
 * Shows the start-up's progress as one screen at a time inside a stacked layout. A state change
 * reaches showState(), which has makeScreen() build a fresh widget for the current kind, swaps it
 * in and disposes of the old one. The screens' buttons call back into the start-up object, and the
 * state changes that follow bring the next screen. The restore message runs beside this: it waits
 * for the ready state, is shown from the event loop and is then cleared.
 */
#include "RootView.h"

#include "LibraryFailedView.h"

#include "Quillbin/Startup/ImportFailedView.h"
#include "Quillbin/Startup/ImportProgressView.h"
#include "Quillbin/Startup/ImportReportView.h"
#include "Quillbin/Startup/LibraryBootstrap.h"
#include "Quillbin/Startup/StartingScreen.h"

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Onboarding/OnboardingView.h"
#include "QBUI/Onboarding/WelcomeView.h"

#include <QTimer>
#include <QVBoxLayout>

namespace qb::app {

namespace {

using Kind = LibraryBootstrap::State::Kind;

} // namespace

RootView::RootView(LibraryBootstrap& bootstrap, Actions actions, QWidget* parent)
    : QWidget(parent)
    , bootstrap_(bootstrap)
    , actions_(std::move(actions))
{
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    connect(&bootstrap, &LibraryBootstrap::stateChanged, this, &RootView::showState);
    connect(&bootstrap, &LibraryBootstrap::restoreMessageChanged, this,
            &RootView::showRestoreMessageWhenReady);
    // The signal reports later changes only, so the state the start-up is already in gets its
    // screen here.
    showState();
}

void RootView::showState()
{
    QWidget* next = makeScreen();
    if (screen_) {
        // Out of the window at once, so that its shortcuts and focus go with
        // it; deleted later because its own button may be what got us here.
        stack_->removeWidget(screen_);
        screen_->hide();
        screen_->setParent(nullptr);
        screen_->deleteLater();
    }
    // The pointer is a QPointer, so it reads as null if the screen is deleted elsewhere, and the
    // next swap then skips the removal.
    screen_ = next;
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    showRestoreMessageWhenReady();
}

QWidget* RootView::makeScreen()
{
    const LibraryBootstrap::State& state = bootstrap_.state();
    // The callbacks capture this pointer and not the view, so they do not depend on the view. The
    // start-up object has to outlive the screens that hold it.
    LibraryBootstrap* bootstrap = &bootstrap_;
    switch (state.kind) {
    case Kind::starting:
        return startingScreen();
    case Kind::welcome:
        return new ui::WelcomeView(state.upgrading, [bootstrap] { bootstrap->continueFromWelcome(); });
    case Kind::importing:
        return new ImportProgressView(state.progress);
    case Kind::importFinished: {
        // Copies, since the callback runs long after makeScreen() has returned and its `state`
        // reference is gone.
        const auto report = state.report;
        const auto container = state.container;
        QPointer<LibraryBootstrap> weak(bootstrap);
        return new ImportReportView(*report, [weak, report, container](bool importOrphanImages) {
            if (!weak)
                return;
            const QStringList names = importOrphanImages ? report->orphanImages : QStringList();
            // The orphan images wait for finishOpening() to call back. The weak pointer is tested
            // again there, because the start-up object may have gone in the meantime. Declining
            // the images passes on an empty list.
            weak->finishOpening(container, [weak, names] {
                if (weak)
                    weak->addOrphanImages(names);
            });
        });
    }
    case Kind::importFailed: {
        // Trying again needs a source even when the state carries none; a default-constructed one
        // stands in then.
        const legacyimport::LegacySource source = state.source.value_or(legacyimport::LegacySource{});
        return new ImportFailedView(
            state.message, [bootstrap, source] { bootstrap->beginImport(source, std::nullopt, false); },
            [bootstrap] { bootstrap->startEmpty(); });
    }
    case Kind::onboarding: {
        const auto container = state.container;
        return new ui::OnboardingView(
            LibraryBootstrap::hasReimbursementData(*container),
            [bootstrap, container](bool answer) { bootstrap->finishOnboarding(answer, container); });
    }
    case Kind::ready:
        // The model and the actions are dereferenced below, so an empty widget is shown unless all
        // three parts exist.
        if (!bootstrap->libraryModel() || !bootstrap->receiptActions() || !bootstrap->capture())
            return new QWidget;
        return new ui::LibraryWindow(*bootstrap->libraryModel(), *bootstrap->receiptActions(),
                                     bootstrap->capture());
    case Kind::failed: {
        std::optional<QString> folder;
        if (bootstrap->location())
            folder = bootstrap->location()->folder;
        // The read-only form gets neither the list of backups nor a way to restore one.
        if (state.readOnly)
            return LibraryFailedView::readOnly(state.message, folder, actions_.reveal, bootstrap->defaults());
        return new LibraryFailedView(
            state.message, bootstrap->listedBackups(), folder,
            [bootstrap](const core::LibraryBackup::Backup& backup) { bootstrap->restoreBackup(backup); },
            actions_.reveal, bootstrap->defaults());
    }
    }
    // showState() adds the result to the layout without a test, so a kind with no case still gives
    // a widget and not null.
    return new QWidget;
}

void RootView::showRestoreMessageWhenReady()
{
    // Both signals lead here because the message and the ready state can arrive in either order;
    // the call that finds both queues the alert.
    if (showingRestoreMessage_ || bootstrap_.state().kind != Kind::ready || !bootstrap_.restoreMessage() ||
        !actions_.showRestoreMessage)
        return;
    // After the window is on screen, so the alert has a parent to sit on.
    QTimer::singleShot(0, this, [this] {
        // Tested again because things may have changed since the call was queued. Two calls can
        // also be waiting: the second finds the flag set while the alert is up, or no message
        // after it.
        if (showingRestoreMessage_ || bootstrap_.state().kind != Kind::ready || !bootstrap_.restoreMessage())
            return;
        showingRestoreMessage_ = true;
        actions_.showRestoreMessage(window(), *bootstrap_.restoreMessage());
        showingRestoreMessage_ = false;
        // Cleared once the alert has returned, so that later state changes do not show the same
        // message again.
        bootstrap_.clearRestoreMessage();
    });
}

} // namespace qb::app
