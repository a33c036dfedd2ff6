/*
 * Keeps the receipt table's current layout in memory and moves it to and from the settings. A
 * change arrives through setColumns(), which saves at once, or resizeColumns(), which waits in
 * pending_ until the timer fires. loadColumns() and performColumnRequest() call storePending()
 * before they touch anything, because pending_ holds just the destination while the layout itself
 * is in columns_. Scope changes and column requests reach the class as model signals and are acted
 * on while the table is shown.
 */
#include "ReceiptColumnLayout.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Settings/ColumnLayouts.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <utility>

namespace qb::ui {

namespace {

const QString sharedAcrossBooksKey = QStringLiteral("ColumnsSharedAcrossBooks33");

} // namespace

ReceiptColumnLayout::ReceiptColumnLayout(LibraryModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
{
    // Single-shot, so each start() during a drag begins the wait anew instead of firing
    // repeatedly.
    storeTimer_.setSingleShot(true);
    storeTimer_.setInterval(storeDelay);
    connect(&storeTimer_, &QTimer::timeout, this, &ReceiptColumnLayout::storePending);
    connect(&model_, &LibraryModel::scopeChanged, this, &ReceiptColumnLayout::scopeDidChange);
    connect(&model_, &LibraryModel::columnRequestChanged, this, &ReceiptColumnLayout::columnRequestDidChange);
}

ReceiptColumnLayout::~ReceiptColumnLayout()
{
    // Reads the model's settings, so the model must still be alive here.
    storePending();
}

QString ReceiptColumnLayout::area() const
{
    return columnsArea_.value_or(core::ColumnLayouts::areaKey(model_.scope()));
}

void ReceiptColumnLayout::show(const core::ColumnCustomization& layout)
{
    // An equal layout emits nothing, so a table that hands back the layout it was just given does
    // not set off another round.
    if (layout == columns_)
        return;
    columns_ = layout;
    Q_EMIT columnsChanged();
}

void ReceiptColumnLayout::setColumns(const core::ColumnCustomization& layout)
{
    show(layout);
    // The waiting resize is dropped, not written: the layout given here is saved whole in its
    // place.
    pending_.reset();
    storeTimer_.stop();
    // saveArea stores nothing for a layout that does not encode.
    core::ColumnLayouts::saveArea(columns_, area(), model_.defaultsSuffix(), model_.defaults());
}

void ReceiptColumnLayout::resizeColumns(const core::ColumnCustomization& layout)
{
    show(layout);
    // Where it goes is decided now: the scope may change before it is stored.
    pending_ = Pending{area(), model_.defaultsSuffix()};
    // Restarts a running wait. With steps at 0, 100 and 200 ms the layout is stored once, at about
    // 700 ms.
    storeTimer_.start();
}

void ReceiptColumnLayout::storePending()
{
    storeTimer_.stop();
    if (!pending_)
        return;
    // Emptied before saving, so a second call finds nothing to do. columns_ is still the resized
    // layout at this point.
    const Pending pending = *std::exchange(pending_, std::nullopt);
    core::ColumnLayouts::saveArea(columns_, pending.area, pending.suffix, model_.defaults());
}

void ReceiptColumnLayout::loadColumns(bool force)
{
    // Has to come before show() replaces columns_; otherwise the new area's layout would be
    // written to the old area.
    storePending();
    const QString scopeArea = core::ColumnLayouts::areaKey(model_.scope());
    // Before the first load columnsArea_ is empty and equals no key, so that load goes through
    // without force.
    if (!force && columnsArea_ == scopeArea)
        return;
    // Compared before the assignment below. A forced reload of the same area can emit
    // columnsChanged but not columnsAreaChanged.
    const bool areaChanged = columnsArea_ != scopeArea;
    columnsArea_ = scopeArea;
    show(core::ColumnLayouts::customization(scopeArea, model_.defaultsSuffix(), columnsBook(),
                                            model_.defaults()));
    if (areaChanged)
        Q_EMIT columnsAreaChanged();
}

std::optional<QUuid> ReceiptColumnLayout::columnsBook() const
{
    const auto& scope = model_.scope();
    if (scope.kind() != core::ReceiptFilter::Scope::Kind::book)
        return std::nullopt;
    // A failed fetch and a book that no longer exists both count as no book.
    auto books = model_.mainContext().fetch<core::Book>(
        objectstore::FetchDescriptor::of<core::Book>(core::Book::idPredicate(scope.id())));
    if (!books.ok() || books->isEmpty())
        return std::nullopt;
    if (!core::DocumentTypes::defaultTypeOfBook(books->first()))
        return std::nullopt;
    return scope.id();
}

void ReceiptColumnLayout::performColumnRequest(const core::ColumnRequest& request)
{
    // Requests read and replace stored layouts: the person's last change first.
    storePending();
    using Kind = core::ColumnRequest::Kind;
    const QString suffix = model_.defaultsSuffix();
    auto& defaults = model_.defaults();
    switch (request.kind) {
    case Kind::saveSetup:
        core::ColumnLayouts::saveSetup(columns_, request.name, suffix, defaults);
        // The counter goes up so that whoever watches it sees that the set of named setups has
        // changed.
        model_.setColumnSetupsChanged(model_.columnSetupsChanged() + 1);
        return;
    case Kind::useSetup:
        // A name with no stored setup leaves the current layout alone.
        if (const auto setup = core::ColumnLayouts::setupNamed(request.name, suffix, defaults))
            setColumns(*setup);
        return;
    case Kind::deleteSetup:
        core::ColumnLayouts::deleteSetup(request.name, suffix, defaults);
        model_.setColumnSetupsChanged(model_.columnSetupsChanged() + 1);
        return;
    case Kind::useEverywhere:
        core::ColumnLayouts::useEverywhere(columns_, suffix, defaults);
        return;
    case Kind::reset:
        core::ColumnLayouts::resetArea(area(), suffix, columnsBook(), defaults);
        // Forced, because the area is usually the one already loaded and would be skipped.
        loadColumns(true);
        return;
    case Kind::showColumn:
    case Kind::hideColumn:
        Q_EMIT columnShownRequested(request.name, request.kind == Kind::showColumn);
        return;
    }
}

bool ReceiptColumnLayout::shareColumnsAcrossBooks()
{
    auto& defaults = model_.defaults();
    if (defaults.boolean(sharedAcrossBooksKey).value_or(false))
        return false;
    // Set before the work: it runs at most once, whatever happens next.
    defaults.setValue(sharedAcrossBooksKey, true);
    auto books = model_.mainContext().fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>());
    if (!books.ok())
        return false;
    QList<QByteArray> collected;
    for (const auto& book : *books) {
        // Books that a document type files into are passed over; columnsBook() still reports them
        // as having a layout of their own.
        if (core::DocumentTypes::defaultTypeOfBook(book))
            continue;
        const auto bytes = defaults.bytes(core::ColumnLayouts::bookKeyPrefix.toString() +
                                          foundation::uuid::toString(book->id()));
        if (bytes)
            collected.append(*bytes);
    }
    if (collected.isEmpty())
        return false;
    const QString libraryWide = core::ColumnLayouts::columnsKey.toString();
    // With a library-wide layout present, a single book layout replaces it, but two or more leave
    // it as it is. With none present, the first one fetched is taken, however many there are.
    if (defaults.bytes(libraryWide) && collected.size() > 1)
        return false;
    defaults.setValue(libraryWide, collected.first());
    return true;
}

void ReceiptColumnLayout::tableShown()
{
    tableShown_ = true;
    // Runs before the load, so that the load already sees a layout folded in here.
    if (model_.defaultsSuffix().isEmpty())
        shareColumnsAcrossBooks();
    loadColumns(false);
}

void ReceiptColumnLayout::tableHidden()
{
    storePending();
    tableShown_ = false;
}

void ReceiptColumnLayout::scopeDidChange()
{
    // A table not shown loads its area's layout when it is shown again.
    if (!tableShown_)
        return;
    // The edit ends while the old layout is still in place.
    if (endEditing_)
        endEditing_();
    loadColumns(false);
}

void ReceiptColumnLayout::columnRequestDidChange()
{
    // The request stays in the model, since it is cleared further down. Showing the table later
    // does not pick it up by itself.
    if (!tableShown_)
        return;
    const auto request = model_.columnRequest();
    // Also ends the round that clearing the request below may set off. The request is held as a
    // copy, so it outlives the clearing.
    if (!request)
        return;
    // Carried out once: the model's request is taken off first.
    model_.setColumnRequest(std::nullopt);
    performColumnRequest(*request);
}

} // namespace qb::ui
