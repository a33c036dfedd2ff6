#pragma once

#include "QBUI/AttachmentDisplay/AttachmentOpeners.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QStackedLayout;

namespace qb::ui {

class AttachmentPreviewContent;
class LibraryModel;

// The file of the selected receipt, large, below the receipt list: for one
// selected receipt its attachment (the first, or the one picked with the
// numbered attachment control when it has two or more); a placeholder for
// none, for no selection and for several. Any change of the selection goes
// back to the first attachment. Double-clicking the file opens it in the
// attachment window, or in Preview while "opensFilesInPreview" is on.
// Reads and draws nothing while hidden. Changes nothing in the library. GUI thread only; the model must
// outlive it.
class ReceiptPreviewPane : public QWidget {
    Q_OBJECT

public:
    enum class Content {
        noSelection,
        severalSelected,
        noAttachment,
        attachment,
    };

    explicit ReceiptPreviewPane(LibraryModel& model, QWidget* parent = nullptr);
    ~ReceiptPreviewPane() override;

    void setOpeners(AttachmentOpeners openers) { openers_ = std::move(openers); }
    // The revision of attachments edited in Preview: a change draws the file anew.
    void setEditRevision(qint64 revision);

    Content content() const { return content_; }
    // The placeholder's text; empty while a file shows.
    QString placeholderText() const;
    // The attachment shown; null while none.
    const QUuid& shownAttachment() const { return shown_; }
    // The number of segments of the attachment control; 0 while it is hidden.
    int segmentCount() const;
    // Picks segment `index` (from 0), as a click on it does.
    void chooseSegment(int index);
    AttachmentPreviewContent& preview() const { return *preview_; }

    // The double click on the file.
    void openAttachment();
    // The "Open Attachment" action: always the attachment window.
    void openViewer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showPlaceholder(Content content, QStringView symbol, const QString& text);

    LibraryModel& model_;
    AttachmentOpeners openers_;
    qint64 revision_ = 0;
    std::optional<QUuid> chosen_;
    // Changes that came while the pane was hidden: shown when it shows.
    bool stale_ = false;
    QUuid shown_;
    Content content_ = Content::noSelection;
    QStackedLayout* stack_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderSymbol_ = nullptr;
    QLabel* placeholderText_ = nullptr;
    QWidget* file_ = nullptr;
    QWidget* bar_ = nullptr;
    QButtonGroup* segments_ = nullptr;
    AttachmentPreviewContent* preview_ = nullptr;
};

} // namespace qb::ui
