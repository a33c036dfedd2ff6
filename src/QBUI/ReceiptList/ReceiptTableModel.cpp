#include "ReceiptTableModel.h"

#include "QBUI/WindowModel/ReceiptDragMimeData.h"

#include "ColumnTitles.h"

#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace qb::ui {

namespace {

using Kind = ReceiptColumn::Kind;

QString tr(const char* text)
{
    return QCoreApplication::translate("ReceiptTableModel", text);
}

QColor secondaryColor()
{
    QColor color = QGuiApplication::palette().color(QPalette::WindowText);
    color.setAlphaF(0.64);
    return color;
}

constexpr int symbolExtent = 16;

QPixmap blankPixmap(qreal ratio)
{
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
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return QIcon(pixmap);
}

QString accessibleMark(const ReceiptCell& cell)
{
    QStringList parts;
    if (cell.mark == ReceiptCell::Mark::reading)
        parts.append(tr("Reading the receipt"));
    else if (cell.mark == ReceiptCell::Mark::needsReview)
        parts.append(tr("Needs review"));
    parts.append(cell.text);
    if (cell.paperclip)
        parts.append(tr("Has attachment"));
    return parts.join(QStringLiteral(", "));
}

} // namespace

ReceiptTableModel::ReceiptTableModel(LibraryModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , m_model(model)
    , m_defaultsChanges(std::make_unique<core::DefaultsChanges>(model.defaults()))
{
    m_returnsScope = m_model.scope().kind() == core::ReceiptFilter::Scope::Kind::returns;
    readLibraryLists();
    followSettings();
    rebuildColumns();
    m_rowCount = m_model.rows().size();
    m_rowsVersion = m_model.lastRowsChange().version;
    recomputeNames();

    connect(&m_model, &LibraryModel::rowsChanged, this, &ReceiptTableModel::followRows);
    connect(&m_model, &LibraryModel::scopeChanged, this, &ReceiptTableModel::followScope);
    connect(&m_model, &LibraryModel::dataVersionChanged, this, &ReceiptTableModel::followData);
    connect(m_defaultsChanges.get(), &core::DefaultsChanges::countChanged, this,
            &ReceiptTableModel::followSettings);
}

ReceiptTableModel::~ReceiptTableModel() = default;

int ReceiptTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rowCount);
}

int ReceiptTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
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
    if (indexes.isEmpty())
        return nullptr;
    // The view drags from the row under the pointer, which is current.
    const auto receipt = receiptAt(indexes.front().row());
    return receipt ? m_model.dragItemProvider(receipt).release() : nullptr;
}

Qt::DropActions ReceiptTableModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

int ReceiptTableModel::columnIndex(QStringView identifier) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].identifier == identifier)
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
    const auto& rows = m_model.rows();
    const qsizetype at = row + m_hiddenAtTop;
    return row >= 0 && at < rows.size() ? rows[at] : none;
}

qsizetype ReceiptTableModel::shownRows() const
{
    return std::min(m_rowCount, m_model.rows().size() - m_hiddenAtTop);
}

std::shared_ptr<core::Receipt> ReceiptTableModel::receiptAt(int row) const
{
    return row >= 0 && row < m_rowCount ? this->row(row) : nullptr;
}

int ReceiptTableModel::rowOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < shownRows(); ++i) {
        if (row(i)->id() == id)
            return static_cast<int>(i);
    }
    return -1;
}

ReceiptCell ReceiptTableModel::cellAt(const QModelIndex& index) const
{
    if (!index.isValid() || !checkIndex(index))
        return {};
    if (m_cached && m_cached->row == index.row() && m_cached->column == index.column())
        return m_cached->cell;
    // Overdue dates are judged at the moment the cell is made.
    m_context.now = foundation::Date::now();
    const auto& receipt = row(index.row());
    if (!receipt)
        return {};
    ReceiptCell cell = ReceiptCells::cell(m_columns[index.column()], *receipt, m_context);
    m_cached = CachedCell{index.row(), index.column(), cell};
    return cell;
}

QVariant ReceiptTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !checkIndex(index))
        return QVariant();
    const ReceiptColumn& column = m_columns[index.column()];
    switch (role) {
    case Qt::TextAlignmentRole:
        return static_cast<int>(column.alignment);
    case ReceiptIDRole:
        return row(index.row()) ? row(index.row())->id() : QVariant();
    case ColumnIdentifierRole:
        return column.identifier;
    case Qt::DisplayRole: {
        if (column.kind == Kind::merchant && index.row() == m_rowCount - 1)
            askForNextPage(row(m_rowCount - 1));
        return cellAt(index).text;
    }
    case Qt::ToolTipRole: {
        const ReceiptCell cell = cellAt(index);
        return cell.toolTip.isEmpty() ? QVariant() : QVariant(ScreenStyle::plainToolTip(cell.toolTip));
    }
    case Qt::ForegroundRole:
        switch (cellAt(index).tone) {
        case ReceiptCell::Tone::primary:
            return QVariant();
        case ReceiptCell::Tone::secondary:
            return QBrush(secondaryColor());
        case ReceiptCell::Tone::orange:
            return QBrush(ScreenStyle::orange());
        }
        return QVariant();
    case Qt::DecorationRole: {
        const QIcon icon = decoration(cellAt(index));
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::AccessibleTextRole:
        if (column.kind == Kind::merchant)
            return accessibleMark(cellAt(index));
        return QVariant();
    case ToneRole:
        return static_cast<int>(cellAt(index).tone);
    case StatusMarkRole:
        return static_cast<int>(cellAt(index).mark);
    case PaperclipRole:
        return cellAt(index).paperclip;
    case BadgeRole:
        return cellAt(index).badge;
    case BadgeIsMediumRole:
        return cellAt(index).badgeIsMedium;
    case ElideModeRole:
        return static_cast<int>(cellAt(index).elide == ReceiptCell::Elide::middle ? Qt::ElideMiddle
                                                                                  : Qt::ElideRight);
    default:
        return QVariant();
    }
}

QVariant ReceiptTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ReceiptColumn& column = m_columns[section];
    switch (role) {
    case Qt::DisplayRole:
        return column.title(m_sharedNames);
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
    if (ids.isEmpty() || m_rowCount == 0 || m_columns.isEmpty())
        return;
    invalidateCache();
    for (qsizetype i = 0; i < shownRows(); ++i) {
        if (ids.contains(row(i)->id())) {
            const int row = static_cast<int>(i);
            Q_EMIT dataChanged(index(row, 0), index(row, static_cast<int>(m_columns.size()) - 1));
        }
    }
}

QIcon ReceiptTableModel::decoration(const ReceiptCell& cell) const
{
    QString key;
    if (cell.mark == ReceiptCell::Mark::reading)
        key = QStringLiteral("reading");
    else if (cell.mark == ReceiptCell::Mark::needsReview)
        key = QStringLiteral("needsReview");
    else if (!cell.symbolName.isEmpty())
        key = cell.symbolName + u'|' + cell.symbolColorHex;
    else
        return QIcon();
    if (const auto found = m_icons.constFind(key); found != m_icons.cend())
        return found.value();
    QIcon icon;
    if (cell.mark == ReceiptCell::Mark::reading)
        icon = readingRing();
    else if (cell.mark == ReceiptCell::Mark::needsReview)
        icon = reviewDot();
    else
        icon = tintedSymbol(cell.symbolName, QStringLiteral("tag"),
                            colorFromHex(cell.symbolColorHex).value_or(secondaryColor()));
    m_icons.insert(key, icon);
    return icon;
}

void ReceiptTableModel::askForNextPage(const std::shared_ptr<core::Receipt>& receipt) const
{
    if (m_pageAskedFor == receipt)
        return;
    m_pageAskedFor = receipt;
    // Not while the view is asking for data: the page changes the rows.
    std::weak_ptr<core::Receipt> weak = receipt;
    QMetaObject::invokeMethod(
        const_cast<ReceiptTableModel*>(this),
        [this, weak] {
            if (auto asked = weak.lock())
                m_model.loadMoreIfNeeded(asked);
        },
        Qt::QueuedConnection);
}

void ReceiptTableModel::followRows()
{
    using Change = LibraryModel::RowsChange;
    const qsizetype now = m_model.rows().size();
    const Change& change = m_model.lastRowsChange();
    m_pageAskedFor.reset();
    invalidateCache();
    const qsizetype before = m_rowCount;
    const bool next = change.version == m_rowsVersion + 1 && now == before + change.count && change.count > 0;
    if (next && change.kind != Change::Kind::other) {
        const bool appended = change.kind == Change::Kind::appended;
        const int first = appended ? static_cast<int>(before) : 0;
        // Until the insertion is announced, the rows put in at the top are
        // not the table's yet: its rows are read past them.
        m_hiddenAtTop = appended ? 0 : change.count;
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(change.count) - 1);
        m_hiddenAtTop = 0;
        m_rowCount = now;
        m_rowsVersion = change.version;
        endInsertRows();
        if (absorbNames(appended ? before : 0))
            announceTitles();
        return;
    }
    resetAll();
}

void ReceiptTableModel::followScope()
{
    const bool returns = m_model.scope().kind() == core::ReceiptFilter::Scope::Kind::returns;
    if (returns == m_returnsScope)
        return;
    m_returnsScope = returns;
    resetAll();
}

void ReceiptTableModel::followData()
{
    if (readLibraryLists()) {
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
    if (m_rowCount > 0 && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ReceiptTableModel::followSettings()
{
    const auto& defaults = m_model.defaults();
    const bool numeric = core::AppSettings::flag(core::AppSettings::numericListDatesKey, defaults);
    const bool paperclip = core::AppSettings::flag(core::AppSettings::showsAttachmentIconKey, defaults);
    const QString names = core::LibraryDefault(core::LibraryDefaults::fieldLayoutNamesKey.toString(),
                                               m_model.defaultsSuffix(), m_model.defaults())
                              .value();
    const bool cellsChanged = numeric != m_context.numericDates || paperclip != m_context.showsAttachmentIcon;
    const bool namesChanged = names != m_namesWithoutType;
    m_context.numericDates = numeric;
    m_context.showsAttachmentIcon = paperclip;
    m_namesWithoutType = names;
    if (m_columns.isEmpty())
        return; // still being built
    if (namesChanged && recomputeNames())
        announceTitles();
    if (cellsChanged && m_rowCount > 0) {
        invalidateCache();
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

bool ReceiptTableModel::readLibraryLists()
{
    auto& context = m_model.mainContext();
    if (auto cards = core::PaymentCards::allCards(context); cards.ok())
        m_context.cards = *cards;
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
    const bool changed = fields != m_customFields;
    m_customFields = std::move(fields);
    return changed;
}

void ReceiptTableModel::rebuildColumns()
{
    m_columns = ReceiptColumn::catalogue(m_customFields, m_returnsScope);
}

void ReceiptTableModel::resetAll()
{
    beginResetModel();
    invalidateCache();
    m_pageAskedFor.reset();
    const qsizetype columnsBefore = m_columns.size();
    const QList<QString> identifiersBefore = [&] {
        QList<QString> ids;
        for (const auto& column : m_columns)
            ids.append(column.identifier);
        return ids;
    }();
    rebuildColumns();
    m_rowCount = m_model.rows().size();
    m_rowsVersion = m_model.lastRowsChange().version;
    recomputeNames();
    endResetModel();
    bool columnsDiffer = columnsBefore != m_columns.size();
    for (qsizetype i = 0; !columnsDiffer && i < m_columns.size(); ++i)
        columnsDiffer = identifiersBefore[i] != m_columns[i].identifier;
    if (columnsDiffer)
        Q_EMIT columnsChanged();
}

bool ReceiptTableModel::recomputeNames()
{
    const auto before = m_sharedNames;
    m_seenTypes.clear();
    m_nameMaps.clear();
    m_sharedNames.clear();
    absorbNames(0);
    return m_sharedNames != before;
}

bool ReceiptTableModel::absorbNames(qsizetype from)
{
    const qsizetype mapsBefore = m_nameMaps.size();
    for (qsizetype i = from; i < shownRows(); ++i) {
        const auto type = row(i)->documentType();
        const QUuid key = type ? type->id() : QUuid();
        if (m_seenTypes.contains(key))
            continue;
        m_seenTypes.insert(key);
        m_nameMaps.append(ColumnTitles::namesOf(type.get(), m_namesWithoutType));
    }
    if (m_nameMaps.size() == mapsBefore && from != 0)
        return false;
    auto names = ColumnTitles::shared(m_nameMaps);
    if (names == m_sharedNames)
        return false;
    m_sharedNames = std::move(names);
    return true;
}

void ReceiptTableModel::announceTitles()
{
    if (!m_columns.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_columns.size()) - 1);
}

} // namespace qb::ui
