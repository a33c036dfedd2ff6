#pragma once

#include "QBUI/AttachmentDisplay/AttachmentOpeners.h"

#include <QCache>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QStackedLayout;

namespace qb::core {
class Receipt;
}

namespace qb::ui {

class LibraryModel;

// The large picture of a receipt's first attachment (in page order) above
// the editor's fields, or the "No attachment" placeholder.
//
// The picture is cut to the attachment's crop (of the picture as turned;
// PDF pages are never cut) and turned by its quarter turns. It shows the
// stored thumbnail at once and the full-size picture (at most
// AttachmentPictures::fullPixelSize on its longer side) once it is loaded:
// from the process-wide AttachmentPictures::imageCache() when there, otherwise read and drawn
// in the background with a model context of its own. Every picture is
// decoded off the GUI thread; a result that comes back after the receipt,
// its first attachment or the edit revision changed is dropped, neither
// shown nor cached. Damaged, unreadable or oversized bytes give the
// placeholder (no thumbnail) or leave the thumbnail in place (no full-size
// picture); nothing is reported.
//
// A double click and the "Open Attachment" action of assistive technology
// open the first attachment as a click on its thumbnail does; the context
// menu opens it in the attachment window or the viewer, or reverts it.
// Without an attachment all three do nothing.
//
// Borrows the model, which must outlive it. GUI thread only.
class AttachmentPreview : public QWidget {
    Q_OBJECT

public:
    // What the view shows.
    enum class Showing {
        // The thumbnail is still being decoded.
        nothing,
        placeholder,
        picture,
    };

    explicit AttachmentPreview(LibraryModel& model, QWidget* parent = nullptr);
    ~AttachmentPreview() override;

    // Shows the receipt's first attachment; nullptr shows the placeholder.
    void setReceipt(std::shared_ptr<core::Receipt> receipt);
    // Reads the receipt again after it changed (a save, an undo).
    void refresh();
    // The revision counter of editing attachments in the viewer: each edit
    // applied there raises it (and removes the attachment's cache entry),
    // and a new value loads the full-size picture again.
    void setEditRevision(qint64 revision);
    // How the first attachment is opened; none until given.
    void setOpeners(AttachmentOpeners openers);

    // Opens the first attachment: in the viewer when the setting
    // "opensFilesInPreview" is on, else in the attachment window.
    Q_INVOKABLE void openAttachment();
    // The context menu as a right click shows it: "Open", "Open in Another Program"
    // and, while its original is kept, "Revert to Original…", for the first
    // attachment; empty without one.
    std::unique_ptr<QMenu> attachmentMenu();

    Showing showing() const { return showing_; }
    // The picture shown, unturned and uncut; null unless showing() is
    // picture.
    const QImage& picture() const { return picture_; }
    // The crop the picture is cut to; none for the whole picture.
    const std::optional<QRectF>& crop() const { return crop_; }
    // Whether the picture shown is the full-size one rather than the thumbnail.
    bool showsFullPicture() const;
    // How often a picture too large to scale while painting was scaled on a
    // worker thread for the size shown (the thumbnail stands in meanwhile).
    int backgroundScaleCount() const;

Q_SIGNALS:
    // showing() or picture() changed.
    void pictureChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Canvas;
    struct Sharp {
        QUuid id;
        QImage image;
    };

    void reread();
    void showPlaceholder();
    void showPicture(const QImage& image);
    void startFullLoad();
    std::optional<QUuid> firstAttachment() const;

    LibraryModel& model_;
    std::shared_ptr<core::Receipt> receipt_;
    AttachmentOpeners openers_;
    qint64 revision_ = 0;
    // The first attachment's id and the revision: a change restarts the
    // loading and drops what earlier loads bring back.
    QString key_;
    QUuid firstID_;
    quint64 generation_ = 0;
    std::optional<Sharp> sharp_;
    QImage picture_;
    int quarterTurns_ = 0;
    std::optional<QRectF> crop_;
    Showing showing_ = Showing::placeholder;
    QStackedLayout* stack_ = nullptr;
    Canvas* canvas_ = nullptr;
    QWidget* placeholder_ = nullptr;
};

} // namespace qb::ui
