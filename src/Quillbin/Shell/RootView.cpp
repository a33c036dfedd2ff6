#include "RootView.h"

#include "LibraryFailedView.h"

#include "Quillbin/Startup/ImportFailedView.h"
#include "Quillbin/Startup/ImportProgressView.h"
#include "Quillbin/Startup/ImportReportView.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/Onboarding/OnboardingView.h"
#include "QBUI/Onboarding/WelcomeView.h"

#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qb::app {

namespace {

using Kind = LibraryBootstrap::State::Kind;

} // namespace

QWidget* RootView::startingScreen()
{
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->addStretch(1);
    auto* bar = new QProgressBar(screen);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(200);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return screen;
}

RootView::RootView(LibraryBootstrap& bootstrap, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_bootstrap(bootstrap)
    , m_actions(std::move(actions))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(&bootstrap, &LibraryBootstrap::stateChanged, this, &RootView::showState);
    connect(&bootstrap, &LibraryBootstrap::restoreMessageChanged, this,
            &RootView::showRestoreMessageWhenReady);
    showState();
}

void RootView::showState()
{
    QWidget* next = makeScreen();
    if (m_screen) {
        // Out of the window at once, so that its shortcuts and focus go with
        // it; deleted later because its own button may be what got us here.
        m_stack->removeWidget(m_screen);
        m_screen->hide();
        m_screen->setParent(nullptr);
        m_screen->deleteLater();
    }
    m_screen = next;
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    showRestoreMessageWhenReady();
}

QWidget* RootView::makeScreen()
{
    const LibraryBootstrap::State& state = m_bootstrap.state();
    LibraryBootstrap* bootstrap = &m_bootstrap;
    switch (state.kind) {
    case Kind::starting:
        return startingScreen();
    case Kind::welcome:
        return new ui::WelcomeView(state.upgrading, [bootstrap] { bootstrap->continueFromWelcome(); });
    case Kind::importing:
        return new ImportProgressView(state.progress);
    case Kind::importFinished: {
        const auto report = state.report;
        const auto container = state.container;
        QPointer<LibraryBootstrap> weak(bootstrap);
        return new ImportReportView(*report, [weak, report, container](bool importOrphanImages) {
            if (!weak)
                return;
            const QStringList names = importOrphanImages ? report->orphanImages : QStringList();
            weak->finishOpening(container, [weak, names] {
                if (weak)
                    weak->addOrphanImages(names);
            });
        });
    }
    case Kind::importFailed: {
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
        if (!bootstrap->libraryModel() || !bootstrap->capture())
            return new QWidget;
        return new ui::LibraryWindow(*bootstrap->libraryModel(), bootstrap->capture());
    case Kind::failed: {
        std::optional<QString> folder;
        if (bootstrap->location())
            folder = bootstrap->location()->folder;
        if (state.readOnly)
            return LibraryFailedView::readOnly(state.message, folder, m_actions.reveal,
                                               bootstrap->defaults());
        return new LibraryFailedView(
            state.message, bootstrap->listedBackups(), folder,
            [bootstrap](const core::LibraryBackup::Backup& backup) { bootstrap->restoreBackup(backup); },
            m_actions.reveal, bootstrap->defaults());
    }
    }
    return new QWidget;
}

void RootView::showRestoreMessageWhenReady()
{
    if (m_showingRestoreMessage || m_bootstrap.state().kind != Kind::ready || !m_bootstrap.restoreMessage() ||
        !m_actions.showRestoreMessage)
        return;
    // After the window is on screen, so the alert has a parent to sit on.
    QTimer::singleShot(0, this, [this] {
        if (m_showingRestoreMessage || m_bootstrap.state().kind != Kind::ready ||
            !m_bootstrap.restoreMessage())
            return;
        m_showingRestoreMessage = true;
        m_actions.showRestoreMessage(window(), *m_bootstrap.restoreMessage());
        m_showingRestoreMessage = false;
        m_bootstrap.clearRestoreMessage();
    });
}

} // namespace qb::app
