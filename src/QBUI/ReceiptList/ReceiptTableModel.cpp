/*
 * Presents the window model's receipts as table rows whose cells are made on demand by madeCell(),
 * kept per receipt and dropped when something they show changes. The row count is the table's own
 * copy: a change of the window's rows takes effect in followRows(), which announces an insertion
 * at either end or falls back on resetAll(). Saved data, settings and unsaved edits arrive through
 * followData(), followSettings() and objectChanged(), which drop as many cells as the change may
 * touch. Column titles depend on the document types of the shown rows, which absorbNames()
 * gathers.
 */
#include "ReceiptTableModel.h"

#include "QBUI/WindowModel/ReceiptDragMimeData.h"

#include "QBUI/Shared/ColumnTitles.h"

#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/ObjectStore/ChangeHub.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace qb::ui {

namespace {

using Kind = ReceiptColumn::Kind;

// Read from the palette at each call, so a cell's text colour follows a change of the palette the
// next time it is asked for.
QColor secondaryColor()
{
    QColor color = QGuiApplication::palette().color(QPalette::WindowText);
    color.setAlphaF(0.64);
    return color;
}

constexpr int symbolExtent = 16;

QPixmap blankPixmap(qreal ratio)
{
    // The size is in device pixels and the ratio makes painters work in points: at ratio 2 the
    // pixmap has 32 by 32 pixels but is drawn on as 16 by 16. The fill is needed because a new
    // pixmap's contents are undefined.
    QPixmap pixmap(QSize(symbolExtent, symbolExtent) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The needs-review dot: a 6-point disc in the tint colour.
QIcon reviewDot()
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap = blankPixmap(ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QGuiApplication::palette().color(QPalette::Highlight));
    // Five points of margin on either side of the six-point disc add up to symbolExtent, which
    // centres it.
    painter.drawEllipse(QRectF(5, 5, 6, 6));
    return QIcon(pixmap);
}

// The still picture of the small busy indicator; a delegate that animates
// it reads StatusMarkRole.
QIcon readingRing()
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap = blankPixmap(ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(secondaryColor(), 1.6, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc starts
    // at twelve o'clock and runs 270 degrees clockwise, which leaves the upper left quarter open.
    painter.drawArc(QRectF(3, 3, 10, 10), 90 * 16, -270 * 16);
    return QIcon(pixmap);
}

// A theme symbol recoloured; a symbol the map does not know draws as `fallback`.
QIcon tintedSymbol(const QString& symbol, const QString& fallback, const QColor& color)
{
    const QString drawn = Symbols::themeName(symbol).isEmpty() ? fallback : symbol;
    QPixmap pixmap = Symbols::icon(drawn).pixmap(QSize(symbolExtent, symbolExtent), qApp->devicePixelRatio());
    if (pixmap.isNull())
        return QIcon();
    QPainter painter(&pixmap);
    // SourceIn keeps the symbol's alpha and replaces its colour, so smooth edges stay smooth. The
    // rectangle filled next is in device pixels; above ratio 1 it reaches past the pixmap and is
    // clipped.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return QIcon(pixmap);
}

// Cells that read the time of day are made each time; the others only when
// something changes.
bool keepsCells(const ReceiptColumn& column)
{
    return !ReceiptCells::readsTimeOfDay(column);
}

// Rows kept beyond this many are let go together (a long scroll).
constexpr qsizetype keptRowsLimit = 2000;

QString accessibleMark(const ReceiptCell& cell)
{
    QStringList parts;
    if (cell.mark == ReceiptCell::Mark::reading)
        parts.append(ReceiptTableModel::tr("Reading the receipt"));
    else if (cell.mark == ReceiptCell::Mark::needsReview)
        parts.append(ReceiptTableModel::tr("Needs review"));
    // The mark is spoken first and the paperclip last, as in "Needs review, Corner Shop, Has
    // attachment". The marks are drawn without text, so a screen reader learns of them only here.
    parts.append(cell.text);
    if (cell.paperclip)
        parts.append(ReceiptTableModel::tr("Has attachment"));
    return parts.join(QStringLiteral(", "));
}

} // namespace

ReceiptTableModel::ReceiptTableModel(LibraryModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , model_(model)
    , defaultsChanges_(std::make_unique<core::DefaultsChanges>(model.defaults()))
{
    // The order of these steps matters. The columns need the scope flag and the custom fields,
    // followSettings() relies on columns_ still being empty to stay silent, and recomputeNames()
    // needs the row count and the stored names.
    returnsScope_ = model_.scope().kind() == core::ReceiptFilter::Scope::Kind::returns;
    readLibraryLists();
    followSettings();
    rebuildColumns();
    rowCount_ = model_.rows().size();
    // Remembered so that followRows() can tell whether the next change directly follows the state
    // shown here.
    rowsVersion_ = model_.lastRowsChange().version;
    recomputeNames();

    connect(&model_, &LibraryModel::rowsChanged, this, &ReceiptTableModel::followRows);
    connect(&model_, &LibraryModel::scopeChanged, this, &ReceiptTableModel::followScope);
    connect(&model_, &LibraryModel::dataVersionChanged, this, &ReceiptTableModel::followData);
    connect(defaultsChanges_.get(), &core::DefaultsChanges::countChanged, this,
            &ReceiptTableModel::followSettings);
    // An edit is saved after a delay; its row shows it before.
    container_ = model_.container();
    // This is not a QObject connection, so it does not end with the table. The lambda holds
    // `this`, and the destructor has to disconnect it with the token.
    changesToken_ = model_.mainContext().changes().didChange.connect(
        [this](const objectstore::ChangeHub::Change& change) { objectChanged(change.object); });
}

ReceiptTableModel::~ReceiptTableModel()
{
    // The window's model may be gone by now (a window's widgets go after
    // it); the library's objects may outlive both.
    if (const auto container = container_.lock())
        container->mainContext().changes().didChange.disconnect(changesToken_);
}

int ReceiptTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rowCount_);
}

int ReceiptTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

Qt::ItemFlags ReceiptTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !checkIndex(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
}

QStringList ReceiptTableModel::mimeTypes() const
{
    return {ReceiptDragMimeData::utf8TextType, ReceiptDragMimeData::textType,
            ReceiptDragMimeData::uriListType};
}

QMimeData* ReceiptTableModel::mimeData(const QModelIndexList& indexes) const
{
    // Qt passes an index for each dragged cell; the first one alone decides the receipt. A null
    // result means that there is nothing to drag, and release() hands the data over to the caller,
    // as Qt expects.
    if (indexes.isEmpty() || !dragActions_)
        return nullptr;
    // The view drags from the row under the pointer, which is current.
    const auto receipt = receiptAt(indexes.front().row());
    return receipt ? dragActions_->dragItemProvider(receipt).release() : nullptr;
}

Qt::DropActions ReceiptTableModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

int ReceiptTableModel::columnIndex(QStringView identifier) const
{
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].identifier == identifier)
            return static_cast<int>(i);
    }
    return -1;
}

const std::shared_ptr<core::Receipt>& ReceiptTableModel::row(qsizetype row) const
{
    // Between a change of the window model's rows and followRows() the rows
    // can be fewer than shown; nothing asks for them then, but nothing reads
    // past them either.
    static const std::shared_ptr<core::Receipt> none;
    const auto& rows = model_.rows();
    // While an insertion at the top is being announced, the table's row numbers are still the old
    // ones. With 3 new receipts above 10 old ones, hiddenAtTop_ is 3 and row 0 reads entry 3, the
    // receipt that was first before.
    const qsizetype at = row + hiddenAtTop_;
    return row >= 0 && at < rows.size() ? rows[at] : none;
}

qsizetype ReceiptTableModel::shownRows() const
{
    // The smaller of what was announced and what can be read: with 50 rows announced and 40 left
    // in the window model, it is 40. Loops bounded by this can use row() without a null check.
    return std::min(rowCount_, model_.rows().size() - hiddenAtTop_);
}

std::shared_ptr<core::Receipt> ReceiptTableModel::receiptAt(int row) const
{
    // Stricter than row(), which checks against the window model's list: a receipt loaded but not
    // yet announced to the views is not returned here.
    return row >= 0 && row < rowCount_ ? this->row(row) : nullptr;
}

int ReceiptTableModel::rowOf(const QUuid& id) const
{
    // The map is filled when first asked and then extended: with 100 rows mapped and 50 appended,
    // only rows 100 to 149 are added. More rows mapped than shown means that some went away, and
    // it starts over. Rows that move without a change of count go unnoticed here, so code that
    // moves rows must clear the map itself.
    const qsizetype shown = shownRows();
    if (rowsMapped_ > shown) {
        rowOfID_.clear();
        rowsMapped_ = 0;
    }
    if (rowsMapped_ < shown) {
        rowOfID_.reserve(shown);
        for (qsizetype i = rowsMapped_; i < shown; ++i)
            rowOfID_.insert(row(i)->id(), static_cast<int>(i));
        rowsMapped_ = shown;
    }
    return rowOfID_.value(id, -1);
}

bool ReceiptTableModel::canFetchMore(const QModelIndex& parent) const
{
    // An empty table has no last row to load after, so it asks for nothing.
    return !parent.isValid() && rowCount_ > 0 && model_.canLoadMore();
}

void ReceiptTableModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || rowCount_ == 0)
        return;
    // Nothing is inserted here. The window model gets the last row as its cue, and rows it adds
    // are announced by followRows() once it reports them.
    if (const auto& last = row(rowCount_ - 1))
        model_.loadMoreIfNeeded(last);
}

ReceiptCell ReceiptTableModel::cellAt(const QModelIndex& index) const
{
    // The caller gets a copy, which outlives the kept cells, unlike the reference that madeCell()
    // returns.
    if (!index.isValid() || !checkIndex(index))
        return {};
    return madeCell(index);
}

// The caller must have checked the index, as the column is used unchecked. The reference points
// into cached_ or rowCells_ and is good only until one of them is changed, so read it at once and
// do not hold it across another call.
const ReceiptCell& ReceiptTableModel::madeCell(const QModelIndex& index) const
{
    static const ReceiptCell none;
    const auto& receipt = row(index.row());
    if (!receipt)
        return none;
    const int column = index.column();
    const ReceiptColumn& shown = columns_[column];
    if (!keepsCells(shown)) {
        // A view asks for several roles of one cell in a row, so keeping a single time-dependent
        // cell saves making it again for each role. It is known by position, not by receipt, and
        // must be dropped when rows move.
        if (cached_ && cached_->row == index.row() && cached_->column == column)
            return cached_->cell;
        // Overdue dates are judged at the moment the cell is made.
        context_.now = foundation::Date::now();
        ++cellsMade_;
        cached_ = CachedCell{index.row(), column, ReceiptCells::cell(shown, *receipt, context_)};
        return cached_->cell;
    }
    // Kept cells are found by the receipt's address rather than its row, so they survive a
    // reordering.
    auto kept = rowCells_.find(receipt.get());
    // The same object, not a later one made where a deleted one was.
    const auto same = [&](const RowCells& cells) {
        // Neither owner coming before the other means that both pointers share one control block.
        // This also works when the kept weak pointer has expired, where comparing addresses alone
        // could match a new receipt at a reused address.
        return !cells.receipt.owner_before(receipt) && !receipt.owner_before(cells.receipt);
    };
    if (kept != rowCells_.end() && !same(*kept)) {
        rowCells_.erase(kept);
        kept = rowCells_.end();
    }
    if (kept == rowCells_.end()) {
        // At 2000 kept rows the whole store is emptied instead of looking for the oldest. Rows
        // still on screen are made again when next asked for.
        if (rowCells_.size() >= keptRowsLimit)
            rowCells_.clear();
        kept = rowCells_.insert(receipt.get(), RowCells{receipt, {}});
        // One empty slot per column, filled when that column is asked for. The slots go by column
        // position, so the store must be cleared when the set or order of columns changes.
        kept->cells.resize(columns_.size());
    }
    std::optional<ReceiptCell>& cell = kept->cells[column];
    if (!cell) {
        context_.now = foundation::Date::now();
        ++cellsMade_;
        cell = ReceiptCells::cell(shown, *receipt, context_);
    }
    return *cell;
}

void ReceiptTableModel::invalidateCache() const
{
    // The icons stay, as they are kept by what they look like and not by receipt.
    cached_.reset();
    rowCells_.clear();
}

void ReceiptTableModel::objectChanged(const objectstore::PersistentModel* object)
{
    static const auto& receiptEntity = core::Receipt::schemaMetadata();
    // Told of every field written in the context, during a paint too: kept
    // as cheap as a look-up.
    cached_.reset();
    if (rowCells_.isEmpty())
        return;
    // The entity is told apart by the address of its description, and a receipt costs just the
    // cells of its own row. No signal is sent from here: the cells are made afresh when a view
    // next asks.
    if (&object->entityDescription() == &receiptEntity)
        rowCells_.remove(object);
    else
        rowCells_.clear(); // a category, card, tag or file any row may show
}

void ReceiptTableModel::forgetRows(const QSet<objectstore::PersistentIdentifier>& receipts)
{
    cached_.reset();
    for (auto kept = rowCells_.begin(); kept != rowCells_.end();) {
        // Entries whose receipt no longer exists are dropped along the way, as they can no longer
        // be matched to an identifier.
        const auto receipt = kept->receipt.lock();
        if (!receipt || receipts.contains(receipt->persistentModelID()))
            kept = rowCells_.erase(kept);
        else
            ++kept;
    }
}

QVariant ReceiptTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !checkIndex(index))
        return QVariant();
    // The alignment and the two identifier roles are answered without making a cell; the roles
    // that show a receipt's values go through madeCell(), so they agree with one another.
    const ReceiptColumn& column = columns_[index.column()];
    switch (role) {
    case Qt::TextAlignmentRole:
        return static_cast<int>(column.alignment);
    case ReceiptIDRole:
        return row(index.row()) ? row(index.row())->id() : QVariant();
    case ColumnIdentifierRole:
        return column.identifier;
    case Qt::DisplayRole:
        return madeCell(index).text;
    case Qt::ToolTipRole: {
        const ReceiptCell& cell = madeCell(index);
        // An invalid value rather than an empty text tells the view that there is no tool tip.
        return cell.toolTip.isEmpty() ? QVariant() : QVariant(ScreenStyle::plainToolTip(cell.toolTip));
    }
    case Qt::ForegroundRole:
        // The primary tone answers no colour, which leaves the choice to the view, for example for
        // selected rows.
        switch (madeCell(index).tone) {
        case ReceiptCell::Tone::primary:
            return QVariant();
        case ReceiptCell::Tone::secondary:
            return QBrush(secondaryColor());
        case ReceiptCell::Tone::orange:
            return QBrush(ScreenStyle::orange());
        }
        return QVariant();
    case Qt::DecorationRole: {
        const QIcon icon = decoration(madeCell(index));
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::AccessibleTextRole:
        // Only the merchant column speaks the marks. For the other columns Qt's accessibility
        // falls back on the display text.
        if (column.kind == Kind::merchant)
            return accessibleMark(madeCell(index));
        return QVariant();
    case ToneRole:
        return static_cast<int>(madeCell(index).tone);
    case StatusMarkRole:
        return static_cast<int>(madeCell(index).mark);
    case PaperclipRole:
        return madeCell(index).paperclip;
    case BadgeRole:
        return madeCell(index).badge;
    case BadgeIsMediumRole:
        return madeCell(index).badgeIsMedium;
    case ElideModeRole:
        return static_cast<int>(madeCell(index).elide == ReceiptCell::Elide::middle ? Qt::ElideMiddle
                                                                                    : Qt::ElideRight);
    default:
        return QVariant();
    }
}

QVariant ReceiptTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range get Qt's default answer.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ReceiptColumn& column = columns_[section];
    switch (role) {
    case Qt::DisplayRole:
        // The title depends on the shared names, so a change of sharedNames_ has to be followed by
        // announceTitles() or the header keeps its old text.
        return column.title(sharedNames_);
    case Qt::TextAlignmentRole:
        return static_cast<int>(column.alignment);
    case ColumnIdentifierRole:
        return column.identifier;
    default:
        return QVariant();
    }
}

void ReceiptTableModel::receiptsChanged(const QSet<QUuid>& ids)
{
    if (ids.isEmpty() || rowCount_ == 0 || columns_.isEmpty())
        return;
    cached_.reset();
    const int lastColumn = static_cast<int>(columns_.size()) - 1;
    QList<int> changed;
    for (const QUuid& id : ids) {
        // Identifiers of receipts that are not in the table give -1 and are skipped.
        if (const int row = rowOf(id); row >= 0) {
            changed.append(row);
            rowCells_.remove(this->row(row).get());
        }
    }
    // A set has no order; sorting makes the signals run from top to bottom. They are sent after
    // the cells of all changed rows are dropped, because a view may read data while it handles a
    // signal.
    std::sort(changed.begin(), changed.end());
    for (const int row : std::as_const(changed))
        Q_EMIT dataChanged(index(row, 0), index(row, lastColumn));
}

QIcon ReceiptTableModel::decoration(const ReceiptCell& cell) const
{
    // The key names what is drawn, so cells with the same symbol and colour share one icon. A
    // status mark takes precedence over a symbol, and a cell with neither has no icon.
    QString key;
    if (cell.mark == ReceiptCell::Mark::reading)
        key = QStringLiteral("reading");
    else if (cell.mark == ReceiptCell::Mark::needsReview)
        key = QStringLiteral("needsReview");
    else if (!cell.symbolName.isEmpty())
        key = cell.symbolName + u'|' + cell.symbolColorHex;
    else
        return QIcon();
    if (const auto found = icons_.constFind(key); found != icons_.cend())
        return found.value();
    QIcon icon;
    if (cell.mark == ReceiptCell::Mark::reading)
        icon = readingRing();
    else if (cell.mark == ReceiptCell::Mark::needsReview)
        icon = reviewDot();
    else
        icon = tintedSymbol(cell.symbolName, QStringLiteral("tag"),
                            colorFromHex(cell.symbolColorHex).value_or(secondaryColor()));
    // A null icon is stored too, so a symbol that cannot be drawn is not tried again for each
    // cell.
    icons_.insert(key, icon);
    return icon;
}

void ReceiptTableModel::followRows()
{
    using Change = LibraryModel::RowsChange;
    const qsizetype now = model_.rows().size();
    const Change& change = model_.lastRowsChange();
    // Rows that move keep the cells made for their receipts.
    cached_.reset();
    const qsizetype before = rowCount_;
    // An insertion is announced only when exactly one change was missed and the counts add up:
    // going from version 7 with 100 rows to version 8 with 150 and a count of 50 qualifies. A
    // skipped version or a different count leads to the full reset below.
    const bool next = change.version == rowsVersion_ + 1 && now == before + change.count && change.count > 0;
    if (next && change.kind != Change::Kind::other) {
        const bool appended = change.kind == Change::Kind::appended;
        const int first = appended ? static_cast<int>(before) : 0;
        // Until the insertion is announced, the rows put in at the top are
        // not the table's yet: its rows are read past them.
        hiddenAtTop_ = appended ? 0 : change.count;
        // Views may read the table during this call and must find it as it was, so rowCount_ is
        // raised only afterwards and before endInsertRows().
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(change.count) - 1);
        hiddenAtTop_ = 0;
        // Rows put in at the top move every row after them.
        if (!appended) {
            rowOfID_.clear();
            rowsMapped_ = 0;
        }
        rowCount_ = now;
        rowsVersion_ = change.version;
        endInsertRows();
        // Appended rows are the only ones that can bring a new document type, so the search starts
        // at the old count. After an insertion at the top it starts at row 0, and types already
        // seen are skipped.
        if (absorbNames(appended ? before : 0))
            announceTitles();
        return;
    }
    resetAll();
}

void ReceiptTableModel::followScope()
{
    const bool returns = model_.scope().kind() == core::ReceiptFilter::Scope::Kind::returns;
    // The catalogue of columns differs only between the returns scope and the rest. For other
    // changes of scope the new rows come through followRows().
    if (returns == returnsScope_)
        return;
    returnsScope_ = returns;
    resetAll();
}

void ReceiptTableModel::followData()
{
    const LibraryModel::DataChange& change = model_.lastDataChange();
    if (change.receiptsOnly) {
        // The library's lists and the columns are as they were: only the
        // rows of the receipts saved show anything new, and the titles,
        // which follow the rows' document types.
        forgetRows(change.receipts);
        // A header told of new titles lays itself and the table out again.
        if (recomputeNames())
            announceTitles();
        announceRows(change.receipts);
        return;
    }
    // The lists are read only if the first test passes. The reading refreshes the cards as well,
    // but answers true only for a change of the custom fields, which is what calls for new columns
    // and a reset.
    if (libraryListsMayHaveChanged(change.receiptsAndFilesOnly) && readLibraryLists()) {
        // Names, cards and values may have changed with the lists, also in
        // the same columns.
        invalidateCache();
        resetAll();
        return;
    }
    // Names, kinds, cards and every receipt's values may have changed; the
    // columns are the same, their titles made again.
    invalidateCache();
    rebuildColumns();
    recomputeNames();
    // Custom fields may have been renamed, even with the same shared names.
    announceTitles();
    if (rowCount_ > 0 && !columns_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ReceiptTableModel::followSettings()
{
    const auto& defaults = model_.defaults();
    const bool numeric = core::AppSettings::flag(core::AppSettings::numericListDatesKey, defaults);
    const bool paperclip = core::AppSettings::flag(core::AppSettings::showsAttachmentIconKey, defaults);
    const QString names = core::LibraryDefault(core::LibraryDefaults::fieldLayoutNamesKey.toString(),
                                               model_.defaultsSuffix(), model_.defaults())
                              .value();
    // Compared before the new values are stored, and stored before the signals below, so that
    // cells made in answer to a signal already use the new settings.
    const bool cellsChanged = numeric != context_.numericDates || paperclip != context_.showsAttachmentIcon;
    const bool namesChanged = names != namesWithoutType_;
    context_.numericDates = numeric;
    context_.showsAttachmentIcon = paperclip;
    namesWithoutType_ = names;
    if (columns_.isEmpty())
        return; // still being built
    if (namesChanged && recomputeNames())
        announceTitles();
    // Without rows there are no made cells to replace, and index() would have no valid last row to
    // name.
    if (cellsChanged && rowCount_ > 0) {
        invalidateCache();
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

bool ReceiptTableModel::libraryListsMayHaveChanged(bool receiptsAndFilesOnly) const
{
    // Cards and custom fields are not made of receipts and their files; the
    // window's unsaved ones are read as they stand.
    return !receiptsAndFilesOnly || listsReadUnsaved_ || holdsUnsavedLists();
}

bool ReceiptTableModel::holdsUnsavedLists() const
{
    const auto& context = model_.mainContext();
    return context.hasChanges(core::CustomField::schemaMetadata()) ||
           context.hasChanges(core::PaymentCard::schemaMetadata());
}

bool ReceiptTableModel::readLibraryLists()
{
    auto& context = model_.mainContext();
    ++libraryListReads_;
    // Noted at each reading, so libraryListsMayHaveChanged() knows whether the lists held now came
    // from unsaved objects.
    listsReadUnsaved_ = holdsUnsavedLists();
    // A failed read leaves the cards as they were, and does not stop the custom fields from being
    // read.
    if (auto cards = core::PaymentCards::allCards(context); cards.ok())
        context_.cards = *cards;
    QList<std::shared_ptr<core::CustomField>> fields;
    if (auto all = core::CustomFields::allFields(context); all.ok()) {
        for (const auto& field : *all) {
            if (!field->isArchived())
                fields.append(field);
        }
    } else {
        // A failed read keeps the columns the table has.
        return false;
    }
    // This compares pointers, in order. A field added, archived or moved counts as a change; a
    // renamed one does not, as it is still the same object, and followData() announces the titles
    // for that case.
    const bool changed = fields != customFields_;
    customFields_ = std::move(fields);
    return changed;
}

void ReceiptTableModel::rebuildColumns()
{
    columns_ = ReceiptColumn::catalogue(customFields_, returnsScope_);
}

void ReceiptTableModel::resetAll()
{
    beginResetModel();
    cached_.reset();
    rowOfID_.clear();
    rowsMapped_ = 0;
    const qsizetype columnsBefore = columns_.size();
    // Copied out before rebuildColumns() replaces the columns, as they are needed for the
    // comparison below.
    const QList<QString> identifiersBefore = [&] {
        QList<QString> ids;
        for (const auto& column : columns_)
            ids.append(column.identifier);
        return ids;
    }();
    rebuildColumns();
    // Comparing the counts first keeps the loop within both lists. With equal counts, one
    // differing identifier is enough, so two columns that changed places count as different.
    bool columnsDiffer = columnsBefore != columns_.size();
    for (qsizetype i = 0; !columnsDiffer && i < columns_.size(); ++i)
        columnsDiffer = identifiersBefore[i] != columns_[i].identifier;
    // A reload of the same receipts in the same columns (rows that moved,
    // came or went) keeps what their rows were made of.
    if (columnsDiffer)
        rowCells_.clear();
    rowCount_ = model_.rows().size();
    rowsVersion_ = model_.lastRowsChange().version;
    // This reads the new rows, so it comes after the row count is set. The signals wait until
    // endResetModel(), when views may ask for data again.
    const bool namesChanged = recomputeNames();
    endResetModel();
    if (namesChanged)
        announceTitles();
    if (columnsDiffer)
        Q_EMIT columnsChanged();
}

bool ReceiptTableModel::recomputeNames()
{
    // Starting from nothing is what lets the names of a type go once its last receipt has left the
    // table. The answer of absorbNames() is ignored because it compares with the map just emptied;
    // the copy taken here is the one that counts.
    const auto before = sharedNames_;
    seenTypes_.clear();
    nameMaps_.clear();
    sharedNames_.clear();
    absorbNames(0);
    return sharedNames_ != before;
}

bool ReceiptTableModel::absorbNames(qsizetype from)
{
    const qsizetype mapsBefore = nameMaps_.size();
    for (qsizetype i = from; i < shownRows(); ++i) {
        const auto type = row(i)->documentType();
        // Receipts without a document type share the null identifier, so together they add one map
        // of names.
        const QUuid key = type ? type->id() : QUuid();
        if (seenTypes_.contains(key))
            continue;
        seenTypes_.insert(key);
        nameMaps_.append(ColumnTitles::namesOf(type.get(), namesWithoutType_));
    }
    // Without a new type, appended rows cannot change the titles. A start at 0 goes on regardless,
    // because recomputeNames() has emptied the names and even an empty table needs them worked out
    // again.
    if (nameMaps_.size() == mapsBefore && from != 0)
        return false;
    auto names = ColumnTitles::shared(nameMaps_);
    if (names == sharedNames_)
        return false;
    sharedNames_ = std::move(names);
    return true;
}

void ReceiptTableModel::announceRows(const QSet<objectstore::PersistentIdentifier>& receipts)
{
    if (receipts.isEmpty() || columns_.isEmpty())
        return;
    const int lastColumn = static_cast<int>(columns_.size()) - 1;
    const int shown = static_cast<int>(shownRows());
    // One signal for each run of neighbouring rows.
    for (int first = 0; first < shown; ++first) {
        if (!receipts.contains(row(first)->persistentModelID()))
            continue;
        int last = first;
        while (last + 1 < shown && receipts.contains(row(last + 1)->persistentModelID()))
            ++last;
        // If rows 3, 4, 5 and 9 changed, this sends two signals, 3 to 5 and 9 to 9. Moving `first`
        // to the end of the run lets the loop go on behind it.
        Q_EMIT dataChanged(index(first, 0), index(last, lastColumn));
        first = last;
    }
}

void ReceiptTableModel::announceTitles()
{
    // The range includes its last section, so with no columns it would end at -1.
    if (!columns_.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
}

} // namespace qb::ui
