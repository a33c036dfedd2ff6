#pragma once

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ProviderLoader.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace qb::ui::ReceiptDrop {

// Files and e-mail messages dropped on a view of the library: taken in by
// `capture` with the drop target's book or recurring bill (a bill's files make
// one receipt). False, loading nothing, without a coordinator or anything
// dropped; otherwise true at once, the files following later. Receipts
// dragged out of a list are the view's to resolve before this.
bool acceptDrop(const QMimeData& data, CaptureCoordinator* capture, std::shared_ptr<core::Book> book = {},
                const std::optional<CaptureCoordinator::Bill>& bill = std::nullopt);

// Pasted files and pictures: `perform` is called once, later, with the files
// pasted by name first and then the pasted data, and the pasted files that
// were refused (by name, with why); not at all when the paste named nothing.
using PasteCompletion = std::function<void(QList<CaptureCoordinator::LoadedFile> files,
                                           const QList<ProviderLoader::Refusal>& refused)>;
void handlePaste(const QMimeData& data, PasteCompletion perform);

// What the Paste command does in a library: the pasted files are taken in
// by `capture` (no book, not quietly) and those refused are reported with
// the ones intake refuses.
void pasteInto(const QMimeData& data, CaptureCoordinator& capture);

} // namespace qb::ui::ReceiptDrop
