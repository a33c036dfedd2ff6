#pragma once

#include "QBUI/Inspector/Attachments/AttachmentOpeners.h"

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

    void setOpeners(AttachmentOpeners openers) { m_openers = std::move(openers); }
    // The revision of attachments edited in Preview: a change draws the file anew.
    void setEditRevision(qint64 revision);

    Content content() const { return m_content; }
    // The placeholder's text; empty while a file shows.
    QString placeholderText() const;
    // The attachment shown; null while none.
    const QUuid& shownAttachment() const { return m_shown; }
    // The number of segments of the attachment control; 0 while it is hidden.
    int segmentCount() const;
    // Picks segment `index` (from 0), as a click on it does.
    void chooseSegment(int index);
    AttachmentPreviewContent& preview() const { return *m_preview; }

    // The double click on the file.
    void openAttachment();
    // The "Open Attachment" action: always the attachment window.
    void openViewer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showPlaceholder(Content content, QStringView symbol, const QString& text);

    LibraryModel& m_model;
    AttachmentOpeners m_openers;
    qint64 m_revision = 0;
    std::optional<QUuid> m_chosen;
    // Changes that came while the pane was hidden: shown when it shows.
    bool m_stale = false;
    QUuid m_shown;
    Content m_content = Content::noSelection;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderSymbol = nullptr;
    QLabel* m_placeholderText = nullptr;
    QWidget* m_file = nullptr;
    QWidget* m_bar = nullptr;
    QButtonGroup* m_segments = nullptr;
    AttachmentPreviewContent* m_preview = nullptr;
};

} // namespace qb::ui
