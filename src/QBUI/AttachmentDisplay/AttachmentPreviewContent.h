#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContainer;
}

namespace qb::core {
class ReceiptAttachment;
}

namespace qb::ui {

class PDFAttachmentView;

// One attachment drawn large in the preview pane. A PDF shows all its
// pages in a scrolling column (PDFAttachmentView), turned by the
// attachment's quarter turns, page 1 fitted whole; the view is made again
// only when the load key changes. Any other file shows its picture rendered
// at up to 3000 pixels with its turn and crop (first at the size shown,
// then whole). Until the PDF's page 1 or the picture is there, the stored
// thumbnail (turned, never cropped) stands in. The file is read and drawn
// off the GUI thread in a model context of its own; a result that comes
// back for another load key (attachment, turn, crop, revision) is dropped,
// never shown. GUI thread only.
class AttachmentPreviewContent : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPixelSize = 3000;
    static constexpr int pictureMargin = 12;

    enum class Showing {
        nothing,
        thumbnail,
        picture,
        pdfPages,
    };

    // `container` is the library that holds the attachments shown.
    explicit AttachmentPreviewContent(std::weak_ptr<objectstore::ModelContainer> container,
                                      QWidget* parent = nullptr);
    ~AttachmentPreviewContent() override;

    // The id, "-", the quarter turns, "-", the crop or "none", "-", the revision.
    static QString loadKey(const core::ReceiptAttachment& attachment, qint64 revision);

    // Shows `attachment` (none shows nothing) at the revision of files
    // edited in Preview; the same load key again changes nothing.
    void setAttachment(const std::shared_ptr<core::ReceiptAttachment>& attachment, qint64 revision);

    const QString& currentKey() const { return key_; }
    Showing showing() const;
    // What is drawn now, unturned for a thumbnail, page 1 for a PDF; null
    // while nothing is.
    QImage shownImage() const;
    // The view of the PDF shown or being drawn for the current key; null for
    // other files.
    PDFAttachmentView* pdfView() const { return pdf_; }
    // How many smoothed pictures were started for the size drawn.
    int rescaleCount() const { return rescales_; }

Q_SIGNALS:
    void doubleClicked();
    // The "Open Attachment" action of assistive technology.
    void openViewerRequested();
    // showing() changed.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Rendered {
        QString key;
        QImage image;
    };

    void showPDF(const core::ReceiptAttachment& attachment);
    void startRender(const QUuid& id, int quarterTurns, std::optional<QRectF> crop);
    void showRendered(const QString& key, QImage image);
    // Smooths the rendered picture to `pixels`, the size paintEvent draws it at.
    void scaleForDisplay(QSize pixels);

    std::weak_ptr<objectstore::ModelContainer> container_;
    QString key_;
    QImage thumbnail_;
    int thumbnailTurns_ = 0;
    QString thumbnailKey_;
    std::optional<Rendered> rendered_;
    // Shown once its page 1 is drawn.
    PDFAttachmentView* pdf_ = nullptr;
    // The rendered picture scaled to the size it was last drawn at.
    QImage scaled_;
    QString scaledKey_;
    QSize scaledFor_;
    bool scaling_ = false;
    int rescales_ = 0;
};

} // namespace qb::ui
