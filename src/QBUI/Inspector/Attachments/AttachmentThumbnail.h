#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QUuid>

namespace qb::ui {

// One attachment in the strip: its thumbnail in a 44 by 56 frame on a
// rounded background, turned by the attachment's quarter turns, or the
// "doc" symbol while it has none. One element to assistive technologies,
// a button whose press opens the attachment. The strip owns it and acts on
// its click and context menu. GUI thread only.
class AttachmentThumbnail : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int frameWidth = 44;
    static constexpr int frameHeight = 56;

    AttachmentThumbnail(const QUuid& attachmentID, int index, int count, QWidget* parent = nullptr);

    const QUuid& attachmentID() const { return id_; }
    int index() const { return index_; }
    // Makes it the thumbnail of another attachment, or of this one at
    // another place.
    void setAttachment(const QUuid& attachmentID, int index, int count);

    // Null shows the symbol.
    void setPicture(const QImage& picture, int quarterTurns);
    const QImage& picture() const { return picture_; }

    QSize sizeHint() const override;

    // The symbol shown without a picture, tinted for `like`'s palette at its
    // pixel ratio: made once (its drawing is read from a file) and kept in
    // the pixmap cache.
    static QPixmap symbol(const QWidget& like);

Q_SIGNALS:
    // A right click or the menu key, at `globalPos`.
    void menuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QUuid id_;
    int index_;
    QImage picture_;
    int turns_ = 0;
};

} // namespace qb::ui
