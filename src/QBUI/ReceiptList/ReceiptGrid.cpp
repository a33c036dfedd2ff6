/*
 * Draws the receipts as a scrolling grid of cards and handles selection, dragging, menus and keys
 * on them. layoutFor() turns the viewport's width and the row count into tile geometry in content
 * coordinates, and relayout() must run whenever one of its inputs changes. Painting, hit testing
 * and the reading rings share visibleRange() and visualRect(), which apply scroll position and
 * layout direction. cardFor() builds a card's content on first use, caches it by receipt and may
 * start a background decode of its thumbnail; the result lands in a separate cache and triggers a
 * repaint. Painting the last row asks the model for more.
 */
#include "ReceiptGrid.h"

#include "ReadingMark.h"
#include "ReceiptGridAccessible.h"
#include "ReceiptGridMenu.h"

#include "QBUI/Capture/CaptureCoordinator.h"

#include "QBUI/AttachmentDisplay/AttachmentPictures.h"
#include "QBUI/ReceiptList/ReceiptCells.h"
#include "QBUI/ReceiptList/ReceiptListCommands.h"
#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Settings/AppSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace qb::ui {

namespace {

// Decoded thumbnails kept (each about 100 KB): a few screens' worth of cards.
constexpr int keptPictures = 240;
// Thumbnails are decoded no larger than the picture area needs.
constexpr int pictureMargin = 6;
constexpr int dotSize = 8;
constexpr int dotInset = 8;
constexpr qreal tileRadius = 12;
constexpr qreal pictureRadius = 8;
// Below the inspector's pictures: the person looks at many of these.
constexpr int decodePriority = 0;

// A font sized in pixels reports a point size of -1, which is why there is a fixed fallback. A 10
// point base gives 8.5 points.
QFont captionFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 9);
    return font;
}

QColor faded(const QWidget* widget, qreal alpha)
{
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(alpha);
    return colour;
}

// The secondary level of the window's background.
QColor secondaryBackground(const QWidget* widget)
{
    // A light window gets a slightly darker shade and a dark one a lighter shade, so the picture
    // area stands out in both.
    const QColor window = widget->palette().color(QPalette::Window);
    return window.lightness() > 128 ? window.darker(108) : window.lighter(130);
}

} // namespace

// Content coordinates, left to right and unscrolled; visualRect() adds the scrolling and
// mirroring. With 3 columns, index 5 is row 1, column 2. Needs at least one column, which
// layoutFor() guarantees.
QRect ReceiptGrid::Layout::tileRect(int index) const
{
    const int row = index / columns;
    const int column = index % columns;
    return QRect(left + column * (tileWidth + spacing), margin + row * (tileHeight + spacing), tileWidth,
                 tileHeight);
}

ReceiptGrid::Layout ReceiptGrid::layoutFor(int width, int tileHeight, qsizetype count)
{
    Layout layout;
    // Never below one tile's minimum width, so a very narrow viewport still yields a usable column
    // that runs past its edge.
    const int available = std::max(minimumTileWidth, width - 2 * margin);
    // n tiles have just n - 1 gaps between them; adding one gap to the available width lets a
    // plain division count them. If tiles were at least 100 wide with gaps of 10, a width of 430
    // would give 440 / 110 = 4 columns.
    layout.columns = std::max(1, (available + spacing) / (minimumTileWidth + spacing));
    // Tiles grow to share the leftover width up to their maximum. What remains beyond that, or
    // from rounding, is split by the left offset below, which centres the block.
    layout.tileWidth = std::clamp((available - (layout.columns - 1) * spacing) / layout.columns,
                                  minimumTileWidth, maximumTileWidth);
    const int used = layout.columns * layout.tileWidth + (layout.columns - 1) * spacing;
    layout.left = margin + std::max(0, (available - used) / 2);
    layout.tileHeight = tileHeight;
    // Rounds up, so a part-filled row counts: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows.
    layout.rowCount = static_cast<int>((count + layout.columns - 1) / layout.columns);
    layout.contentHeight = layout.rowCount == 0
                               ? 0
                               : 2 * margin + layout.rowCount * tileHeight + (layout.rowCount - 1) * spacing;
    return layout;
}

// Works out the new selection without touching the model. Control is tested first, so Control with
// Shift toggles as Control alone does. A plain click, or a Shift click that finds no anchor,
// selects just the clicked receipt.
QSet<QUuid> ReceiptGrid::selectionAfterClick(const LibraryModel::Rows& rows, const QSet<QUuid>& selection,
                                             const QUuid& clicked, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        QSet<QUuid> toggled = selection;
        // remove() tells whether the receipt was selected; if it was not, this click adds it.
        if (!toggled.remove(clicked))
            toggled.insert(clicked);
        return toggled;
    }
    if (modifiers & Qt::ShiftModifier) {
        // The anchor is the first selected row in list order, not the one clicked last. With rows
        // 2 and 6 selected, a Shift click on row 4 gives 2 to 4, and row 6 drops out because the
        // range replaces the selection. Selected receipts that are not among the loaded rows
        // cannot serve as anchor.
        qsizetype anchor = -1;
        qsizetype target = -1;
        for (qsizetype i = 0; i < rows.size() && (anchor < 0 || target < 0); ++i) {
            const QUuid& id = rows[i]->id();
            if (anchor < 0 && selection.contains(id))
                anchor = i;
            if (target < 0 && id == clicked)
                target = i;
        }
        if (anchor >= 0 && target >= 0) {
            QSet<QUuid> range;
            for (qsizetype i = std::min(anchor, target); i <= std::max(anchor, target); ++i)
                range.insert(rows[i]->id());
            return range;
        }
    }
    return {clicked};
}

ReceiptGrid::CardText ReceiptGrid::cardText(const core::Receipt& receipt, bool numericDates)
{
    CardText text;
    text.reading = receipt.isBeingRead();
    // Reading takes precedence, so a card never shows both the reading mark and the review dot.
    text.needsReview = !text.reading && receipt.reviewState() == core::ReviewState::needsReview;
    if (const std::optional<QString> merchant = receipt.merchantName()) {
        text.title = *merchant;
    } else {
        text.title = text.reading ? tr("Reading…") : tr("No merchant");
        text.titleIsFallback = true;
    }
    // A zero total is left out while the receipt is still being read; once it has been read, zero
    // is shown like another amount.
    if (!(text.reading && receipt.total().isZero()))
        text.amount =
            core::MoneyInput::format(receipt.total(), receipt.currencyCode(), foundation::Locale::current());
    // Only a date is asked for, so the context's cards stay empty and its locale and calendar are
    // the current ones.
    ReceiptCells::Context context;
    context.numericDates = numericDates;
    text.date = ReceiptCells::listDate(receipt.effectiveDate(), context);
    return text;
}

ReceiptGrid::ReceiptGrid(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                         QWidget* parent)
    : QAbstractScrollArea(parent)
    , model_(model)
    , actions_(actions)
    , capture_(capture)
    , pictures_(keptPictures)
{
    ReceiptGridAccessible::install();
    setObjectName(QStringLiteral("receiptGrid"));
    setAccessibleName(tr("Receipts"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards do not cover the whole viewport, so Qt has to fill the background before each
    // paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Without tracking, move events arrive only while a button is held, which is all that dragging
    // needs.
    viewport()->setMouseTracking(false);

    readingMark_ = new ReadingMark(*viewport(), [this] { return readingRingsOnScreen(); });
    connect(&model, &LibraryModel::rowsChanged, this, &ReceiptGrid::followRows);
    // Cards do not store whether they are selected, so a repaint is enough here.
    connect(&model, &LibraryModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    // Texts and categories are dropped and rebuilt at the next paint. Decoded pictures stay, since
    // each is matched to its thumbnail by hash.
    connect(&model, &LibraryModel::dataVersionChanged, this, [this] {
        forgetCards();
        viewport()->update();
    });
    // The model may have rows already, for which no rowsChanged will arrive.
    relayout();
}

ReceiptGrid::~ReceiptGrid() = default;

// Repeating the current revision costs nothing. A new one throws away pictures as well as cards.
// Decodes under way are not cancelled; their results still arrive and are kept under the hash they
// were made from.
void ReceiptGrid::setEditRevision(qint64 revision)
{
    if (revision == revision_)
        return;
    revision_ = revision;
    forgetCards();
    pictures_.clear();
    viewport()->update();
}

QSize ReceiptGrid::sizeHint() const
{
    // Room for three tiles at their widest with the two gaps between them.
    return QSize(2 * margin + 3 * maximumTileWidth + 2 * spacing, 600);
}

// Must add up to what paintCard() draws: padding, picture, title row and foot row with a gap
// before each row. The minimum foot height of 18 appears there too, and the two have to change
// together.
int ReceiptGrid::tileHeight() const
{
    const QFontMetrics callout(ScreenStyle::font(ScreenStyle::TextStyle::callout, font()));
    const QFontMetrics caption(captionFont(font()));
    const int foot = std::max(caption.height(), 18);
    return 2 * tilePadding + pictureHeight + 2 * partSpacing + callout.height() + foot;
}

void ReceiptGrid::relayout()
{
    layout_ = layoutFor(viewport()->width(), tileHeight(), model_.rows().size());
    QScrollBar* bar = verticalScrollBar();
    // The range is the part that does not fit: 1000 of content in a viewport of 600 scrolls from 0
    // to 400. Content that fits gives 0, and the bar hides.
    bar->setRange(0, std::max(0, layout_.contentHeight - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(40);
    viewport()->update();
}

void ReceiptGrid::followRows()
{
    // New rows, or a changed end of the list, may need another page, so the guard in
    // askForNextPage() is lifted.
    pageAskedFor_.reset();
    // A reload may bring other receipts; a page appended keeps what is known.
    if (model_.lastRowsChange().kind == LibraryModel::RowsChange::Kind::other)
        forgetCards();
    relayout();
}

// References handed out by cardFor() are invalid after this.
void ReceiptGrid::forgetCards()
{
    cards_.clear();
}

void ReceiptGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ReceiptGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // Tinted symbols carry palette colours and font-dependent sizes, so they are made afresh. The
    // font also sets the tile height, hence the new layout.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        symbols_.clear();
        relayout();
    }
}

void ReceiptGrid::scrollContentsBy(int, int)
{
    // Nothing is moved by the offsets: visualRect() reads the scroll bar at drawing time, so the
    // whole viewport is painted again.
    viewport()->update();
}

// First and last index of the rows near the viewport, both inclusive. It works in whole rows and
// may take in one that is just out of sight, so callers that need precision test the rectangle
// themselves.
std::pair<int, int> ReceiptGrid::visibleRange() const
{
    const int count = static_cast<int>(model_.rows().size());
    // A last index below the first makes the callers' loops run zero times, and paintEvent() takes
    // it as no rows.
    if (count == 0)
        return {0, -1};
    const int top = verticalScrollBar()->value();
    const int rowPitch = layout_.tileHeight + spacing;
    const int firstRow = std::max(0, (top - margin) / rowPitch);
    const int lastRow = std::max(0, (top + viewport()->height() - margin) / rowPitch);
    const int first = std::min(count - 1, firstRow * layout_.columns);
    // Capped for a part-filled last row: with 8 cards in 3 columns, row 2 would end at index 8 and
    // is cut to 7.
    const int last = std::min(count - 1, (lastRow + 1) * layout_.columns - 1);
    return {first, last};
}

// Tests the rectangles as drawn, so it holds when scrolled and from right to left. A point in a
// gap or margin gives -1.
int ReceiptGrid::indexAt(const QPoint& point) const
{
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        if (visualRect(i).contains(point))
            return i;
    }
    return -1;
}

QRect ReceiptGrid::visualRect(int index) const
{
    const QRect tile = layout_.tileRect(index).translated(0, -verticalScrollBar()->value());
    // Right to left, the first card stands at the right.
    return QStyle::visualRect(layoutDirection(), viewport()->rect(), tile);
}

// Joins the card's parts with commas: title, amount, date, then the reading or review state. It
// goes through cardFor(), so asking for a card that has not been painted builds it and may start
// its decode.
QString ReceiptGrid::accessibleCardText(int index)
{
    if (index < 0 || index >= model_.rows().size())
        return {};
    const CardText& text = cardFor(*model_.rows()[index]).text;
    QStringList parts{text.title};
    if (!text.amount.isEmpty())
        parts << text.amount;
    parts << text.date;
    if (text.reading)
        parts << tr("Reading the receipt");
    else if (text.needsReview)
        parts << tr("Needs review");
    // An empty merchant name or date would otherwise leave a stray comma.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

// Looks in the caches without filling them: a card not built yet, or one whose picture is still
// being decoded, counts as showing none.
bool ReceiptGrid::showsPicture(const QUuid& receiptID) const
{
    const auto card = cards_.constFind(receiptID);
    if (card == cards_.cend() || !card->hasThumbnail)
        return false;
    const Picture* picture = pictures_.object(card->attachmentID);
    return picture && picture->hash == card->thumbnailHash && !picture->image.isNull();
}

// The returned reference points into the hash, and the next call may insert and move its entries.
// Use it up before calling again or forgetting the cards.
const ReceiptGrid::Card& ReceiptGrid::cardFor(const core::Receipt& receipt)
{
    const QUuid id = receipt.id();
    if (const auto found = cards_.constFind(id); found != cards_.cend())
        return *found;
    Card card;
    card.text =
        cardText(receipt, core::AppSettings::flag(core::AppSettings::numericListDatesKey, model_.defaults()));
    if (const auto category = receipt.category()) {
        card.categorySymbol = category->symbolName();
        card.categoryColor = category->colorHex();
    }
    const auto attachments = capture::AttachmentActions::orderedAttachments(receipt);
    if (!attachments.isEmpty()) {
        const auto& first = attachments.first();
        card.attachmentID = first->id();
        card.quarterTurns = AttachmentPictures::quarterTurns(first->rotationQuarterTurns());
        if (std::optional<QByteArray> bytes = first->thumbnail(); bytes && !bytes->isEmpty()) {
            card.hasThumbnail = true;
            // The hash ties a decoded picture to these exact bytes; a replaced thumbnail under the
            // same attachment no longer matches and is decoded again.
            card.thumbnailHash = qHash(*bytes);
            const Picture* known = pictures_.object(card.attachmentID);
            // decoding_ prevents a second decode of an attachment whose first is still running,
            // for instance when the cards are forgotten and rebuilt meanwhile.
            if ((!known || known->hash != card.thumbnailHash) && !decoding_.contains(card.attachmentID)) {
                decoding_.insert(card.attachmentID);
                const QUuid attachmentID = card.attachmentID;
                const size_t hash = card.thumbnailHash;
                // Measured from the widest possible tile, so pictures stay sharp when the tiles
                // grow with the window.
                const QSize fit(maximumTileWidth - 2 * (tilePadding + pictureMargin),
                                pictureHeight - 2 * pictureMargin);
                // Read here because a widget may be used on the GUI thread only; the background
                // work gets plain copies.
                const qreal ratio = devicePixelRatioF();
                BackgroundWork::runInBackground(
                    this, decodePriority,
                    [bytes = std::move(*bytes), fit, ratio] {
                        std::optional<QImage> image = AttachmentPictures::decodeThumbnail(
                            bytes, capture::Thumbnailer::maximumPixelSize);
                        // The null image is stored like a result, which lets paintCard() tell a
                        // failed decode from one still pending.
                        if (!image)
                            return QImage();
                        // Scaled here, so that drawing a card only copies pixels. Turned
                        // pictures fit the other way round.
                        const QSize box = (QSizeF(fit) * ratio).toSize();
                        const QSize turned(box.height(), box.width());
                        // Covers both orientations: a box of 300 by 150 gives a limit of 300 by
                        // 300, so a picture of 600 by 400 becomes 300 by 200. Smaller pictures are
                        // left at their own size.
                        const QSize limit(std::max(box.width(), turned.width()),
                                          std::max(box.height(), turned.height()));
                        if (image->width() > limit.width() || image->height() > limit.height())
                            return image->scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                        return *image;
                    },
                    [this, attachmentID, hash](QImage image) {
                        // Cleared whether or not the decode gave a picture, so that a later change
                        // of thumbnail can start a new one.
                        decoding_.remove(attachmentID);
                        pictures_.insert(attachmentID, new Picture{hash, std::move(image)});
                        viewport()->update();
                    });
            }
        }
    }
    return *cards_.insert(id, std::move(card));
}

// The cache key joins symbol, size and colour with its alpha, so one symbol may be held in several
// tints. The fallback is kept under the name that was asked for, which spares a repeated lookup.
QPixmap ReceiptGrid::tintedSymbol(const QString& symbol, int extent, const QColor& colour)
{
    const QString key = symbol + u'|' + QString::number(extent) + u'|' + colour.name(QColor::HexArgb);
    if (const auto found = symbols_.constFind(key); found != symbols_.cend())
        return *found;
    QPixmap pixmap = Symbols::icon(symbol).pixmap(QSize(extent, extent), devicePixelRatioF());
    if (pixmap.isNull())
        pixmap = Symbols::icon(u"tag").pixmap(QSize(extent, extent), devicePixelRatioF());
    if (!pixmap.isNull()) {
        QPainter tint(&pixmap);
        // SourceIn keeps the symbol's shape from its alpha and replaces its colours with the given
        // one; a translucent colour makes the symbol translucent.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), colour);
    }
    symbols_.insert(key, pixmap);
    return pixmap;
}

void ReceiptGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const LibraryModel::Rows& rows = model_.rows();
    const QSet<QUuid>& selection = model_.selection();
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        const QRect tile = visualRect(i);
        // Skips cards outside the area to be repainted, so a small update, such as a turning ring,
        // does not redraw the whole grid.
        if (!tile.intersects(event->rect()))
            continue;
        const auto& receipt = rows[i];
        paintCard(painter, tile, cardFor(*receipt), selection.contains(receipt->id()));
    }
    // Asked from painting, which covers scrolling, resizing and a first page too short to fill the
    // view alike.
    if (last >= 0)
        askForNextPage(last);
}

// Shared by paintCard() and readingRingsOnScreen(), so the area refreshed is the one drawn. The
// box has 10 pixels of padding around the 14 pixel ring, a gap of 6 and the text: with text 60
// wide and 12 high it measures 80 by 52.
ReceiptGrid::MarkPlace ReceiptGrid::readingMarkPlace(const QRect& tile) const
{
    const QRect inner = tile.adjusted(tilePadding, tilePadding, -tilePadding, -tilePadding);
    const QRect pictureArea(inner.left(), inner.top(), inner.width(), pictureHeight);
    const QFontMetrics metrics(captionFont(font()));
    const int ring = 14;
    const QSize box(std::max(metrics.horizontalAdvance(tr("Reading…")), ring) + 20,
                    ring + 6 + metrics.height() + 20);
    const QRect mark(pictureArea.center() - QPoint(box.width() / 2, box.height() / 2), box);
    return {mark, QRectF(mark.center().x() - ring / 2.0, mark.top() + 10, ring, ring)};
}

// Viewport rectangles of the rings in view, handed to the reading mark by the constructor's
// callback. Each is widened by 2 pixels per side, so a ring of 14 gives 18.
QList<QRect> ReceiptGrid::readingRingsOnScreen()
{
    QList<QRect> rings;
    const LibraryModel::Rows& rows = model_.rows();
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        if (cardFor(*rows[i]).text.reading)
            rings.append(readingMarkPlace(visualRect(i)).ring.toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    return rings;
}

// Paints from back to front: selection, picture area, picture or symbol, state mark, then the two
// text rows. The painter is shared by all cards of one paint, so state that would affect the next
// card has to be put back.
void ReceiptGrid::paintCard(QPainter& painter, const QRect& tile, const Card& card, bool selected)
{
    const Qt::LayoutDirection direction = layoutDirection();
    const QColor accent = ScreenStyle::accentColor(this);
    QPainterPath outline;
    // Inset by 1 so that the 2 pixel outline, which straddles the path, stays inside the tile and
    // is not left behind by a partial repaint.
    outline.addRoundedRect(QRectF(tile).adjusted(1, 1, -1, -1), tileRadius, tileRadius);
    if (selected) {
        QColor fill = accent;
        fill.setAlphaF(0.18);
        painter.fillPath(outline, fill);
        painter.setPen(QPen(accent, 2));
        painter.drawPath(outline);
    }

    const QRect inner = tile.adjusted(tilePadding, tilePadding, -tilePadding, -tilePadding);
    const QRect pictureArea(inner.left(), inner.top(), inner.width(), pictureHeight);
    QPainterPath pictureClip;
    pictureClip.addRoundedRect(QRectF(pictureArea), pictureRadius, pictureRadius);
    painter.fillPath(pictureClip, secondaryBackground(this));

    const Picture* picture = card.hasThumbnail ? pictures_.object(card.attachmentID) : nullptr;
    const bool decoded = picture && picture->hash == card.thumbnailHash;
    // Three cases follow: a decoded picture is drawn, a pending one leaves the plain background so
    // that no symbol flashes up first, and the rest get the document symbol.
    const bool pending = card.hasThumbnail && !decoded;
    if (decoded && !picture->image.isNull()) {
        // Without the restore below, the clip and the rotation would carry over to the text and
        // the cards after this one.
        painter.save();
        painter.setClipPath(pictureClip);
        const QRectF space =
            QRectF(pictureArea).adjusted(pictureMargin, pictureMargin, -pictureMargin, -pictureMargin);
        const QSizeF fitted = QSizeF(picture->image.size()).scaled(space.size(), Qt::KeepAspectRatio);
        painter.translate(space.center());
        painter.rotate(90.0 * card.quarterTurns);
        painter.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), picture->image);
        painter.restore();
    } else if (!pending) {
        // No file, no thumbnail, or one that does not decode.
        const int extent =
            QFontMetrics(ScreenStyle::font(ScreenStyle::TextStyle::largeTitle, font())).height();
        const QPixmap symbol = tintedSymbol(QStringLiteral("doc.text"), extent, faded(this, 0.3));
        const QRect target(pictureArea.center().x() - extent / 2 + 1,
                           pictureArea.center().y() - extent / 2 + 1, extent, extent);
        painter.drawPixmap(target, symbol);
    }

    if (card.text.reading) {
        const QFont caption = captionFont(font());
        const QFontMetrics metrics(caption);
        const MarkPlace place = readingMarkPlace(tile);
        const QRect& mark = place.box;
        QPainterPath material;
        material.addRoundedRect(QRectF(mark), 8, 8);
        QColor base = palette().color(QPalette::Base);
        base.setAlphaF(0.85);
        painter.fillPath(material, base);
        // The material stands out from a light picture behind it.
        painter.setPen(QPen(faded(this, 0.15), 1));
        painter.drawPath(material);
        // One phase serves the whole grid, so all rings turn in step.
        ReadingMark::paint(painter, place.ring, ScreenStyle::secondaryColor(this), readingMark_->phase(), 2);
        readingMark_->refresh();
        painter.setFont(caption);
        painter.setPen(ScreenStyle::secondaryColor(this));
        painter.drawText(QRect(mark.left(), int(place.ring.bottom()) + 6, mark.width(), metrics.height()),
                         Qt::AlignCenter, tr("Reading…"));
    } else if (card.text.needsReview) {
        // right() is the last pixel inside, hence the + 1. In an area from 0 to 199 the dot covers
        // 184 to 191 and leaves 8 pixels free.
        const QRect dot(pictureArea.right() - dotInset - dotSize + 1, pictureArea.top() + dotInset, dotSize,
                        dotSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QStyle::visualRect(direction, pictureArea, dot));
        // Otherwise drawing the outline of a selected card after this one would fill it with the
        // accent colour.
        painter.setBrush(Qt::NoBrush);
    }

    // The title row: the merchant, then the total at the trailing end.
    const QFont callout = ScreenStyle::font(ScreenStyle::TextStyle::callout, font());
    const QFontMetrics calloutMetrics(callout);
    const QRect titleRow(inner.left(), pictureArea.bottom() + 1 + partSpacing, inner.width(),
                         calloutMetrics.height());
    int amountWidth = 0;
    if (!card.text.amount.isEmpty()) {
        QFont medium = ScreenStyle::tabularDigits(callout);
        medium.setWeight(QFont::Medium);
        painter.setFont(medium);
        // Measured in the very font it is drawn in; the title's lighter font would give another
        // width.
        amountWidth = QFontMetrics(medium).horizontalAdvance(card.text.amount);
        const QRect amountRect(titleRow.right() + 1 - amountWidth, titleRow.top(), amountWidth,
                               titleRow.height());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QStyle::visualRect(direction, titleRow, amountRect),
                         Qt::AlignVCenter | Qt::AlignLeft, card.text.amount);
    }
    // The amount keeps its full width and the title is shortened to what is left, less a gap of 4:
    // in a row of 200 with an amount of 60, the title gets 136.
    const int titleWidth = std::max(0, titleRow.width() - (amountWidth > 0 ? amountWidth + 4 : 0));
    painter.setFont(callout);
    painter.setPen(card.text.titleIsFallback ? ScreenStyle::secondaryColor(this)
                                             : palette().color(QPalette::WindowText));
    const QRect titleRect(titleRow.left(), titleRow.top(), titleWidth, titleRow.height());
    painter.drawText(QStyle::visualRect(direction, titleRow, titleRect),
                     Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                     calloutMetrics.elidedText(card.text.title, Qt::ElideRight, titleWidth));

    // The foot row: the category's badge and the date.
    const QFont caption = captionFont(font());
    const QFontMetrics captionMetrics(caption);
    const int footHeight = std::max(captionMetrics.height(), 18);
    const QRect footRow(inner.left(), titleRow.bottom() + 1 + partSpacing, inner.width(), footHeight);
    int x = footRow.left();
    if (card.categorySymbol) {
        // A missing or unreadable colour falls back to the secondary text colour.
        const QColor colour = colorFromHex(card.categoryColor).value_or(ScreenStyle::secondaryColor(this));
        const int extent = std::min(16, captionMetrics.height());
        const QRect badge(x, footRow.center().y() - extent / 2 + 1, extent, extent);
        painter.drawPixmap(QStyle::visualRect(direction, footRow, badge),
                           tintedSymbol(*card.categorySymbol, extent, colour));
        // Moves the date past the badge; without a category it starts at the row's edge.
        x += extent + 4;
    }
    painter.setFont(caption);
    painter.setPen(ScreenStyle::secondaryColor(this));
    const QRect dateRect(x, footRow.top(), footRow.right() + 1 - x, footRow.height());
    painter.drawText(QStyle::visualRect(direction, footRow, dateRect),
                     Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                     captionMetrics.elidedText(card.text.date, Qt::ElideRight, dateRect.width()));
}

// Runs at each paint, so the receipt last asked for is remembered and further paints of the same
// end of the list ask nothing. followRows() clears it.
void ReceiptGrid::askForNextPage(int lastVisible)
{
    const LibraryModel::Rows& rows = model_.rows();
    if (rows.isEmpty() || lastVisible < rows.size() - 1)
        return;
    const std::shared_ptr<core::Receipt>& last = rows.last();
    if (pageAskedFor_ == last)
        return;
    pageAskedFor_ = last;
    // Not while painting: the page changes the rows.
    std::weak_ptr<core::Receipt> weak = last;
    // Queued with the grid as context, so the call is dropped if the grid is gone by then. The
    // weak pointer covers a receipt released in the meantime.
    QMetaObject::invokeMethod(
        this,
        [this, weak] {
            if (auto asked = weak.lock())
                model_.loadMoreIfNeeded(asked);
        },
        Qt::QueuedConnection);
}

void ReceiptGrid::select(const std::shared_ptr<core::Receipt>& receipt, Qt::KeyboardModifiers modifiers)
{
    if (!receipt)
        return;
    model_.setSelection(selectionAfterClick(model_.rows(), model_.selection(), receipt->id(), modifiers));
}

// Opens the first attachment in display order. The setting alone picks the opener: if the chosen
// one has not been provided, nothing happens and the other is not tried.
void ReceiptGrid::openAttachment(const std::shared_ptr<core::Receipt>& receipt)
{
    if (!receipt)
        return;
    const auto attachments = capture::AttachmentActions::orderedAttachments(*receipt);
    if (attachments.isEmpty())
        return;
    const QUuid id = attachments.first()->id();
    if (core::AppSettings::flag(core::AppSettings::opensFilesInPreviewKey, model_.defaults())) {
        if (openers_.openInPreview)
            openers_.openInPreview(id);
    } else if (openers_.openWindow) {
        openers_.openWindow(id);
    }
}

QMenu* ReceiptGrid::openContextMenu(int index, const QPoint& globalPosition)
{
    if (index < 0 || index >= model_.rows().size())
        return nullptr;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu outlives this call and deletes itself on closing. A
    // caller must not hold on to the returned pointer beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ReceiptGridMenu::build(*menu, actions_, model_.rows()[index]);
    menu->popup(globalPosition);
    return menu;
}

void ReceiptGrid::mousePressEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    // Kept for each press, but pressPoint_ is set just for a left press on a card, and without it
    // mouseMoveEvent() starts no drag.
    pressIndex_ = index;
    pressPoint_.reset();
    if (index < 0 || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    pressPoint_ = event->position().toPoint();
    select(model_.rows()[index], event->modifiers());
    event->accept();
}

void ReceiptGrid::mouseMoveEvent(QMouseEvent* event)
{
    // The index is checked again because the rows may have changed since the press.
    if (!pressPoint_ || !(event->buttons() & Qt::LeftButton) || pressIndex_ < 0 ||
        pressIndex_ >= model_.rows().size() ||
        (event->position().toPoint() - *pressPoint_).manhattanLength() < QApplication::startDragDistance()) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Cleared before exec(), which runs its own event loop until the drop, so one press starts at
    // most one drag.
    pressPoint_.reset();
    std::unique_ptr<QMimeData> data = actions_.dragItemProvider(model_.rows()[pressIndex_]);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence release(). Copying is the default action, and
    // moving is offered as well.
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void ReceiptGrid::mouseReleaseEvent(QMouseEvent* event)
{
    pressPoint_.reset();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ReceiptGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    if (index < 0 || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The first click of the pair selected the receipt already.
    openAttachment(model_.rows()[index]);
    event->accept();
}

void ReceiptGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // From the viewport (a right click) or, for the menu key, from the
    // frameless area itself: the same coordinates.
    const int index = indexAt(event->pos());
    if (index >= 0)
        openContextMenu(index, event->globalPos());
    // Accepted over empty space too, so that no parent opens a menu of its own there.
    event->accept();
}

// Paste is matched as the platform's key sequence before the single keys, and is accepted even
// with nothing on the clipboard. Keys not handled here go to the base class, which scrolls with
// the arrow and page keys.
void ReceiptGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        if (const QMimeData* data = QApplication::clipboard()->mimeData())
            ReceiptListCommands::pasteCommand(*data, capture_);
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        actions_.deleteSelection();
        event->accept();
        return;
    case Qt::Key_Space:
        actions_.quickLookSelection();
        event->accept();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

} // namespace qb::ui
