#pragma once

#include "QBExtraction/Reading/ReaderRequests.h"

#include "Platform/ObjectStore/StoreError.h"

#include <QByteArray>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace qb::foundation {
class Defaults;
}

namespace qb::objectstore {
class ModelContainer;
}

// The one-time repair of the stored thumbnails of PDF attachments whose
// first page is turned or carries annotations, which thumbnails of old
// versions drew without either. Only `thumbnail` changes; the bytes, kind,
// page count, digest, turn and crop stay. Runs once per installation, for
// the main library, off the GUI thread in contexts of its own (never the
// main context), in batches that are each saved before the next is read.
namespace qb::ui::ThumbnailRepair {

// True once a repair ran to its end without failure; never set back.
inline constexpr QStringView doneKey = u"pdfThumbnailsRedrawn308";
inline constexpr int batchSize = 25;

// What the repair asks of a PDF's first page: its rotation in degrees, as
// the page sets it (any multiple of 90), and its annotation count.
using FirstPage = extraction::ReaderRequests::PageMarks;
// The first page of the PDF in the bytes; none when they do not open as a
// PDF or it has no page. Called off the GUI thread, so it must be
// thread-safe; files from outside are parsed where such files are parsed
// (in the application, a reader process).
using Probe = std::function<std::optional<FirstPage>(const QByteArray& pdf)>;

// A page turned by other than whole turns, or carrying an annotation.
bool qualifies(const FirstPage& page);

// Redraws the thumbnails of the qualifying PDF attachments of `container`:
// ids first (nothing else is read), then `batchSize` attachments at a time,
// each batch in a new context saved when it changed. Answers how many were
// replaced. Attachments that cannot be read or drawn are passed over; a
// failed fetch or save fails the whole run (earlier batches stay saved).
// Any thread but one with a context of `container` in use.
objectstore::StoreResult<int> redraw(objectstore::ModelContainer& container, int batchSize,
                                     const Probe& probe);

// Sets the flag for a count of 0 or more; -1 (a failed run) leaves it.
void markDone(int count, foundation::Defaults& defaults);

// Unless the flag is set, redraws on Qt's thread pool and then marks the
// run on the GUI thread, telling `finished` the count (-1 for a failure).
// Returns at once; nothing waits for the run. A container that closes
// before the run starts is not repaired. `defaults` lives until exit.
void runIfNeeded(const std::shared_ptr<objectstore::ModelContainer>& container,
                 foundation::Defaults& defaults, Probe probe, std::function<void(int count)> finished = {});

} // namespace qb::ui::ThumbnailRepair
