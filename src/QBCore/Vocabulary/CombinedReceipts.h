#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace qb::core {

class Receipt;
class ReceiptAttachment;

// What LibraryActions::combineReceipts did, so that LibraryActions::undoCombine
// can take it back: the receipt that was kept, the receipts folded into it
// (now in Recently Deleted), the kept receipt's notes and recognized text from
// before, and the attachment copies it received.
//
// Everything but `copies` is fixed when the record is made; `copies` grows
// while combining and not afterwards. The record keeps all these objects
// alive for as long as the undo step that holds it. Use it on the thread of
// the receipts' context; not copyable, shared by the undo step that owns it.
class CombinedReceipts final {
public:
    CombinedReceipts(std::shared_ptr<Receipt> kept, QList<std::shared_ptr<Receipt>> others,
                     std::optional<QString> notes, std::optional<QString> recognizedText)
        : kept_(std::move(kept))
        , others_(std::move(others))
        , notes_(std::move(notes))
        , recognizedText_(std::move(recognizedText))
    {}
    CombinedReceipts(const CombinedReceipts&) = delete;
    CombinedReceipts& operator=(const CombinedReceipts&) = delete;

    const std::shared_ptr<Receipt>& kept() const { return kept_; }
    // In the order they were combined.
    const QList<std::shared_ptr<Receipt>>& others() const { return others_; }
    // The kept receipt's `notes` and `recognizedText` before combining,
    // exactly as they were (absent stays absent, untrimmed stays untrimmed).
    const std::optional<QString>& notes() const { return notes_; }
    const std::optional<QString>& recognizedText() const { return recognizedText_; }
    // The attachment copies added to the kept receipt, in the order made.
    const QList<std::shared_ptr<ReceiptAttachment>>& copies() const { return copies_; }

    void addCopy(std::shared_ptr<ReceiptAttachment> copy) { copies_.push_back(std::move(copy)); }

private:
    const std::shared_ptr<Receipt> kept_;
    const QList<std::shared_ptr<Receipt>> others_;
    const std::optional<QString> notes_;
    const std::optional<QString> recognizedText_;
    QList<std::shared_ptr<ReceiptAttachment>> copies_;
};

} // namespace qb::core
