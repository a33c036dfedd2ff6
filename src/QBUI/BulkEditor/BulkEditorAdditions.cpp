#include "BulkEditorAdditions.h"

#include "BulkCustomFieldRow.h"
#include "BulkEditorSupport.h"
#include "PendingChangeRow.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Sheets/SheetSupport.h"
#include "QBUI/Toolbar/StateTitles.h"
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

std::vector<SortDescriptor> byOrderThenCreation()
{
    return {SortDescriptor{QStringLiteral("sortOrder"), true},
            SortDescriptor{QStringLiteral("createdAt"), true}};
}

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
    , m_model(model)
    , m_types(std::move(types))
    , m_folderIDs(std::move(folderIDs))
    , m_showsReturns(showsReturns)
{
    build();
    refresh();
}

void BulkEditorAdditions::setShowsReturns(bool shows)
{
    m_showsReturns = shows;
}

void BulkEditorAdditions::setSelection(QList<std::shared_ptr<core::DocumentType>> types,
                                       QSet<QUuid> folderIDs)
{
    m_types = std::move(types);
    m_folderIDs = std::move(folderIDs);
}

void BulkEditorAdditions::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    m_firstSection = new QGroupBox(this);
    m_firstForm = new QFormLayout(m_firstSection);
    m_returnPicker = new QComboBox(m_firstSection);
    m_returnPicker->setObjectName(QStringLiteral("bulkReturn"));
    connect(m_returnPicker, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_returnPicker->itemData(index);
        core::BulkChange change = m_model.bulkChange();
        change.returnState =
            value.isValid() ? std::optional(static_cast<core::ReturnState>(value.toInt())) : std::nullopt;
        m_model.setBulkChange(change);
    });
    m_firstForm->addRow(tr("Return"), m_returnPicker);
    m_typePicker = new QComboBox(m_firstSection);
    m_typePicker->setObjectName(QStringLiteral("bulkType"));
    connect(m_typePicker, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_typePicker->itemData(index);
        core::BulkChange change = m_model.bulkChange();
        change.documentTypeID = BulkEditorSupport::optionalID(value);
        m_model.setBulkChange(change);
    });
    m_firstForm->addRow(tr("Type"), m_typePicker);
    column->addWidget(m_firstSection);

    m_fieldsSection = new QGroupBox(tr("Custom Fields"), this);
    m_fieldsSection->setObjectName(QStringLiteral("bulkCustomFields"));
    auto* fields = new QVBoxLayout(m_fieldsSection);
    m_fieldRows = new QVBoxLayout;
    fields->addLayout(m_fieldRows);
    fields->addWidget(BulkEditorSupport::captionLabel(
        tr("A field left at Keep stays as it is on each receipt."), m_fieldsSection));
    column->addWidget(m_fieldsSection);

    m_foldersSection = new QGroupBox(tr("Folders"), this);
    m_foldersSection->setObjectName(QStringLiteral("bulkFolders"));
    auto* folders = new QVBoxLayout(m_foldersSection);
    m_folderRows = new QVBoxLayout;
    folders->addLayout(m_folderRows);
    auto* menus = new QHBoxLayout;
    menus->addStretch(1);
    m_addToFolder = new QPushButton(tr("Add to Folder"), m_foldersSection);
    m_addToFolder->setObjectName(QStringLiteral("bulkAddToFolder"));
    m_removeFromFolder = new QPushButton(tr("Remove from Folder"), m_foldersSection);
    m_removeFromFolder->setObjectName(QStringLiteral("bulkRemoveFromFolder"));
    menus->addWidget(m_addToFolder);
    menus->addWidget(m_removeFromFolder);
    menus->addStretch(1);
    folders->addLayout(menus);
    column->addWidget(m_foldersSection);
}

void BulkEditorAdditions::refresh()
{
    refreshFirstSection();
    refreshCustomFields();
    refreshFolders();
}

void BulkEditorAdditions::refreshFirstSection()
{
    const core::BulkChange& change = m_model.bulkChange();
    const auto documentTypes = fetchSorted<core::DocumentType>(m_model.mainContext(), byOrderThenCreation());

    QList<BulkEditorSupport::Choice> states;
    for (const auto state :
         {core::ReturnState::none, core::ReturnState::deciding, core::ReturnState::toReturn,
          core::ReturnState::returned, core::ReturnState::refunded})
        states.append({StateTitles::returnState(state), static_cast<int>(state)});
    BulkEditorSupport::fillPicker(m_returnPicker, states,
                                  change.returnState ? QVariant(static_cast<int>(*change.returnState))
                                                     : QVariant());

    QList<BulkEditorSupport::Choice> types{{tr("Default"), QUuid()}};
    for (const auto& type : documentTypes)
        types.append({type->name(), type->id(),
                      SheetSupport::badgeIcon(type->symbolName(), type->colorHex().value_or(QString()))});
    QVariant type;
    if (change.documentTypeID)
        type = change.documentTypeID->value_or(QUuid());
    BulkEditorSupport::fillPicker(m_typePicker, types, type);

    m_firstForm->setRowVisible(m_returnPicker, m_showsReturns);
    m_firstForm->setRowVisible(m_typePicker, !documentTypes.isEmpty());
    m_firstSection->setVisible(m_showsReturns || !documentTypes.isEmpty());
}

QList<std::shared_ptr<core::CustomField>> BulkEditorAdditions::applicableFields() const
{
    // The distinct types of the selection, all receipts without one as one entry.
    QList<std::shared_ptr<core::DocumentType>> distinct;
    QSet<QUuid> seen;
    bool untyped = false;
    for (const auto& type : m_types) {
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
    for (const auto& field : fetchSorted<core::CustomField>(m_model.mainContext(), byOrderThenCreation())) {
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
    const auto fields = applicableFields();
    m_fieldsSection->setVisible(!fields.isEmpty());
    QList<QUuid> ids;
    for (const auto& field : fields)
        ids.append(field->id());
    // Rows are made again only when the fields offered change, so that
    // typing into one is never interrupted.
    if (ids != m_rowFields) {
        BulkEditorSupport::clearRows(m_fieldRows);
        m_rows.clear();
        m_rowFields = ids;
        for (const auto& field : fields) {
            const QUuid id = field->id();
            auto* row = new BulkCustomFieldRow(
                field,
                [this, id]() -> BulkCustomFieldRow::Change {
                    const auto& values = m_model.bulkChange().customValues;
                    const auto found = values.constFind(id);
                    return found == values.cend() ? BulkCustomFieldRow::Change() : *found;
                },
                [this, id](const BulkCustomFieldRow::Change& value) {
                    core::BulkChange change = m_model.bulkChange();
                    if (value)
                        change.customValues.insert(id, *value);
                    else
                        change.customValues.remove(id);
                    m_model.setBulkChange(change);
                },
                foundation::Locale::current(), m_fieldsSection);
            m_rows.append(row);
            m_fieldRows->addWidget(row);
        }
        return;
    }
    for (BulkCustomFieldRow* row : m_rows)
        row->refresh();
}

QList<std::shared_ptr<core::Folder>> BulkEditorAdditions::plainFolders() const
{
    return m_model.plainFolders();
}

QList<std::shared_ptr<core::Folder>> BulkEditorAdditions::selectionFolders() const
{
    auto folders = plainFolders();
    folders.removeIf([this](const auto& folder) { return !m_folderIDs.contains(folder->id()); });
    return folders;
}

void BulkEditorAdditions::addToFolder(const QUuid& folderID)
{
    core::BulkChange change = m_model.bulkChange();
    change.removeFolderIDs.remove(folderID);
    change.addFolderIDs.insert(folderID);
    m_model.setBulkChange(change);
}

void BulkEditorAdditions::removeFromFolder(const QUuid& folderID)
{
    core::BulkChange change = m_model.bulkChange();
    change.addFolderIDs.remove(folderID);
    change.removeFolderIDs.insert(folderID);
    m_model.setBulkChange(change);
}

void BulkEditorAdditions::refreshFolders()
{
    const core::BulkChange& change = m_model.bulkChange();
    const auto folders = plainFolders();
    m_foldersSection->setVisible(!folders.isEmpty());
    BulkEditorSupport::clearRows(m_folderRows);
    const auto dropFrom = [this](QSet<QUuid> core::BulkChange::*set, const QUuid& id) {
        return [this, set, id] {
            core::BulkChange pending = m_model.bulkChange();
            (pending.*set).remove(id);
            m_model.setBulkChange(pending);
        };
    };
    for (const auto& folder : folders) {
        if (change.addFolderIDs.contains(folder->id()))
            m_folderRows->addWidget(new PendingChangeRow(
                folder->symbolName(), tr("Add to “%1”").arg(BulkEditorSupport::isolated(folder->name())),
                dropFrom(&core::BulkChange::addFolderIDs, folder->id()), m_foldersSection));
    }
    for (const auto& folder : folders) {
        if (change.removeFolderIDs.contains(folder->id()))
            m_folderRows->addWidget(new PendingChangeRow(
                QStringLiteral("minus.circle"),
                tr("Remove from “%1”").arg(BulkEditorSupport::isolated(folder->name())),
                dropFrom(&core::BulkChange::removeFolderIDs, folder->id()), m_foldersSection));
    }

    QMenu* add = BulkEditorSupport::freshMenu(m_addToFolder);
    for (const auto& folder : folders) {
        const QUuid id = folder->id();
        if (!change.addFolderIDs.contains(id))
            add->addAction(Symbols::icon(folder->symbolName()), SheetSupport::menuText(folder->name()), this,
                           [this, id] { addToFolder(id); });
    }
    QMenu* remove = BulkEditorSupport::freshMenu(m_removeFromFolder);
    for (const auto& folder : selectionFolders()) {
        const QUuid id = folder->id();
        if (!change.removeFolderIDs.contains(id))
            remove->addAction(Symbols::icon(folder->symbolName()), SheetSupport::menuText(folder->name()),
                              this, [this, id] { removeFromFolder(id); });
    }
    m_addToFolder->setEnabled(!add->isEmpty());
    m_removeFromFolder->setEnabled(!remove->isEmpty());
}

} // namespace qb::ui
