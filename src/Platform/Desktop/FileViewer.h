#pragma once

#include <QUrl>

#include <chrono>
#include <functional>

namespace qb::desktop {

// Opens a file in the application the desktop opens its kind with: the
// stand-in for a system preview panel, which this desktop does not have.
//
// The desktop is asked through `xdg-open` (xdg-utils), found on PATH when a
// file is opened and started without a shell, so a path never passes
// through one. When there is no xdg-open, or it reports that no program
// took the file, the caller is told why, so that the person can be.
class FileViewer {
public:
    // Why a file did not open.
    enum class Failure {
        notLocal,  // not a local file with an absolute path
        noOpener,  // xdg-open is not installed (or could not be started)
        noProgram, // xdg-open found no program for the file, or that program failed
    };
    using Failed = std::function<void(Failure)>;
    using Opener = std::function<bool(const QUrl& file)>;

    // How long after starting xdg-open a failure it reports counts as the
    // file not opening (8 seconds). Without a desktop of its own, xdg-open
    // runs the viewer and ends with its status when the person closes it,
    // which says nothing about opening.
    static std::chrono::milliseconds failureWindow();

    // Opens the local file `file`. Answers false when it could not be handed
    // over at all (`failed` has then been called, before returning); true when
    // xdg-open was started, in which case `failed` may still be called later,
    // once, on the GUI thread, when xdg-open finds no program for the file or
    // fails within failureWindow. A viewer that goes on running is left
    // running, also when the application quits. GUI thread.
    static bool open(const QUrl& file, Failed failed = {});

    // While one lives, open() hands files to its opener instead of the
    // desktop, so tests open no viewer; an opener answering false counts as
    // noProgram. The newest one wins; each must end before the one made
    // before it. GUI thread.
    class ScopedOpener {
    public:
        explicit ScopedOpener(Opener opener);
        ~ScopedOpener();
        ScopedOpener(const ScopedOpener&) = delete;
        ScopedOpener& operator=(const ScopedOpener&) = delete;

    private:
        Opener previous_;
    };

    // While one lives, failureWindow() is `window`, so tests wait for no
    // viewer. GUI thread.
    class ScopedFailureWindow {
    public:
        explicit ScopedFailureWindow(std::chrono::milliseconds window);
        ~ScopedFailureWindow();
        ScopedFailureWindow(const ScopedFailureWindow&) = delete;
        ScopedFailureWindow& operator=(const ScopedFailureWindow&) = delete;

    private:
        std::chrono::milliseconds previous_;
    };
};

} // namespace qb::desktop
