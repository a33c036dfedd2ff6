/*
 * Builds the sidebar's rows as a tree of nodes and serves them to Qt views, along with folding
 * state and drops. Signals from the window model and the settings lead to a queued refresh. The
 * refresh builds a second tree beside the shown one, then either copies its values into the shown
 * nodes or swaps the trees in a model reset. The fetched lists are kept between builds, so a
 * change of counts alone needs no new fetch. Model indexes carry raw node pointers, so nodes may
 * be replaced only inside a reset. Which sections and folders are open is not kept in the rows but
 * in settings of the library, read on demand.
 */
#include "SidebarModel.h"

#include "SidebarFolderTree.h"

#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragPayload.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>
#include <functional>

namespace qb::ui {

using core::ReceiptFilter;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;
using Scope = core::ReceiptFilter::Scope;

// One row of the tree, or the hidden root above the top-level rows. A node owns its children; the
// link to its parent is a plain pointer that add() sets. Nodes stay at one address for life, which
// lets a model index hold a pointer to them.
struct SidebarModel::Node {
    // The default matters: addSection never sets the kind, and neither does the root.
    RowKind kind = RowKind::section;
    Section section = Section::library;
    QString title;
    QString symbol;
    QString tooltip;
    qint64 count = 0;
    // What selecting the row shows. Without it, as on section headers and the books hint, flags()
    // leaves the row unselectable.
    std::optional<SidebarItem> item;
    // Where receipts dropped on the row go; a row without it refuses drops. It is separate from
    // the item because some rows, such as Needs Review, can be selected but take nothing.
    std::optional<Scope> dropScope;
    bool secondary = false;
    std::optional<double> progress;
    // The identifier of the book, category, tag or folder, and null on the other rows. sameRows
    // uses it to tell a changed object from a different one.
    QUuid id;
    std::shared_ptr<core::Book> book;
    std::shared_ptr<core::Folder> folder;
    std::shared_ptr<core::ReceiptCategory> category;
    std::shared_ptr<core::ReceiptTag> tag;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Takes ownership and returns the plain pointer, which stays valid when the vector grows
    // because only the owning pointers move.
    Node* add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        children.push_back(std::move(child));
        return children.back().get();
    }
    // The position among the siblings, found by a linear search, so nothing has to be renumbered
    // when rows are added. The root has no siblings and gives 0.
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i) {
            if (parent->children[i].get() == this)
                return static_cast<int>(i);
        }
        return 0;
    }
};

namespace {

const QString mailMessageType = QStringLiteral("message/rfc822");
const QString uriListType = QStringLiteral("text/uri-list");

// The sortOrder field decides first, and the name settles ties between equal numbers.
std::vector<SortDescriptor> sidebarOrder()
{
    return {{QStringLiteral("sortOrder"), true},
            {QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}};
}

Expression notArchived()
{
    return Expression::compare(Expression::Comparison::equal,
                               Expression::root().member(QStringLiteral("isArchived")),
                               Expression::constant(false));
}

// A failed fetch gives an empty list, which the callers cannot tell from a library without such
// objects.
template <typename Model>
QList<std::shared_ptr<Model>> fetchAll(objectstore::ModelContext& context,
                                       std::optional<Expression> predicate, std::vector<SortDescriptor> order)
{
    std::optional<objectstore::Predicate> where;
    if (predicate)
        where = *predicate;
    auto fetched = context.fetch<Model>(FetchDescriptor::of<Model>(std::move(where), std::move(order)));
    return fetched.ok() ? *fetched : QList<std::shared_ptr<Model>>();
}

// Whether the drop names receipts: a receipts text, or nothing at all (a drop
// between the application's own lists, resolved from the recorded drag).
bool carriesReceipts(const QMimeData& data)
{
    if (data.formats().isEmpty())
        return true;
    return !parseReceiptDragText(data.text()).isEmpty();
}

// Both spellings are tested because QMimeData compares the whole format name, parameters included.
bool hasTextFormat(const QMimeData& data)
{
    return data.hasFormat(QStringLiteral("text/plain")) ||
           data.hasFormat(QStringLiteral("text/plain;charset=utf-8"));
}

} // namespace

SidebarModel::SidebarModel(LibraryModel& model, ReceiptActions& actions, QObject* parent)
    : QAbstractItemModel(parent)
    , model_(model)
    , actions_(actions)
    , root_(std::make_unique<Node>())
{
    // For signals that change numbers or the shown scope: the rows are built again from the lists
    // already in memory, as listsStale_ stays untouched.
    const auto later = [this] { scheduleRefresh(); };
    // A save of receipts (with their files or not) changes no row's place
    // or title: what it changes here are counts, told by their own signals
    // once counted. So neither it nor the list's reload after it reads the
    // rows again.
    connect(&model_, &LibraryModel::dataVersionChanged, this, [this] {
        // Remembers the version of this save so that the reload belonging to it can be recognized.
        // If a receipts save makes version 7, the reload at 7 is skipped; if a renamed book then
        // makes version 8, the mark is cleared and the reload at 8 refreshes.
        if (model_.lastDataChange().receiptsAndFilesOnly) {
            quietVersion_ = model_.dataVersion();
            return;
        }
        quietVersion_.reset();
        listsStale_ = true;
        scheduleRefresh();
    });
    connect(&model_, &LibraryModel::reloaded, this, [this] {
        if (!quietVersion_ || *quietVersion_ != model_.dataVersion())
            scheduleRefresh();
    });
    connect(&model_, &LibraryModel::countsChanged, this, later);
    connect(&model_, &LibraryModel::sidebarCountsChanged, this, later);
    connect(&model_, &LibraryModel::missingBillsCountChanged, this, later);
    connect(&model_, &LibraryModel::bookProgressChanged, this, later);
    connect(&model_, &LibraryModel::scopeChanged, this, later);
    // The suffix picks the set of library settings in use, so a new one calls for both the lists
    // and the settings to be read again.
    connect(&model_, &LibraryModel::defaultsSuffixChanged, this, [this] {
        listsStale_ = true;
        scheduleRefresh();
    });
    // Settings change often (a column's width, a window's frame): only the
    // ones the rows are built from rebuild them.
    connect(&model_.defaults(), &foundation::Defaults::changed, this, [this](const QString& key) {
        // Asks for a reset because folding is not a value of any row: an in-place update would
        // find nothing different and would end without refreshed().
        if (readsKey(key))
            scheduleRefresh(true);
    });
    // Called directly, without a reset, since no view can be attached during construction.
    build();
}

// Defined here, where Node is complete, because destroying the owning pointer to the root needs
// the full type.
SidebarModel::~SidebarModel() = default;

// Gathers the requests of one event loop turn into a single rebuild. A reset asked for by any of
// them holds for all, so the flag is merged before the early return; otherwise a reset requested
// after a plain refresh would be lost.
void SidebarModel::scheduleRefresh(bool reset)
{
    resetPending_ = resetPending_ || reset;
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct refresh() in the meantime has already done the work and cleared the flag,
            // so the queued call then does nothing.
            if (refreshPending_)
                rebuild(resetPending_);
        },
        Qt::QueuedConnection);
}

// Rebuilds at once instead of on the next turn, with a new fetch of the lists. A reset that was
// still waiting is carried out too.
void SidebarModel::refresh()
{
    listsStale_ = true;
    rebuild(resetPending_);
}

// Both flags are cleared first, so a request that arrives during the build or from a slot of the
// signals below queues a rebuild of its own.
void SidebarModel::rebuild(bool reset)
{
    refreshPending_ = false;
    resetPending_ = false;
    // Built beside the shown rows, which the views may still read until
    // they are told otherwise.
    std::unique_ptr<Node> shown = std::move(root_);
    build();
    // build() has written the new tree to root_. The exchange puts the shown tree back, so that
    // views and indexes see the old rows until the outcome is decided.
    std::unique_ptr<Node> fresh = std::exchange(root_, std::move(shown));
    if (!reset && updateInPlace(*fresh))
        return;
    // The old nodes are destroyed by the assignment, and every index points into them, so it has
    // to stand between the begin and end calls. The refreshed() signal follows a reset only; an
    // in-place update is told through dataChanged.
    beginResetModel();
    root_ = std::move(fresh);
    endResetModel();
    Q_EMIT refreshed();
}

namespace {

// Whether two rows are the same row in the same place, with the same rows
// below them.
template <typename Node>
bool sameRows(const Node& a, const Node& b)
{
    // Titles, counts and the like are left out on purpose, since they can be copied over. Renaming
    // a book keeps the rows the same, while swapping two books puts other ids at their places and
    // forces a reset.
    if (a.kind != b.kind || a.section != b.section || a.id != b.id || a.item != b.item ||
        a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (!sameRows(*a.children[i], *b.children[i]))
            return false;
    }
    return true;
}

} // namespace

// Copies the values of the new tree into the shown nodes when both have the same rows, and
// otherwise changes nothing and returns false. Keeping the nodes keeps the views' indexes, and
// with them selection, scrolling and folding.
bool SidebarModel::updateInPlace(const Node& fresh)
{
    if (!sameRows(*root_, fresh))
        return false;
    QList<Node*> changed;
    const std::function<void(Node&, const Node&)> take = [&](Node& shown, const Node& read) {
        // Compares the values that views can see. The object pointers are replaced below without a
        // signal, because data() does not hand them out.
        if (shown.title != read.title || shown.symbol != read.symbol || shown.tooltip != read.tooltip ||
            shown.count != read.count || shown.secondary != read.secondary ||
            shown.progress != read.progress || shown.dropScope != read.dropScope)
            changed.append(&shown);
        shown.title = read.title;
        shown.symbol = read.symbol;
        shown.tooltip = read.tooltip;
        shown.count = read.count;
        shown.secondary = read.secondary;
        shown.progress = read.progress;
        shown.dropScope = read.dropScope;
        shown.book = read.book;
        shown.folder = read.folder;
        shown.category = read.category;
        shown.tag = read.tag;
        // Walking both trees by one index is sound because sameRows has found equal numbers of
        // children at every level.
        for (size_t i = 0; i < shown.children.size(); ++i)
            take(*shown.children[i], *read.children[i]);
    };
    take(*root_, fresh);
    // The signals go out only after the whole tree is copied, so a slot that reads other rows
    // meets no mixture of old and new values.
    for (const Node* node : std::as_const(changed)) {
        const QModelIndex index = indexOfNode(node);
        Q_EMIT dataChanged(index, index);
    }
    return true;
}

// Tells whether a changed setting affects the rows. Three switches apply to the whole application
// and are compared as they are; the others belong to one library and are stored as a base key
// followed by its suffix. With the suffix "-x", the key "abc-x" is tested as "abc", and a key
// ending in another library's suffix is ignored.
bool SidebarModel::readsKey(const QString& key) const
{
    if (key == core::Reimbursements::showsKey || key == core::ReturnTracking::showsKey ||
        key == core::BookTargets::showsKey)
        return true;
    const QString suffix = model_.defaultsSuffix();
    if (!key.endsWith(suffix))
        return false;
    const QStringView base = QStringView(key).chopped(suffix.size());
    return base == core::LibraryDefaults::fieldLayoutHiddenKey ||
           base == core::LibraryDefaults::sidebarOpenFoldersKey ||
           std::find(core::LibraryDefaults::sidebarSectionKeys.begin(),
                     core::LibraryDefaults::sidebarSectionKeys.end(),
                     base) != core::LibraryDefaults::sidebarSectionKeys.end();
}

// A switch that was never set counts as off.
bool SidebarModel::appFlag(QStringView key) const
{
    return model_.defaults().boolean(key.toString()).value_or(false);
}

QString SidebarModel::sectionKey(Section section) const
{
    // The number of the section is the position in the key list, so the enum and
    // sidebarSectionKeys must keep the same order.
    return core::LibraryDefaults::sidebarSectionKeys[static_cast<size_t>(section)].toString();
}

// Takes the first settings row by createdAt, so that the choice stays the same when there are
// several. Without a row, or when the fetch fails, the code is USD.
QString SidebarModel::readCurrencyCode() const
{
    auto descriptor =
        FetchDescriptor::of<core::LibrarySettings>(std::nullopt, {{QStringLiteral("createdAt"), true}});
    descriptor.fetchLimit = 1;
    auto rows = model_.mainContext().fetch<core::LibrarySettings>(descriptor);
    if (!rows.ok() || rows->isEmpty())
        return QStringLiteral("USD");
    return rows->first()->baseCurrencyCode();
}

// The amounts spent and aimed at, or just the book's name when it has no progress. An empty code
// is how addBooksSection says that targets are switched off.
QString SidebarModel::bookTooltip(const core::Book& book, const QString& code) const
{
    const auto progress = model_.bookProgress().constFind(book.id());
    if (code.isEmpty() || progress == model_.bookProgress().cend())
        return book.name();
    const auto locale = foundation::Locale::current();
    return tr("%1 of %2")
        .arg(core::MoneyInput::format(progress->spent, code, locale),
             core::MoneyInput::format(progress->target, code, locale));
}

// Makes a new tree in root_ and emits nothing; announcing the change is up to rebuild(). The order
// of the calls below is the order of the sections on screen.
void SidebarModel::build()
{
    // Counts change at every receipt read: they rebuild the rows from the
    // lists read before. Unsaved changes (new, deleted, renamed, undone) are
    // seen only in a fetch: while the window has any of the kinds listed, or
    // had any at the last read, the lists are read again; a save is told on
    // the next turn. Unsaved receipts (a hand-over's, until its save) make
    // none of the lists.
    ++builds_;
    auto& context = model_.mainContext();
    const bool unsaved = context.hasChanges(core::Book::schemaMetadata()) ||
                         context.hasChanges(core::ReceiptCategory::schemaMetadata()) ||
                         context.hasChanges(core::ReceiptTag::schemaMetadata()) ||
                         context.hasChanges(core::Folder::schemaMetadata()) ||
                         context.hasChanges(core::LibrarySettings::schemaMetadata());
    // The third condition covers the first build after unsaved changes have ended. Undoing a new
    // book leaves nothing unsaved, yet books_ still holds it; listsHeldUnsaved_ forces one more
    // fetch, and that fetch clears it.
    if (listsStale_ || unsaved || listsHeldUnsaved_) {
        listsStale_ = false;
        listsHeldUnsaved_ = unsaved;
        ++listReads_;
        books_ = fetchAll<core::Book>(context, notArchived(), sidebarOrder());
        categories_ = fetchAll<core::ReceiptCategory>(context, notArchived(), sidebarOrder());
        tags_ = fetchAll<core::ReceiptTag>(
            context, std::nullopt,
            {{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}});
        folders_ = fetchAll<core::Folder>(context, std::nullopt, sidebarOrder());
        currencyCode_ = readCurrencyCode();
    }
    folderTree_ = SidebarFolderTree::nodes(folders_);

    const QString suffix = model_.defaultsSuffix();
    const QStringList hidden = core::LibraryDefault(core::LibraryDefaults::fieldLayoutHiddenKey.toString(),
                                                    suffix, model_.defaults())
                                   .value()
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Passed on so that the Warranties and Uncategorized rows stay while the window shows their
    // list, even when their count has dropped to zero.
    const Scope scope = model_.scope();

    root_ = std::make_unique<Node>();
    addLibrarySection(hidden, scope);
    addBooksSection(suffix);
    if (!folders_.isEmpty()) {
        Node* foldersSection =
            addSection(Section::folders, tr("Folders"),
                       tr("A receipt can be in any number of folders and stays in its book. A smart "
                          "folder shows whatever matches the search it was made from."));
        addFolderNodes(foldersSection, folderTree_);
    }

    // Uncategorized is a row of this section, so it does not appear either while there is no
    // category.
    if (!categories_.isEmpty())
        addCategoriesSection(scope);
    if (!hidden.contains(QStringLiteral("tags")) && !tags_.isEmpty())
        addTagsSection();
    auto deleted = scopeRow(RowKind::recentlyDeleted, tr("Recently Deleted"), QStringLiteral("trash"),
                            Scope::recentlyDeleted());
    // The row stands directly under the root, outside any section, and takes receipts like a
    // category does.
    deleted->dropScope = Scope::recentlyDeleted();
    root_->add(std::move(deleted));
}

SidebarModel::Node* SidebarModel::addSection(Section which, const QString& title, const QString& tooltip)
{
    auto node = std::make_unique<Node>();
    node->section = which;
    node->title = title;
    node->tooltip = tooltip;
    return root_->add(std::move(node));
}

// Makes a selectable row for a scope. It sets no drop scope, so each caller decides whether the
// row takes receipts.
std::unique_ptr<SidebarModel::Node> SidebarModel::scopeRow(RowKind kind, const QString& title,
                                                           const QString& symbol, const Scope& scope,
                                                           qint64 count)
{
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->title = title;
    node->symbol = symbol;
    node->count = count;
    node->item = SidebarItem::scope(scope);
    return node;
}

void SidebarModel::addLibrarySection(const QStringList& hidden, const Scope& scope)
{
    Node* library = addSection(Section::library, tr("Library"));
    auto all = scopeRow(RowKind::libraryRow, tr("All Receipts"), QStringLiteral("tray.full"), Scope::all());
    all->dropScope = Scope::all();
    library->add(std::move(all));
    library->add(scopeRow(RowKind::libraryRow, tr("Needs Review"),
                          QStringLiteral("checkmark.circle.badge.questionmark"), Scope::needsReview(),
                          model_.needsReviewCount()));
    if (appFlag(core::Reimbursements::showsKey))
        library->add(scopeRow(RowKind::libraryRow, tr("To Be Reimbursed"),
                              QStringLiteral("arrow.uturn.backward.circle"), Scope::notReimbursed()));
    if (appFlag(core::ReturnTracking::showsKey))
        library->add(scopeRow(RowKind::libraryRow, tr("Returns"),
                              QStringLiteral("shippingbox.and.arrow.backward"), Scope::returns(),
                              model_.openReturnsCount()));
    library->add(scopeRow(RowKind::libraryRow, tr("Missing Attachment"),
                          QStringLiteral("paperclip.badge.ellipsis"), Scope::missingAttachment()));
    // The count is tested only when the field is not hidden; a window already showing warranties
    // keeps the row in either case.
    if ((!hidden.contains(QStringLiteral("warranty")) && model_.warrantyCount() > 0) ||
        scope == Scope::warranties())
        library->add(scopeRow(RowKind::libraryRow, tr("Warranties"), QStringLiteral("checkmark.shield"),
                              Scope::warranties()));
    auto insights =
        scopeRow(RowKind::libraryRow, tr("Insights"), QStringLiteral("chart.bar.xaxis"), Scope::all());
    // The scope given above only fills the parameter. Were it left as the item, choosing Insights
    // would show All Receipts, and indexOf could not tell the two rows apart. Recurring Bills is
    // handled the same way.
    insights->item = SidebarItem::insights();
    library->add(std::move(insights));
    auto bills = scopeRow(RowKind::libraryRow, tr("Recurring Bills"), QStringLiteral("calendar.badge.clock"),
                          Scope::all(), model_.missingBillsCount());
    bills->item = SidebarItem::recurringBills();
    library->add(std::move(bills));
}

void SidebarModel::addBooksSection(const QString& suffix)
{
    const auto& counts = model_.sidebarCounts();
    Node* booksSection = addSection(
        Section::books, tr("Books"),
        tr("A book groups receipts: a tax year, a business, a person or an HSA. Drag receipts onto a book "
           "to file them."));
    const bool showsTargets = appFlag(core::BookTargets::showsKey);
    // An empty code makes bookTooltip fall back to the name, so the switch governs the tooltips as
    // well as the progress values.
    const QString code = showsTargets ? currencyCode_ : QString();
    for (const auto& book : books_) {
        auto node = scopeRow(RowKind::book, book->name(), QStringLiteral("book.closed"),
                             Scope::book(book->id()), counts.value(Scope::book(book->id()), 0));
        node->id = book->id();
        node->book = book;
        node->dropScope = Scope::book(book->id());
        const auto progress = model_.bookProgress().constFind(book->id());
        if (showsTargets && progress != model_.bookProgress().cend())
            node->progress = progress->fraction();
        node->tooltip = bookTooltip(*book, code);
        booksSection->add(std::move(node));
    }
    // The hint is a top-level row and not a child of the Books section, so folding the section
    // would not hide it. The stored folding state, open by default, is therefore checked here.
    if (books_.isEmpty() &&
        core::LibraryFlag(sectionKey(Section::books), true, suffix, model_.defaults()).value()) {
        auto hint = std::make_unique<Node>();
        hint->kind = RowKind::booksHint;
        hint->title =
            tr("Click here or + at the bottom of the sidebar to add a book for a tax year, a business "
               "or a person.");
        hint->secondary = true;
        root_->add(std::move(hint));
    }
    if (!books_.isEmpty()) {
        // The dragging tip's own section; the sidebar shows it there only
        // while the tip may show, and hides the row otherwise.
        auto tip = std::make_unique<Node>();
        tip->kind = RowKind::draggingTip;
        root_->add(std::move(tip));
    }
}

void SidebarModel::addCategoriesSection(const Scope& scope)
{
    Node* categoriesSection = addSection(Section::categories, tr("Categories"));
    for (const auto& category : categories_) {
        auto node = scopeRow(RowKind::category, category->name(), category->symbolName(),
                             Scope::category(category->id()));
        node->id = category->id();
        node->category = category;
        node->dropScope = Scope::category(category->id());
        categoriesSection->add(std::move(node));
    }
    // This row has no id, since no category object stands behind it; it is found by its kind.
    if (model_.uncategorizedCount() > 0 || scope == Scope::uncategorized()) {
        auto node = scopeRow(RowKind::uncategorized, tr("Uncategorized"), QStringLiteral("tag.slash"),
                             Scope::uncategorized(), model_.uncategorizedCount());
        node->dropScope = Scope::uncategorized();
        categoriesSection->add(std::move(node));
    }
}

void SidebarModel::addTagsSection()
{
    Node* tagsSection = addSection(Section::tags, tr("Tags"));
    for (const auto& tag : tags_) {
        auto node = scopeRow(RowKind::tag, tag->name(), QStringLiteral("number"), Scope::tag(tag->id()));
        node->id = tag->id();
        node->tag = tag;
        node->dropScope = Scope::tag(tag->id());
        tagsSection->add(std::move(node));
    }
}

// Adds one level of folders and calls itself for each folder's subfolders, so the rows nest
// exactly as the folder tree does.
void SidebarModel::addFolderNodes(Node* parent, const QList<SidebarFolderNode>& level)
{
    const auto& counts = model_.sidebarCounts();
    for (const auto& folderNode : level) {
        const auto& folder = folderNode.folder;
        auto node = std::make_unique<Node>();
        node->kind = RowKind::folder;
        node->title = folder->name();
        node->symbol = folder->symbolName();
        node->id = folder->id();
        node->folder = folder;
        node->item = SidebarItem::scope(Scope::folder(folder->id()));
        node->count = counts.value(Scope::folder(folder->id()), 0);
        // A stored rule makes a folder smart. When the rule is there but filter() yields nothing,
        // it could not be read, and the row is marked secondary and explains itself in its
        // tooltip.
        const bool smart = folder->filterData().has_value();
        node->secondary = smart && !folder->filter();
        if (node->secondary)
            node->tooltip =
                tr("Made with a newer version of Tallyworth. Update Tallyworth on this computer to use it.");
        else if (folder->descriptionText())
            node->tooltip = *folder->descriptionText();
        else
            node->tooltip = folder->name();
        // What a smart folder holds follows from its rule, so receipts cannot be dropped into it.
        if (!smart)
            node->dropScope = Scope::folder(folder->id());
        Node* added = parent->add(std::move(node));
        if (folderNode.children)
            addFolderNodes(added, *folderNode.children);
    }
}

// The folders shown on the same level, the given one included, in display order. Using the shown
// parent instead of the stored one puts a folder on a loop of parent links among the top-level
// folders, where the user sees it.
QList<std::shared_ptr<core::Folder>> SidebarModel::siblings(const core::Folder& folder) const
{
    const auto parent = SidebarFolderTree::shownParent(folder);
    QList<std::shared_ptr<core::Folder>> level;
    for (const auto& node : SidebarFolderTree::nodes(folders_, parent))
        level.append(node.folder);
    return level;
}

// An invalid index means the root, as Qt does for the parent of top-level rows. Callers that want
// an actual row must test the index first.
SidebarModel::Node* SidebarModel::nodeAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return root_.get();
    return static_cast<Node*>(index.internalPointer());
}

// Null and the root both give an invalid index, so the same function answers a search without a
// result and the parent of a top-level row.
QModelIndex SidebarModel::indexOfNode(const Node* node) const
{
    if (!node || node == root_.get())
        return {};
    return createIndex(node->row(), 0, const_cast<Node*>(node));
}

QModelIndex SidebarModel::index(int row, int column, const QModelIndex& parent) const
{
    // An index of another model must be turned away here, because its internal pointer would be
    // read as a Node.
    if (column != 0 || row < 0 || (parent.isValid() && parent.model() != this))
        return {};
    Node* node = nodeAt(parent);
    if (row >= static_cast<int>(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[static_cast<size_t>(row)].get());
}

QModelIndex SidebarModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOfNode(nodeAt(child)->parent);
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(nodeAt(parent)->children.size());
}

int SidebarModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = nodeAt(index);
    switch (role) {
    case Qt::DisplayRole:
        return node->title;
    case Qt::DecorationRole:
        return node->symbol.isEmpty() ? QVariant() : QVariant(Symbols::icon(node->symbol));
    case Qt::ToolTipRole:
        // As rich text, escaped: tooltips take text with markup as markup.
        return node->tooltip.isEmpty()
                   ? QVariant()
                   : QVariant(Qt::convertFromPlainText(node->tooltip, Qt::WhiteSpaceNormal));
    case ItemRole:
        return node->item ? QVariant::fromValue(*node->item) : QVariant();
    case KindRole:
        return static_cast<int>(node->kind);
    case SectionRole:
        // Other rows keep the default section, which says nothing about where they stand, so they
        // give no value.
        return node->kind == RowKind::section ? QVariant(static_cast<int>(node->section)) : QVariant();
    case IdRole:
        return node->id.isNull() ? QVariant() : QVariant(node->id);
    case CountRole:
        return node->count;
    case SymbolRole:
        return node->symbol;
    case SecondaryRole:
        return node->secondary;
    case ProgressRole:
        return node->progress ? QVariant(*node->progress) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Node* node = nodeAt(index);
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (node->item)
        flags |= Qt::ItemIsSelectable;
    if (node->dropScope)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QStringList SidebarModel::mimeTypes() const
{
    // The union for all rows; canDropMimeData narrows it down for the row under the pointer.
    return {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain"), uriListType,
            mailMessageType};
}

Qt::DropActions SidebarModel::supportedDropActions() const
{
    // All three are offered so that a drag source's preferred action does not rule out the drop.
    // The action itself is not used: dropMimeData passes on the keyboard modifiers instead.
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

std::optional<Scope> SidebarModel::dropScope(const QModelIndex& index) const
{
    if (!index.isValid())
        return std::nullopt;
    return nodeAt(index)->dropScope;
}

bool SidebarModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                   const QModelIndex& parent) const
{
    // Only onto a row, never between rows.
    if (!data || row != -1 || !parent.isValid())
        return false;
    const Node* node = nodeAt(parent);
    if (!node->dropScope)
        return false;
    // Only the formats are examined while the pointer moves; whether a text really names receipts
    // is found out at the drop. Data without any format is accepted as a drag between the
    // application's own lists.
    if (node->kind == RowKind::book)
        return hasTextFormat(*data) || data->hasUrls() || data->hasFormat(mailMessageType) ||
               data->formats().isEmpty();
    return hasTextFormat(*data) || data->formats().isEmpty();
}

bool SidebarModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const Node* node = nodeAt(parent);
    // Target and modifiers are copied now because the receipts texts arrive in a callback. By then
    // a refresh may have replaced the node, and the user may have released the keys.
    const Scope target = *node->dropScope;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();

    if (node->kind == RowKind::book && !carriesReceipts(*data)) {
        // Files and e-mails: the drop's data lives only while it is handled.
        if (capture_)
            (void)ReceiptDrop::acceptDrop(*data, capture_, node->book);
        return true;
    }
    // A drop between the application's own lists carries nothing; the
    // recorded drag stands in for it, as an item without formats.
    const bool bare = data->formats().isEmpty();
    // The callback is tied to this model, not to the actions, so it needs its own check that they
    // still exist.
    QPointer<ReceiptActions> actions(&actions_);
    ReceiptDragPayload::load({data}, this, [actions, target, modifiers, bare](const QStringList& texts) {
        if (!actions)
            return;
        // Static, so that the pointer handed on stays valid for as long as anyone may keep it.
        static const QMimeData empty;
        const QList<const QMimeData*> items =
            bare ? QList<const QMimeData*>{&empty} : QList<const QMimeData*>{};
        const QStringList payload = actions->receiptDragPayload(texts, items, foundation::Date::now());
        (void)actions->dropReceipts(payload, target, modifiers);
    });
    // Says that the drop was taken, not that receipts were filed; the result of dropReceipts is
    // discarded.
    return true;
}

// Searches depth first and returns the first row that carries the item. A saved search gives an
// invalid index, since no row stands for one.
QModelIndex SidebarModel::indexOf(const SidebarItem& item) const
{
    std::function<const Node*(const Node*)> find = [&](const Node* node) -> const Node* {
        for (const auto& child : node->children) {
            if (child->item && *child->item == item)
                return child.get();
            if (const Node* found = find(child.get()))
                return found;
        }
        return nullptr;
    };
    return indexOfNode(find(root_.get()));
}

QModelIndex SidebarModel::sectionIndex(Section section) const
{
    for (const auto& child : root_->children) {
        // The kind has to be tested too: Recently Deleted, for example, is a top-level row that
        // still has the default section, library.
        if (child->kind == RowKind::section && child->section == section)
            return indexOfNode(child.get());
    }
    return {};
}

QModelIndex SidebarModel::rowIndex(RowKind kind, const QUuid& id) const
{
    std::function<const Node*(const Node*)> find = [&](const Node* node) -> const Node* {
        for (const auto& child : node->children) {
            // A null id matches any row of the kind, which suits kinds with a single row, such as
            // the books hint. For books or folders it would give the first one.
            if (child->kind == kind && (id.isNull() || child->id == id))
                return child.get();
            if (const Node* found = find(child.get()))
                return found;
        }
        return nullptr;
    };
    return indexOfNode(find(root_.get()));
}

// Null for rows that are not books. The three functions below do the same for their own kinds.
std::shared_ptr<core::Book> SidebarModel::bookAt(const QModelIndex& index) const
{
    return index.isValid() ? nodeAt(index)->book : nullptr;
}

std::shared_ptr<core::Folder> SidebarModel::folderAt(const QModelIndex& index) const
{
    return index.isValid() ? nodeAt(index)->folder : nullptr;
}

std::shared_ptr<core::ReceiptCategory> SidebarModel::categoryAt(const QModelIndex& index) const
{
    return index.isValid() ? nodeAt(index)->category : nullptr;
}

std::shared_ptr<core::ReceiptTag> SidebarModel::tagAt(const QModelIndex& index) const
{
    return index.isValid() ? nodeAt(index)->tag : nullptr;
}

bool SidebarModel::isExpandable(const QModelIndex& index) const
{
    if (!index.isValid())
        return false;
    const Node* node = nodeAt(index);
    // A section can be folded even when it is empty, a folder only when it has subfolders.
    return node->kind == RowKind::section || (node->kind == RowKind::folder && !node->children.empty());
}

bool SidebarModel::isExpanded(const QModelIndex& index) const
{
    if (!isExpandable(index))
        return false;
    const Node* node = nodeAt(index);
    if (node->kind == RowKind::folder)
        return isFolderOpen(node->id);
    // A section never folded in this library counts as open.
    return core::LibraryFlag(sectionKey(node->section), true, model_.defaultsSuffix(), model_.defaults())
        .value();
}

void SidebarModel::setExpanded(const QModelIndex& index, bool expanded)
{
    // A view that restores the stored states calls this with values that already hold. Leaving
    // early keeps that from writing the setting, which readsKey would answer with another rebuild.
    if (!isExpandable(index) || isExpanded(index) == expanded)
        return;
    const Node* node = nodeAt(index);
    if (node->kind == RowKind::folder) {
        setFolderOpen(node->id, expanded);
        return;
    }
    core::LibraryFlag(sectionKey(node->section), true, model_.defaultsSuffix(), model_.defaults())
        .setValue(expanded);
}

bool SidebarModel::isFolderOpen(const QUuid& folderID) const
{
    const core::LibraryDefault open(core::LibraryDefaults::sidebarOpenFoldersKey.toString(),
                                    model_.defaultsSuffix(), model_.defaults());
    return SidebarFolderTree::isOpen(open.value(), folderID);
}

void SidebarModel::setFolderOpen(const QUuid& folderID, bool open)
{
    core::LibraryDefault stored(core::LibraryDefaults::sidebarOpenFoldersKey.toString(),
                                model_.defaultsSuffix(), model_.defaults());
    // Given the folders of the last read, withOpen drops identifiers of deleted ones, so the list
    // does not grow without end. With A, B and C open and B deleted, opening D stores A, C and D.
    QList<QUuid> existing;
    for (const auto& folder : folders_)
        existing.append(folder->id());
    const QString text = SidebarFolderTree::withOpen(stored.value(), folderID, open, existing);
    stored.setValue(text);
}

} // namespace qb::ui
