#pragma once

#include "QBUI/AttachmentDisplay/AttachmentOpeners.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

class QMenu;

namespace qb::core {
class Receipt;
}

namespace qb::ui {

class CaptureCoordinator;
class ReadingMark;
class ReceiptActions;

// The receipts of a library window as tiles: each loaded row of the window
// model becomes a card with the stored thumbnail of its first attachment,
// its merchant, total, category and date, and a mark while it is being
// read or waits for review. Only the cards on screen are drawn; their
// thumbnails are decoded off the GUI thread and kept by attachment, and a
// card of the last loaded row coming on screen asks the model for the next
// page. Selection, rows and every command live in the model; the grid
// keeps only what it drew. GUI thread only; the model must outlive it.
class ReceiptGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Sizes, in points.
    static constexpr int margin = 16;
    static constexpr int spacing = 16;
    static constexpr int minimumTileWidth = 150;
    static constexpr int maximumTileWidth = 200;
    static constexpr int pictureHeight = 170;
    static constexpr int tilePadding = 8;
    static constexpr int partSpacing = 6;

    // Where the tiles of `count` cards stand in a viewport `width` wide
    // with tiles `tileHeight` high: as many columns of 150 to 200 as fit,
    // centred.
    struct Layout {
        int columns = 1;
        int tileWidth = minimumTileWidth;
        int tileHeight = 0;
        int left = margin;
        int rowCount = 0;
        int contentHeight = 0;
        // The tile of card `index`, in content coordinates.
        QRect tileRect(int index) const;
    };
    static Layout layoutFor(int width, int tileHeight, qsizetype count);

    // The selection after a click on `clicked`: Ctrl toggles it, Shift
    // selects the rows from the first selected one to it, anything else
    // selects it alone. `considerModifiers` false is a plain click.
    static QSet<QUuid> selectionAfterClick(const LibraryModel::Rows& rows, const QSet<QUuid>& selection,
                                           const QUuid& clicked, Qt::KeyboardModifiers modifiers);

    // What a card writes and which mark it shows. The merchant as stored,
    // also when empty; without one "Reading…" while the receipt is read,
    // else "No merchant" (both fallbacks). No amount while the receipt is
    // read and its total is still 0. The reading mark wins over the dot.
    struct CardText {
        QString title;
        bool titleIsFallback = false;
        QString amount; // empty: left out
        QString date;
        bool reading = false;
        bool needsReview = false;
    };
    static CardText cardText(const core::Receipt& receipt, bool numericDates);

    // `actions` are the window's, on `model`; both must outlive the grid.
    ReceiptGrid(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                QWidget* parent = nullptr);
    ~ReceiptGrid() override;

    // Opening a receipt's first attachment: the attachment window, or
    // Preview while "opensFilesInPreview" is on. Unset entries do nothing.
    void setOpeners(AttachmentOpeners openers) { openers_ = std::move(openers); }
    // The revision of attachments edited in Preview: a change draws every
    // thumbnail anew.
    void setEditRevision(qint64 revision);

    LibraryModel& model() const { return model_; }
    ReceiptActions& actions() const { return actions_; }
    // What assistive technology reads for card `index`: its merchant, total
    // and date, and its mark.
    QString accessibleCardText(int index);
    // The row index of the card at `point` of the viewport; -1 for none.
    int indexAt(const QPoint& point) const;
    // The viewport rectangle of card `index`.
    QRect visualRect(int index) const;

    // A click on the card of `receipt`, as the mouse makes it.
    void select(const std::shared_ptr<core::Receipt>& receipt, Qt::KeyboardModifiers modifiers);
    // The double click: the first attachment opens (see setOpeners).
    void openAttachment(const std::shared_ptr<core::Receipt>& receipt);
    // Opens the card's context menu at the global position; returns it.
    QMenu* openContextMenu(int index, const QPoint& globalPosition);

    // Whether the thumbnail of the card of `receiptID` is decoded and drawn
    // (for tests and benchmarks).
    bool showsPicture(const QUuid& receiptID) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    // What a card shows, read from its receipt once and kept until the
    // library or the rows change.
    struct Card {
        CardText text;
        std::optional<QString> categorySymbol;
        QString categoryColor;
        QUuid attachmentID;
        int quarterTurns = 0;
        size_t thumbnailHash = 0;
        bool hasThumbnail = false;
    };
    // A decoded thumbnail; null when the bytes gave no picture.
    struct Picture {
        size_t hash = 0;
        QImage image;
    };

    void relayout();
    void followRows();
    void forgetCards();
    const Card& cardFor(const core::Receipt& receipt);
    void paintCard(QPainter& painter, const QRect& tile, const Card& card, bool selected);
    // Where a card's reading mark stands in its tile: the box on the
    // picture, and the turning ring in it.
    struct MarkPlace {
        QRect box;
        QRectF ring;
    };
    MarkPlace readingMarkPlace(const QRect& tile) const;
    // The rings of the cards on screen whose receipts are being read.
    QList<QRect> readingRingsOnScreen();
    void askForNextPage(int lastVisible);
    std::pair<int, int> visibleRange() const;
    int tileHeight() const;
    QPixmap tintedSymbol(const QString& symbol, int extent, const QColor& colour);

    LibraryModel& model_;
    ReceiptActions& actions_;
    QPointer<CaptureCoordinator> capture_;
    AttachmentOpeners openers_;
    qint64 revision_ = 0;
    Layout layout_;
    QHash<QUuid, Card> cards_;
    QCache<QUuid, Picture> pictures_;
    QSet<QUuid> decoding_;
    QHash<QString, QPixmap> symbols_;
    std::shared_ptr<core::Receipt> pageAskedFor_;
    ReadingMark* readingMark_ = nullptr;
    // The card a press landed on, for a drag that starts from it.
    std::optional<QPoint> pressPoint_;
    int pressIndex_ = -1;
};

} // namespace qb::ui
