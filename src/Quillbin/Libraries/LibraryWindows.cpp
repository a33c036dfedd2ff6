/*
 * Connects library windows with the registry: which window shows which library, which was
 * activated last, what its title says and which library files open again at launch. attachWindow()
 * enters a window in the registry's windowLibraries() under a number, and a Registration living as
 * the window's child reports activations and withdraws that number on close or destruction.
 * reopenAtLaunch() first gathers identifiers, then opens them through the registry's
 * window-opening action.
 */
#include "LibraryWindows.h"

#include "LibraryRegistry.h"
#include "LibraryWindowFrame.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qb::app::LibraryWindows {

namespace {

// The address identifies a window only while it lives, as a later window may get the same one. An
// entry must therefore not outlive its window.
quintptr windowNumber(const QWidget& window)
{
    return reinterpret_cast<quintptr>(&window);
}

// Drops the window's registration once it has closed or is gone.
class Registration : public QObject {
public:
    // Takes the number now, so that forget() needs nothing from the window while that is being
    // destroyed.
    Registration(LibraryRegistry& registry, QWidget& window)
        : QObject(&window)
        , registry_(&registry)
        , number_(windowNumber(window))
    {
        window.installEventFilter(this);
    }
    // Covers a window deleted without a close event. After an ordinary close the registry is told
    // the same number a second time.
    ~Registration() override { forget(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && registry_)
            registry_->noteWindowActivated(number_);
        if (event->type() == QEvent::Close) {
            // A close can still be refused: look once it has been handled.
            QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(qobject_cast<QWidget*>(watched))] {
                // `this` is the timer's context: if the window is destroyed first, the call is
                // dropped and the destructor forgets the number instead.
                if (!window || !window->isVisible())
                    forget();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void forget()
    {
        // The registry can be destroyed before the windows, which leaves this pointer null.
        if (registry_)
            registry_->forgetWindow(number_);
    }

    QPointer<LibraryRegistry> registry_;
    quintptr number_;
};

} // namespace

QString mainSubtitle(const LibraryRegistry& registry)
{
    if (registry.known().isEmpty())
        return QString();
    return registry.mainSyncs() ? QCoreApplication::translate("qb::app::LibraryWindows", "iCloud")
                                : QCoreApplication::translate("qb::app::LibraryWindows", "On This Computer");
}

QString fileSubtitle()
{
    return QCoreApplication::translate("qb::app::LibraryWindows", "On This Computer");
}

QString titleWithSubtitle(const QString& name, const QString& subtitle)
{
    return subtitle.isEmpty() ? name : name + QStringLiteral(" — ") + subtitle;
}

void attachWindow(LibraryRegistry& registry, QWidget& window, const LibraryRef& ref)
{
    // Comes before the early return below, so it also runs for a window already registered for
    // this library.
    if (const auto id = ref.fileID())
        registry.windowShows(*id);
    auto& windows = registry.windowLibraries();
    const quintptr number = windowNumber(window);
    const auto existing = windows.constFind(number);
    if (existing != windows.cend() && *existing == ref)
        return;
    // Worked out before insert(), which may invalidate `existing`. A window that changes to
    // another library already has its Registration and only gets a new `ref`.
    const bool observed = existing != windows.cend();
    windows.insert(number, ref);
    if (!observed) {
        new Registration(registry, window);
        // A window just made comes up in front.
        registry.noteWindowActivated(number);
    }
    // The main library's window keeps the platform's own placement.
    if (const auto id = ref.fileID())
        LibraryWindowFrame::keep(window, *id, registry.defaults());
}

void reopenAtLaunch(LibraryRegistry& registry)
{
    // Returning here leaves the launch unmarked, so a call made before a window-opening action
    // exists does not use up the one chance.
    if (registry.reopened() || !registry.hasOpenWindow())
        return;
    registry.setReopened();
    foundation::Defaults& defaults = registry.defaults();

    QList<QUuid> ids;
    if (defaults.text(LibraryRegistry::atLaunchKey.toString()) != QStringLiteral("main")) {
        const QVariantList stored =
            defaults.list(LibraryRegistry::openAtQuitKey.toString()).value_or(QVariantList());
        // Anything but a list of texts counts as nothing to reopen.
        const bool texts = std::all_of(stored.cbegin(), stored.cend(), [](const QVariant& value) {
            return value.typeId() == QMetaType::QString;
        });
        for (const QVariant& value : texts ? stored : QVariantList()) {
            const QUuid id = QUuid::fromString(value.toString());
            // Text that is no UUID parses to a null one and is dropped, as are unknown libraries
            // and repeats: A, A, "x", B with B unknown leaves just A, in stored order.
            if (!id.isNull() && registry.knownEntry(id) && !ids.contains(id))
                ids.append(id);
        }
    }
    // A library file waiting for a restore always opens: opening carries the restore out.
    for (const LibraryRegistry::Known& entry : registry.known()) {
        // Outside the "main" check above, so that setting does not hold back a restore.
        if (!ids.contains(entry.id) && registry.hasPendingRestore(entry))
            ids.append(entry.id);
    }
    // The list is complete before the first window opens, so changes to the registry during
    // opening cannot disturb the loop over known().
    const LibraryRegistry::OpenWindow open = registry.openWindow();
    for (const QUuid& id : ids)
        open(fileLibraryScene.toString(), id);

    if (const auto path = defaults.text(LibraryRegistry::openLibraryKey.toString()); path && !path->isEmpty())
        registry.openLibrary(*path);
}

} // namespace qb::app::LibraryWindows
