#pragma once

#include "QBUI/Shared/BackgroundWork.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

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

// Full-size pictures by attachment id, 12 at most; made on first use and
// kept for the life of the process. Editing in the viewer removes an
// attachment's entry when its file changes. GUI thread only.
QCache<QUuid, QImage>& imageCache();

} // namespace qb::ui::AttachmentPictures
