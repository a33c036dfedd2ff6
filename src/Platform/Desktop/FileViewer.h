#pragma once

#include <QUrl>

#include <functional>

namespace qb::desktop {

// Opens a file in the application the desktop opens its kind with: the
// stand-in for a system preview panel, which this desktop does not have.
class FileViewer {
public:
    using Opener = std::function<bool(const QUrl& file)>;

    // Opens the local file `file` (QDesktopServices::openUrl, which starts
    // the viewer without a shell). Anything but a local file, and a path that
    // is not absolute, is refused with false. GUI thread.
    static bool open(const QUrl& file);

    // While one lives, open() hands files to its opener instead of the
    // desktop, so tests open no viewer. The newest one wins; each must end
    // before the one made before it. GUI thread.
    class ScopedOpener {
    public:
        explicit ScopedOpener(Opener opener);
        ~ScopedOpener();
        ScopedOpener(const ScopedOpener&) = delete;
        ScopedOpener& operator=(const ScopedOpener&) = delete;

    private:
        Opener previous_;
    };
};

} // namespace qb::desktop
