/*
 * Draws the bulk editor's sections for return state and document type, custom fields and folders.
 * A choice is not kept in the widgets: the handler copies the model's pending change, edits one
 * part of the copy and hands it back through setBulkChange(). Display is the other half of the
 * loop: refresh() reads the pending change and the stored lists again and fills pickers, rows and
 * menus from them. The chosen receipts' types and folder IDs come from the owner, and decide which
 * custom fields and which folders to remove from are offered.
 */
#include "BulkEditorAdditions.h"

#include "BulkCustomFieldRow.h"
#include "BulkEditorSupport.h"
#include "PendingChangeRow.h"

#include "QBUI/Shared/MenuText.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/StateTitles.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qb::ui {

using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;

namespace {

// Creation time settles ties, so two entries with sortOrder 3 keep the same places at each
// refresh. refreshCustomFields() relies on this: it compares ID lists position by position, and a
// wavering order would make it rebuild its rows.
std::vector<SortDescriptor> byOrderThenCreation()
{
    return {SortDescriptor{QStringLiteral("sortOrder"), true},
            SortDescriptor{QStringLiteral("createdAt"), true}};
}

// A failed fetch gives an empty list, which callers treat like a library without such objects: the
// row or section concerned is hidden.
template <typename Model>
QList<std::shared_ptr<Model>> fetchSorted(objectstore::ModelContext& context,
                                          std::vector<SortDescriptor> order)
{
    auto found = context.fetch<Model>(FetchDescriptor::of<Model>(std::nullopt, std::move(order)));
    return found.ok() ? *found : QList<std::shared_ptr<Model>>();
}

} // namespace

BulkEditorAdditions::BulkEditorAdditions(LibraryModel& model,
                                         QList<std::shared_ptr<core::DocumentType>> types,
                                         QSet<QUuid> folderIDs, bool showsReturns, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , types_(std::move(types))
    , folderIDs_(std::move(folderIDs))
    , showsReturns_(showsReturns)
{
    // The widgets must exist before refresh(), which uses their pointers without checking them.
    build();
    refresh();
}

// Only stores the flag. The Return row and its section follow at the next refresh().
void BulkEditorAdditions::setShowsReturns(bool shows)
{
    showsReturns_ = shows;
}

// The types decide what applicableFields() offers, the folder IDs what selectionFolders() keeps.
void BulkEditorAdditions::setSelection(QList<std::shared_ptr<core::DocumentType>> types,
                                       QSet<QUuid> folderIDs)
{
    types_ = std::move(types);
    folderIDs_ = std::move(folderIDs);
}

// Runs once and leaves pickers, rows and menus empty, because their content depends on the library
// and is filled in by refresh().
void BulkEditorAdditions::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    firstSection_ = new QGroupBox(this);
    firstForm_ = new QFormLayout(firstSection_);
    returnPicker_ = new QComboBox(firstSection_);
    returnPicker_->setObjectName(QStringLiteral("bulkReturn"));
    // `activated` is emitted only when the person picks an entry, so filling the picker from
    // refresh() does not stage anything.
    connect(returnPicker_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = returnPicker_->itemData(index);
        core::BulkChange change = model_.bulkChange();
        // An entry without data means Keep and clears the staged state. ReturnState::none does
        // carry data, so picking it stages a real change to "none".
        change.returnState =
            value.isValid() ? std::optional(static_cast<core::ReturnState>(value.toInt())) : std::nullopt;
        model_.setBulkChange(change);
    });
    firstForm_->addRow(tr("Return"), returnPicker_);
    typePicker_ = new QComboBox(firstSection_);
    typePicker_->setObjectName(QStringLiteral("bulkType"));
    connect(typePicker_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = typePicker_->itemData(index);
        core::BulkChange change = model_.bulkChange();
        change.documentTypeID = BulkEditorSupport::optionalID(value);
        model_.setBulkChange(change);
    });
    firstForm_->addRow(tr("Type"), typePicker_);
    column->addWidget(firstSection_);

    fieldsSection_ = new QGroupBox(tr("Custom Fields"), this);
    fieldsSection_->setObjectName(QStringLiteral("bulkCustomFields"));
    auto* fields = new QVBoxLayout(fieldsSection_);
    // The rows get a layout of their own so that clearRows() can empty it while the caption below
    // stays.
    fieldRows_ = new QVBoxLayout;
    fields->addLayout(fieldRows_);
    fields->addWidget(BulkEditorSupport::captionLabel(
        tr("A field left at Keep stays as it is on each receipt."), fieldsSection_));
    column->addWidget(fieldsSection_);

    foldersSection_ = new QGroupBox(tr("Folders"), this);
    foldersSection_->setObjectName(QStringLiteral("bulkFolders"));
    auto* folders = new QVBoxLayout(foldersSection_);
    folderRows_ = new QVBoxLayout;
    folders->addLayout(folderRows_);
    auto* menus = new QHBoxLayout;
    menus->addStretch(1);
    addToFolder_ = new QPushButton(tr("Add to Folder"), foldersSection_);
    addToFolder_->setObjectName(QStringLiteral("bulkAddToFolder"));
    removeFromFolder_ = new QPushButton(tr("Remove from Folder"), foldersSection_);
    removeFromFolder_->setObjectName(QStringLiteral("bulkRemoveFromFolder"));
    menus->addWidget(addToFolder_);
    menus->addWidget(removeFromFolder_);
    menus->addStretch(1);
    folders->addLayout(menus);
    column->addWidget(foldersSection_);
}

void BulkEditorAdditions::refresh()
{
    refreshFirstSection();
    refreshCustomFields();
    refreshFolders();
}

void BulkEditorAdditions::refreshFirstSection()
{
    const core::BulkChange& change = model_.bulkChange();
    const auto documentTypes = fetchSorted<core::DocumentType>(model_.mainContext(), byOrderThenCreation());

    QList<BulkEditorSupport::Choice> states;
    for (const auto state :
         {core::ReturnState::none, core::ReturnState::deciding, core::ReturnState::toReturn,
          core::ReturnState::returned, core::ReturnState::refunded})
        states.append({StateTitles::returnState(state), static_cast<int>(state)});
    BulkEditorSupport::fillPicker(returnPicker_, states,
                                  change.returnState ? QVariant(static_cast<int>(*change.returnState))
                                                     : QVariant());

    // Default carries a null ID as its data, which is still a valid QVariant and so stays distinct
    // from Keep.
    QList<BulkEditorSupport::Choice> types{{tr("Default"), QUuid()}};
    for (const auto& type : documentTypes)
        types.append({type->name(), type->id(),
                      SheetSupport::badgeIcon(type->symbolName(), type->colorHex().value_or(QString()))});
    // Two nested optionals give three cases. Nothing staged leaves `type` invalid, which shows
    // Keep; a staged change with no ID inside becomes the null ID and shows Default; a staged ID
    // shows that type.
    QVariant type;
    if (change.documentTypeID)
        type = change.documentTypeID->value_or(QUuid());
    BulkEditorSupport::fillPicker(typePicker_, types, type);

    firstForm_->setRowVisible(returnPicker_, showsReturns_);
    firstForm_->setRowVisible(typePicker_, !documentTypes.isEmpty());
    // The section goes only when both rows are hidden, so no empty frame is left. With returns off
    // and two document types stored, it stays and shows Type alone.
    firstSection_->setVisible(showsReturns_ || !documentTypes.isEmpty());
}

// Offers a field when it applies to at least one of the chosen receipts' types, not necessarily to
// all of them. With types A, none, A, none, `distinct` becomes A and nullptr, so each field is
// tested at most twice instead of four times. An empty selection leaves `distinct` empty, and no
// field is offered.
QList<std::shared_ptr<core::CustomField>> BulkEditorAdditions::applicableFields() const
{
    // The distinct types of the selection, all receipts without one as one entry.
    QList<std::shared_ptr<core::DocumentType>> distinct;
    QSet<QUuid> seen;
    bool untyped = false;
    for (const auto& type : types_) {
        // A receipt without a type has no ID to put into `seen`, so a flag remembers that the
        // nullptr entry is already there.
        if (!type) {
            if (!untyped)
                distinct.append(nullptr);
            untyped = true;
        } else if (!seen.contains(type->id())) {
            seen.insert(type->id());
            distinct.append(type);
        }
    }
    QList<std::shared_ptr<core::CustomField>> applicable;
    for (const auto& field : fetchSorted<core::CustomField>(model_.mainContext(), byOrderThenCreation())) {
        if (field->isArchived())
            continue;
        if (std::any_of(distinct.cbegin(), distinct.cend(),
                        [&field](const auto& type) { return core::CustomFields::appliesTo(*field, type); }))
            applicable.append(field);
    }
    return applicable;
}

void BulkEditorAdditions::refreshCustomFields()
{
    // The IDs are compared in order, so a field added, archived or moved causes a rebuild, while a
    // new staged value only refreshes the rows in place.
    const auto fields = applicableFields();
    fieldsSection_->setVisible(!fields.isEmpty());
    QList<QUuid> ids;
    for (const auto& field : fields)
        ids.append(field->id());
    // Rows are made again only when the fields offered change, so that
    // typing into one is never interrupted.
    if (ids != rowFields_) {
        BulkEditorSupport::clearRows(fieldRows_);
        // rows_ holds plain pointers and must be emptied together with the layout, or the loop at
        // the end would go on refreshing rows that were taken out.
        rows_.clear();
        rowFields_ = ids;
        for (const auto& field : fields) {
            // The callbacks run long after this loop, so they capture the ID by value and look up
            // the pending change anew at each call.
            const QUuid id = field->id();
            auto* row = new BulkCustomFieldRow(
                field,
                [this, id]() -> BulkCustomFieldRow::Change {
                    const auto& values = model_.bulkChange().customValues;
                    const auto found = values.constFind(id);
                    // A field missing from the map is at Keep. Writing an empty value removes the
                    // entry again, so the map holds only fields with something staged.
                    return found == values.cend() ? BulkCustomFieldRow::Change() : *found;
                },
                [this, id](const BulkCustomFieldRow::Change& value) {
                    core::BulkChange change = model_.bulkChange();
                    if (value)
                        change.customValues.insert(id, *value);
                    else
                        change.customValues.remove(id);
                    model_.setBulkChange(change);
                },
                foundation::Locale::current(), fieldsSection_);
            rows_.append(row);
            fieldRows_->addWidget(row);
        }
        return;
    }
    for (BulkCustomFieldRow* row : rows_)
        row->refresh();
}

QList<std::shared_ptr<core::Folder>> BulkEditorAdditions::plainFolders() const
{
    return model_.plainFolders();
}

// Filters the plain folders and so keeps their order. An ID in folderIDs_ that belongs to no plain
// folder drops out.
QList<std::shared_ptr<core::Folder>> BulkEditorAdditions::selectionFolders() const
{
    auto folders = plainFolders();
    folders.removeIf([this](const auto& folder) { return !folderIDs_.contains(folder->id()); });
    return folders;
}

// Taking the ID out of the opposite set first keeps a folder from being staged for adding and
// removing at once. If it was staged for removal, the later choice wins.
void BulkEditorAdditions::addToFolder(const QUuid& folderID)
{
    core::BulkChange change = model_.bulkChange();
    change.removeFolderIDs.remove(folderID);
    change.addFolderIDs.insert(folderID);
    model_.setBulkChange(change);
}

void BulkEditorAdditions::removeFromFolder(const QUuid& folderID)
{
    core::BulkChange change = model_.bulkChange();
    change.addFolderIDs.remove(folderID);
    change.removeFolderIDs.insert(folderID);
    model_.setBulkChange(change);
}

void BulkEditorAdditions::refreshFolders()
{
    const core::BulkChange& change = model_.bulkChange();
    const auto folders = plainFolders();
    foldersSection_->setVisible(!folders.isEmpty());
    BulkEditorSupport::clearRows(folderRows_);
    // Makes the undo action of a pending row. The pointer to member lets one lambda serve both
    // sets, and the change is read when the action runs, so choices staged since the row was drawn
    // are kept.
    const auto dropFrom = [this](QSet<QUuid> core::BulkChange::*set, const QUuid& id) {
        return [this, set, id] {
            core::BulkChange pending = model_.bulkChange();
            (pending.*set).remove(id);
            model_.setBulkChange(pending);
        };
    };
    // Walking the folders instead of the staged set gives the rows the library's order. A staged
    // ID without a plain folder gets no row.
    for (const auto& folder : folders) {
        if (change.addFolderIDs.contains(folder->id()))
            folderRows_->addWidget(new PendingChangeRow(
                folder->symbolName(), tr("Add to “%1”").arg(BulkEditorSupport::isolated(folder->name())),
                dropFrom(&core::BulkChange::addFolderIDs, folder->id()), foldersSection_));
    }
    for (const auto& folder : folders) {
        if (change.removeFolderIDs.contains(folder->id()))
            folderRows_->addWidget(new PendingChangeRow(
                QStringLiteral("minus.circle"),
                tr("Remove from “%1”").arg(BulkEditorSupport::isolated(folder->name())),
                dropFrom(&core::BulkChange::removeFolderIDs, folder->id()), foldersSection_));
    }

    QMenu* add = BulkEditorSupport::freshMenu(addToFolder_);
    for (const auto& folder : folders) {
        const QUuid id = folder->id();
        // A folder already staged for adding has its row above instead. One staged for removal is
        // still offered here, and picking it turns the removal into an addition.
        if (!change.addFolderIDs.contains(id))
            add->addAction(Symbols::icon(folder->symbolName()), menuText(folder->name()), this,
                           [this, id] { addToFolder(id); });
    }
    QMenu* remove = BulkEditorSupport::freshMenu(removeFromFolder_);
    // Only folders holding a chosen receipt can be removed from, while the Add menu draws on all
    // plain folders.
    for (const auto& folder : selectionFolders()) {
        const QUuid id = folder->id();
        if (!change.removeFolderIDs.contains(id))
            remove->addAction(Symbols::icon(folder->symbolName()), menuText(folder->name()), this,
                              [this, id] { removeFromFolder(id); });
    }
    // A menu can run empty, for example when the only folder is already staged for adding; its
    // button is then disabled.
    addToFolder_->setEnabled(!add->isEmpty());
    removeFromFolder_->setEnabled(!remove->isEmpty());
}

} // namespace qb::ui
