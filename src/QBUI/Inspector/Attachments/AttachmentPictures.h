#pragma once

#include "Platform/Foundation/Worker.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

namespace qb::objectstore {
class ModelContainer;
}

// The pictures of the inspector's attachment views, made off the GUI
// thread: the stored thumbnails, decoded under Qt's image allocation limit
// and the image source's declared-size limits, and the full-size picture of
// an attachment, read in a model context of its own and drawn by the
// thumbnailer (in the application, in a reader process).
namespace qb::ui::AttachmentPictures {

// The longer side of the full-size picture.
inline constexpr int fullPixelSize = 1600;

// A stored number of clockwise quarter turns (not checked by the store) as
// 0 to 3.
constexpr int quarterTurns(qint64 stored)
{
    return static_cast<int>(((stored % 4) + 4) % 4);
}

// The picture of stored thumbnail bytes, turned upright and scaled down to
// at most `maxPixelSize` on its longer side; none for bytes that are no
// image, that cannot be decoded, or that declare a size beyond what may be
// decoded safely. Any thread.
std::optional<QImage> decodeThumbnail(const QByteArray& bytes, int maxPixelSize);

// The file bytes of the saved attachment with `id` in `container`, read in
// a model context of its own; none when there is no such attachment, it has
// no bytes or the fetch fails. Any thread but one with a context of
// `container` in use.
std::optional<QByteArray> storedBytes(objectstore::ModelContainer& container, const QUuid& id);

// The full-size picture of the attachment with `id` as stored in
// `container`: its file's first PDF page or image at `fullPixelSize`. None
// when there is no such saved attachment, it has no bytes, its bytes are of
// no picture kind or cannot be drawn, or the fetch fails. Any thread but
// one with a context of `container` in use.
std::optional<QImage> fullPicture(objectstore::ModelContainer& container, const QUuid& id);

// Runs `work` on Qt's global thread pool at `priority` and hands its result
// to `done` on the GUI thread, unless `receiver` has gone by then: the check
// is made on the GUI thread, where the receiver lives, so it cannot race
// with its deletion. `work` and its result must be safe to move across
// threads; both are destroyed on the GUI thread, so that what they hold (a
// store's container, whose last reference must go on the thread of its main
// context) is let go there. Work that throws (memory running out) is logged
// and gives no result: `done` is not called.
template <typename Work, typename Done>
void runInBackground(QObject* receiver, int priority, Work work, Done done)
{
    QPointer<QObject> guard(receiver);
    auto task = std::make_shared<Work>(std::move(work));
    QThreadPool::globalInstance()->start(
        QRunnable::create([guard, task = std::move(task), done = std::move(done)]() mutable {
            std::shared_ptr<decltype((*task)())> result;
            const bool threw = foundation::runCatching("Background work", [&] {
                                   result = std::make_shared<decltype((*task)())>((*task)());
                               }).has_value();
            QObject* gui = QCoreApplication::instance();
            if (!gui)
                return;
            // Moved, never copied, to the GUI thread: this thread keeps no
            // reference to the work, its result or the answer.
            QMetaObject::invokeMethod(
                gui,
                [guard, task = std::move(task), done = std::move(done), result = std::move(result),
                 threw]() mutable {
                    if (guard && !threw)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        }),
        priority);
}

} // namespace qb::ui::AttachmentPictures
