#pragma once

#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class QAction;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace qb::objectstore {
class ModelContainer;
class ModelContext;
} // namespace qb::objectstore

namespace qb::core {
class Receipt;
class ReceiptAttachment;
} // namespace qb::core

namespace qb::ui {

enum class KeyBinding;
class CropEditor;
class LibraryModel;
class PDFAttachmentView;

// The attachment window: one attached file of a receipt at a time, large,
// with paging through the receipt's files and on into the neighbouring
// receipts of the library window's list, zoom, quarter turns, cropping,
// a preview in the desktop's viewer, exporting the original file, adding
// files to the receipt and removing the one shown.
//
// It keeps no model data: the current attachment is looked up in the main
// context at every update, so it always shows the stored state. Every
// change it makes is saved at once and is no undo step. Pictures and PDF
// pages are drawn off the GUI thread (see PDFAttachmentView); until a
// picture arrives the display area stays empty.
//
// The library model is optional (paging then stays within the receipt and
// the selection is left alone); when given it must outlive the window, as
// must the container's main context. GUI thread only.
class AttachmentViewer : public QMainWindow {
    Q_OBJECT

public:
    // What the display area shows.
    enum class Display {
        notFound,   // "Attachment not found"
        loading,    // a picture is being drawn
        pdf,        // PDFAttachmentView
        cropEditor, // CropEditor
        image,      // the picture, fitted and zoomed
        cannotShow, // "This file cannot be shown"
    };

    // The controls, for the tool bar and tests.
    enum class Control {
        previous,
        next,
        resetCrop,
        done,
        zoomOut,
        fit,
        zoomIn,
        rotateLeft,
        rotateRight,
        crop,
        more,
        quickLook,
        exportOriginal,
        addAttachment,
        removeAttachment,
    };

    // Pictures are drawn at most this large on their longer side.
    static constexpr int maximumPixelSize = 3000;
    static constexpr double minimumZoom = 0.25;
    static constexpr double maximumZoom = 8;
    static constexpr double zoomStep = 1.25;

    AttachmentViewer(const QUuid& attachmentID, std::shared_ptr<objectstore::ModelContainer> container,
                     LibraryModel* library, QWidget* parent = nullptr);
    ~AttachmentViewer() override;

    // The attachment shown now, fetched from the context; none when it is
    // gone.
    std::shared_ptr<core::ReceiptAttachment> attachment() const;
    // Makes `attachment` the current one: zoom back to 1, crop mode left
    // without storing, and the library's selection set to its receipt.
    void showAttachment(const std::shared_ptr<core::ReceiptAttachment>& attachment);
    // The attachment before (-1) or after (+1) the current one in reading
    // order: the receipt's own files, then the neighbouring receipts of the
    // library's rows that have files; with `loadMore`, the library loads its
    // next page of rows when the step passes the last loaded one.
    std::shared_ptr<core::ReceiptAttachment> neighbour(int offset, bool loadMore) const;
    // "Attachment 2 of 3" and, for two pages or more, ", 3 pages".
    QString pageSubtitle() const;
    // The receipt's merchant, or "Receipt".
    QString titleText() const;

    // The library window's model; none when the window has none.
    LibraryModel* library() const;
    const QUuid& currentID() const { return currentID_; }
    double zoom() const { return zoom_; }
    bool isCropping() const { return cropping_; }
    const std::optional<QRectF>& cropRect() const { return cropRect_; }
    Display display() const { return display_; }
    // The picture shown (image display) or edited (crop editor).
    QImage picture() const;
    QAction* action(Control control) const;
    PDFAttachmentView* pdfView() const;
    CropEditor* cropEditor() const;
    // The open removal confirmation, if any.
    QMessageBox* removeConfirmation() const { return removeConfirmation_; }
    // The file last handed to the desktop's viewer.
    const std::optional<QUrl>& quickLookURL() const { return quickLookURL_; }

    // The controls' actions.
    void showPrevious();
    void showNext();
    void zoomIn();
    void zoomOut();
    void fit();
    // Stores the quarter turns turned by `delta` (modulo 4) and saves.
    void rotate(int delta);
    void beginCrop();
    // Stores the edited rectangle through the model's crop rule and saves.
    void applyCrop();
    // Clears the stored crop and saves.
    void resetCrop();
    // Sets the rectangle being edited, as a drag in the crop editor does.
    void setCropRect(const std::optional<QRectF>& rect);
    void quickLook();
    // Asks for a place with a save dialog, then exportOriginalTo().
    void exportOriginal();
    // Writes the current attachment's bytes to `path` off the GUI thread,
    // replacing a file there only once the new one is complete; a failure
    // is told in an alert. exportFinished() follows either way.
    void exportOriginalTo(const QString& path);
    // Asks for files with an open dialog, then addAttachments().
    void chooseAttachments();
    // Reads the files off the GUI thread and adds those of a supported kind
    // to the current receipt, in order, then saves; others are skipped.
    // attachmentsAdded() follows.
    void addAttachments(const QStringList& paths);
    // Asks whether to remove the current attachment; removeCurrent() on yes.
    void confirmRemove();
    // Removes the current attachment and saves; shows the receipt's first
    // remaining file, or closes the window when none is left.
    void removeCurrent();

    // Draws the current file anew, as after a stored change: for bytes
    // changed elsewhere (an outside editor's changes taken back).
    void redraw();

    // The file name the save dialog suggests: the naming choice's name and
    // the extension of the file's kind.
    QString suggestedExportName() const;

Q_SIGNALS:
    // The display area was rebuilt or its picture arrived.
    void displayChanged();
    // exportOriginalTo() ended: `failure` is empty on success.
    void exportFinished(const QString& failure);
    void attachmentsAdded(int count);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Rendered {
        QString key;
        std::optional<QImage> image;
    };

    void makeToolBar();
    QAction* addControl(Control control, const QString& text, QStringView symbol,
                        std::optional<KeyBinding> keys = std::nullopt);
    // Rebuilds the display for the stored state and updates the controls.
    void refresh();
    void updateControls(const std::shared_ptr<core::ReceiptAttachment>& current);
    void setDisplay(Display display, QWidget* widget);
    void showPicture(const QImage& image);
    void layOutPicture();
    // The cached picture for the key, or none while it is being drawn (a
    // drawing is then started).
    std::optional<std::optional<QImage>> renderedImage(const core::ReceiptAttachment& attachment,
                                                       bool cropped);
    QString renderKey(const core::ReceiptAttachment& attachment, bool cropped) const;
    // Runs `change` with undo registration off, saves at once, and raises
    // the version when asked.
    template <typename Change>
    void storeChange(Change change, bool raiseVersion);
    // Whether the library has rows not loaded yet.
    bool moreToLoad() const;
    objectstore::ModelContext& context() const;

    std::shared_ptr<objectstore::ModelContainer> container_;
    QPointer<LibraryModel> library_;
    QUuid currentID_;
    double zoom_ = 1.0;
    bool cropping_ = false;
    std::optional<QRectF> cropRect_;
    std::optional<QUrl> quickLookURL_;
    qint64 version_ = 0;
    std::optional<Rendered> rendered_;
    // The key being drawn in the background, if any.
    QString drawing_;

    Display display_ = Display::loading;
    QString displayKey_;
    QStackedWidget* stack_ = nullptr;
    QWidget* shown_ = nullptr;
    QScrollArea* imageScroll_ = nullptr;
    class PictureCanvas;
    PictureCanvas* canvas_ = nullptr;
    QPointer<QMessageBox> removeConfirmation_;
    QHash<int, QAction*> actions_;
    QToolButton* moreButton_ = nullptr;
};

} // namespace qb::ui
