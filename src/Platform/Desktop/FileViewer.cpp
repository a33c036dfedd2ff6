#include "Platform/Desktop/FileViewer.h"

#include <QDesktopServices>
#include <QDir>

#include <utility>

namespace qb::desktop {

namespace {

FileViewer::Opener& replacement()
{
    static FileViewer::Opener opener;
    return opener;
}

} // namespace

bool FileViewer::open(const QUrl& file)
{
    if (!file.isLocalFile() || !QDir::isAbsolutePath(file.toLocalFile()))
        return false;
    if (const Opener& opener = replacement())
        return opener(file);
    return QDesktopServices::openUrl(file);
}

FileViewer::ScopedOpener::ScopedOpener(Opener opener)
    : previous_(std::exchange(replacement(), std::move(opener)))
{}

FileViewer::ScopedOpener::~ScopedOpener()
{
    replacement() = std::move(previous_);
}

} // namespace qb::desktop
