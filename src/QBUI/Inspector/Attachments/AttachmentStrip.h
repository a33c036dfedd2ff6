#pragma once

#include "QBUI/AttachmentDisplay/AttachmentOpeners.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;

namespace qb::core {
class Receipt;
}

namespace qb::ui {

class AttachmentThumbnail;
class CaptureCoordinator;
class LibraryModel;

// The row of a receipt's attachments under the preview, in page order, and
// an add button: a click opens an attachment, the context menu opens,
// reverts, moves and removes one, and files come in through the add
// button's open panel or a drop. Moving, removing and attaching change the
// receipt in the model's main context and save at once (failures go to the
// shared save status); removing asks nothing.
//
// Files come in through the library's capture coordinator, which reads and
// checks them off the GUI thread as it does for every intake and reports
// the ones it refuses; a drop is therefore taken when it names local files,
// before they are looked at. Without a coordinator the strip takes no files.
//
// Thumbnails come from the attachments' stored thumbnail bytes, decoded off
// the GUI thread; bytes that cannot be decoded show the "doc" symbol.
//
// Borrows the model, which must outlive it. GUI thread only.
class AttachmentStrip : public QWidget {
    Q_OBJECT

public:
    explicit AttachmentStrip(LibraryModel& model, QWidget* parent = nullptr);
    ~AttachmentStrip() override;

    // Lists the receipt's attachments; nullptr lists none and hides the add
    // button's effect.
    void setReceipt(std::shared_ptr<core::Receipt> receipt);
    // Reads the receipt again after it changed (a save, an undo).
    void refresh();
    void setOpeners(AttachmentOpeners openers);
    // The coordinator files are attached through; none takes no files.
    void setCapture(CaptureCoordinator* capture);

    // The context menu of the thumbnail at `index` (page order), as a right
    // click shows it; none for an index outside the list.
    std::unique_ptr<QMenu> attachmentMenu(int index);
    // True while a drag with files hovers over the strip.
    bool isDropTargeted() const { return dropTargeted_; }

Q_SIGNALS:
    // The receipt's attachments were changed here and saved.
    void attachmentsChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Border;
    // A decoded thumbnail and the hash of the bytes it came from.
    struct Decoded {
        size_t bytesHash = 0;
        QImage picture;
    };

    void rebuild();
    void open(const QUuid& id);
    void move(int index, int destination);
    void remove(int index);
    void showAddPanel();
    // Hands the local files among `urls` to the coordinator for `receipt`;
    // false when there are none (or no coordinator).
    bool attach(const QList<QUrl>& urls, const std::shared_ptr<core::Receipt>& receipt);
    void setDropTargeted(bool targeted);

    LibraryModel& model_;
    QPointer<CaptureCoordinator> capture_;
    std::shared_ptr<core::Receipt> receipt_;
    AttachmentOpeners openers_;
    bool dropTargeted_ = false;
    quint64 generation_ = 0;
    QHash<QUuid, Decoded> decoded_;
    QList<AttachmentThumbnail*> thumbnails_;
    QScrollArea* scroll_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QToolButton* add_ = nullptr;
    Border* border_ = nullptr;
};

} // namespace qb::ui
