/*
 * Opens the application's windows from declared scenes and remembers them by a text key. open()
 * looks the scene up, brings forward the window already stored under the key, or makes, sizes,
 * places, stores and shows a new one. The stored pointers turn null when a window is deleted, so
 * the next open() makes another. The placing arithmetic is kept in static functions that work on
 * plain rectangles, apart from the code that asks the desktop for its screens and frames.
 */
#include "SceneManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qb::app {

SceneManager::SceneManager(QObject* parent)
    : QObject(parent)
{}

SceneManager::~SceneManager()
{
    destroyAll();
}

void SceneManager::destroyAll()
{
    // The table is emptied first, so code that runs while a window is destroyed finds no
    // half-deleted windows in it. Windows with a parent are left to that parent.
    const auto windows = std::exchange(windows_, {});
    for (const QPointer<QWidget>& window : windows) {
        if (window && !window->parent())
            delete window.data();
    }
}

void SceneManager::declare(Scene scene)
{
    // Copied before the move, so the key does not depend on a moved-from scene. Declaring an
    // identifier again replaces the earlier scene.
    const QString identifier = scene.identifier;
    scenes_.insert(identifier, std::move(scene));
}

QString SceneManager::keyOf(const QString& identifier, const std::optional<QUuid>& value)
{
    // A single window's key is its identifier, such as "help"; a group's adds a slash and the UUID
    // in capitals. sceneOf() splits at the first slash, so identifiers must not contain one.
    return value ? identifier + u'/' + value->toString(QUuid::WithoutBraces).toUpper() : identifier;
}

QWidget* SceneManager::window(const QString& identifier, const std::optional<QUuid>& value) const
{
    return windows_.value(keyOf(identifier, value)).data();
}

std::optional<std::pair<QString, std::optional<QUuid>>> SceneManager::sceneOf(const QWidget* window) const
{
    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it) {
        if (it.value() != window)
            continue;
        const QString& key = it.key();
        const qsizetype slash = key.indexOf(u'/');
        if (slash < 0)
            return std::make_pair(key, std::optional<QUuid>());
        return std::make_pair(key.left(slash), std::optional<QUuid>(QUuid(key.mid(slash + 1))));
    }
    return std::nullopt;
}

QRect SceneManager::centred(QSize size, const QRect& over, const QRect& available)
{
    // Shrinking first also keeps the clamps below valid, as their upper bound cannot then fall
    // under the lower one.
    if (available.isValid())
        size = size.boundedTo(available.size());
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(over.center());
    if (!available.isValid())
        return placed;
    // QRect::right() is left + width - 1, hence the + 1. With 1000 free pixels from 0 and a width
    // of 800, left may run from 0 to 999 - 800 + 1 = 200.
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() - size.width() + 1));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() - size.height() + 1));
    return placed;
}

QRect SceneManager::keptOnScreen(const QRect& geometry, const QMargins& frame, const QRect& available)
{
    if (!available.isValid())
        return geometry;
    const QRect framed = geometry.marginsAdded(frame);
    if (available.contains(framed))
        return geometry;
    // The room left for the content once the frame is taken off. Example: content 800x600 at (100,
    // 100), frame 5 left, right and bottom and 30 on top, free area 1024x600 at (0, 0). The room
    // is 1014x565, so the content becomes 800x565; the framed window moves from (95, 70) to (95,
    // 0), and the answer is (100, 30).
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    // At least one pixel each way, even where the frame alone fills the free area.
    const QSize size = geometry.size().boundedTo(room.expandedTo(QSize(1, 1)));
    QRect placed(framed.topLeft(), QSize(size.width() + frame.left() + frame.right(),
                                         size.height() + frame.top() + frame.bottom()));
    // The outer max wins when the window is still too wide, so its left edge stays visible;
    // std::clamp would not allow such crossed bounds.
    placed.moveLeft(
        std::max(available.left(), std::min(placed.left(), available.right() - placed.width() + 1)));
    placed.moveTop(
        std::max(available.top(), std::min(placed.top(), available.bottom() - placed.height() + 1)));
    return placed.marginsRemoved(frame);
}

namespace {

// The frame the desktop draws around windows, as one already shown has it;
// none before the first window or without a window manager.
QMargins desktopFrame()
{
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        if (!shown->isVisible() || shown->isMinimized())
            continue;
        const QRect outer = shown->frameGeometry();
        const QRect inner = shown->geometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        // Windows without a frame of their own, such as popups, say nothing about the desktop's,
        // so the search goes on.
        if (!frame.isNull())
            return frame;
    }
    return {};
}

// Keeps a new window whole on the screen it opens on: at its default size
// it can be larger than a small screen or reach past its bottom.
void keepOnScreen(QWidget& window)
{
    const QWidget* active = QApplication::activeWindow();
    // The new window is fitted to the screen of the active window, or to its own when none is
    // active.
    QScreen* screen = active ? active->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins frame = desktopFrame();
    const QRect available = screen->availableGeometry();
    // A window's position is that of its frame.
    const QPoint offset(frame.left(), frame.top());
    const QRect asked(window.pos() + offset, window.size());
    const QRect kept = SceneManager::keptOnScreen(asked, frame, available);
    if (kept == asked)
        return; // where the desktop or the scene put it
    window.resize(kept.size());
    // The window's minimum may keep it larger than asked: placed at its
    // real size.
    const QRect placed = SceneManager::keptOnScreen(QRect(kept.topLeft(), window.size()), frame, available);
    // move() takes the frame's corner, so the offset added for `asked` comes off again.
    window.move(placed.topLeft() - offset);
}

} // namespace

QWidget* SceneManager::open(const QString& identifier, const std::optional<QUuid>& value)
{
    const auto scene = scenes_.constFind(identifier);
    if (scene == scenes_.cend() || (scene->keyedByUUID && !value))
        return nullptr;
    // A value given for a single-window scene is dropped; otherwise each value would get a window
    // of its own.
    const std::optional<QUuid> key = scene->keyedByUUID ? value : std::nullopt;
    // A window that was closed but not deleted is still found here and is shown again.
    if (QWidget* existing = window(identifier, key)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    QWidget* made = scene->make ? scene->make(key) : nullptr;
    if (!made)
        return nullptr;
    // A title set by the scene's make function takes precedence over the declared one.
    if (made->windowTitle().isEmpty())
        made->setWindowTitle(scene->title);
    // Sized before placing, because both ways of placing work from the window's size.
    if (scene->defaultSize.isValid())
        made->resize(scene->defaultSize);
    if (scene->place)
        scene->place(*made);
    else
        keepOnScreen(*made);
    // Stored before it is shown, so code that runs during show() can already find the window. This
    // also replaces a null entry left by a deleted one.
    windows_.insert(keyOf(identifier, key), made);
    made->show();
    made->raise();
    made->activateWindow();
    return made;
}

} // namespace qb::app
