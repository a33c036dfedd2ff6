#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContainer;
}

namespace qb::ui {

// A PDF attachment's pages in one scrolling column, each fitted to the
// view's width and turned by the attachment's quarter turns on top of its
// own rotation. The view's background shows around the pages.
//
// The file's bytes are read in a model context of its own and the pages are
// drawn by the installed file parser (in the application, a reader
// process), both off the GUI thread: page 1 first, then the pages that
// scroll into sight, one at a time. A page not drawn yet is a blank sheet of
// page 1's proportions. Bytes that are missing make it say so with
// unavailable(); a page that cannot be drawn stays blank. The bytes are
// never changed.
//
// Keeps the container alive while it lives. GUI thread only.
class PDFAttachmentView : public QScrollArea {
    Q_OBJECT

public:
    // The longer side of a drawn page, in pixels.
    static constexpr int pagePixelSize = 1400;

    PDFAttachmentView(std::shared_ptr<objectstore::ModelContainer> container, const QUuid& attachmentID,
                      int pageCount, int quarterTurns, QWidget* parent = nullptr);
    ~PDFAttachmentView() override;

    int pageCount() const { return m_pageCount; }
    int quarterTurns() const { return m_quarterTurns; }
    // Page `index` as shown (turned); null until it is drawn.
    QImage page(int index) const { return m_pages.value(index); }
    // Where page `index` is laid out in the column, in the column's
    // coordinates.
    QRect pageRect(int index) const;

Q_SIGNALS:
    // Page `index` arrived from the background and is shown.
    void pageDrawn(int index);
    // The attachment has no bytes to show.
    void unavailable();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Column;

    void layOut();
    void drawVisiblePages();
    void drawPage(int index);

    std::shared_ptr<objectstore::ModelContainer> m_container;
    const QUuid m_attachmentID;
    const int m_pageCount;
    const int m_quarterTurns;
    Column* m_column = nullptr;
    // Read once, with page 1; shared with the drawing threads.
    std::optional<QByteArray> m_bytes;
    QHash<int, QImage> m_pages;
    // Pages asked for or drawn (also those that could not be drawn).
    QSet<int> m_asked;
    bool m_busy = false;
};

} // namespace qb::ui
