#include "SceneManager.h"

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
    const auto windows = std::exchange(windows_, {});
    for (const QPointer<QWidget>& window : windows) {
        if (window && !window->parent())
            delete window.data();
    }
}

void SceneManager::declare(Scene scene)
{
    const QString identifier = scene.identifier;
    scenes_.insert(identifier, std::move(scene));
}

QString SceneManager::keyOf(const QString& identifier, const std::optional<QUuid>& value)
{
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
    if (available.isValid())
        size = size.boundedTo(available.size());
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(over.center());
    if (!available.isValid())
        return placed;
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() - size.width() + 1));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() - size.height() + 1));
    return placed;
}

QWidget* SceneManager::open(const QString& identifier, const std::optional<QUuid>& value)
{
    const auto scene = scenes_.constFind(identifier);
    if (scene == scenes_.cend() || (scene->keyedByUUID && !value))
        return nullptr;
    const std::optional<QUuid> key = scene->keyedByUUID ? value : std::nullopt;
    if (QWidget* existing = window(identifier, key)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    QWidget* made = scene->make ? scene->make(key) : nullptr;
    if (!made)
        return nullptr;
    if (made->windowTitle().isEmpty())
        made->setWindowTitle(scene->title);
    if (scene->defaultSize.isValid())
        made->resize(scene->defaultSize);
    if (scene->place)
        scene->place(*made);
    windows_.insert(keyOf(identifier, key), made);
    made->show();
    made->raise();
    made->activateWindow();
    return made;
}

} // namespace qb::app
