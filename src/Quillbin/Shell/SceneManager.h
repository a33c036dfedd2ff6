#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace qb::app {

// The application's kinds of window, opened by identifier: a single window
// exists at most once, a window group keyed by a UUID has one window per
// value. Opening what is already open brings it forward. GUI thread only.
class SceneManager : public QObject {
    Q_OBJECT

public:
    struct Scene {
        QString identifier;
        QString title;
        QSize defaultSize;
        bool keyedByUUID = false;
        // Makes the window's top-level widget; none when there is nothing to
        // show for that value.
        std::function<QWidget*(const std::optional<QUuid>& value)> make;
        // Moves a new window, at its default size, where it opens; none
        // leaves that to the desktop.
        std::function<void(QWidget& window)> place;
    };

    // A window of `size` centred on `over`, then shrunk and moved as little
    // as needed to lie within `available` (the screen's free area).
    static QRect centred(QSize size, const QRect& over, const QRect& available);
    // Where a window at `geometry` (without its frame) goes so that it and
    // the desktop's `frame` around it lie within `available`: where it is
    // when it fits, else shrunk to the free area and moved as little as
    // needed, its top left kept on screen when it cannot shrink enough.
    // The answer is the window's geometry without the frame.
    static QRect keptOnScreen(const QRect& geometry, const QMargins& frame, const QRect& available);

    explicit SceneManager(QObject* parent = nullptr);
    ~SceneManager() override;

    void declare(Scene scene);
    bool isDeclared(const QString& identifier) const { return scenes_.contains(identifier); }

    // Raises the window of `identifier` (and `value` for a group), or makes
    // and shows it. None for an unknown scene, a group without a value, or
    // a scene that made no window.
    QWidget* open(const QString& identifier, const std::optional<QUuid>& value = std::nullopt);
    // The open window, if any.
    QWidget* window(const QString& identifier, const std::optional<QUuid>& value = std::nullopt) const;
    // Closes and deletes every window this manager opened.
    void destroyAll();
    // The scene identifier and value of a window this manager opened.
    std::optional<std::pair<QString, std::optional<QUuid>>> sceneOf(const QWidget* window) const;

private:
    static QString keyOf(const QString& identifier, const std::optional<QUuid>& value);

    QHash<QString, Scene> scenes_;
    QHash<QString, QPointer<QWidget>> windows_;
};

} // namespace qb::app
