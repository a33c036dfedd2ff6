#include "FilingVocabulary.h"

#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SavedChange.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <utility>

namespace qb::ui {

using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;

namespace {

std::vector<SortDescriptor> orderThenName()
{
    return {SortDescriptor{QStringLiteral("sortOrder"), true},
            SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}};
}

template <typename Model>
objectstore::StoreResult<QList<std::shared_ptr<Model>>> fetched(objectstore::ModelContext& context,
                                                                std::vector<SortDescriptor> order)
{
    return context.fetch<Model>(FetchDescriptor::of<Model>(std::nullopt, std::move(order)));
}

bool wroteAny(const objectstore::SaveInfo& info, const QSet<QString>& entities)
{
    for (const auto* ids : {&info.inserted, &info.updated, &info.deleted}) {
        for (const objectstore::PersistentIdentifier& id : *ids) {
            if (entities.contains(id.entityName))
                return true;
        }
    }
    return false;
}

} // namespace

FilingVocabulary& FilingVocabulary::of(LibraryModel& model)
{
    if (auto* found = model.findChild<FilingVocabulary*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new FilingVocabulary(model);
}

FilingVocabulary::FilingVocabulary(LibraryModel& model)
    : QObject(&model)
    , model_(model)
    , entities_{core::ReceiptCategory::schemaMetadata().name(), core::Book::schemaMetadata().name(),
                core::DocumentType::schemaMetadata().name(),    core::PaymentCard::schemaMetadata().name(),
                core::CustomField::schemaMetadata().name(),     core::ReceiptTag::schemaMetadata().name()}
    , heard_(std::make_shared<Heard>())
{
    // The library's own notice of each save, on the saving thread as it
    // commits: a list read right after a save here (a category made and
    // saved in a sheet) is read afresh, and the save is counted before the
    // model's notice of it (told through every library's notice, which comes
    // after this one) can reach this thread.
    objectstore::ContainerChanges* saves = model.container()->changes();
    savesHeard_ = connect(
        saves, &objectstore::ContainerChanges::didSave, saves,
        [heard = heard_, entities = entities_](const objectstore::SaveInfo& info) {
            if (!savedChange(info).receiptsOnly)
                ++heard->savesOfMore;
            if (wroteAny(info, entities))
                heard->vocabularySaved = true;
        },
        Qt::DirectConnection);
    connect(&model, &LibraryModel::dataVersionChanged, this, &FilingVocabulary::judgeDataChange);
}

FilingVocabulary::~FilingVocabulary()
{
    disconnect(savesHeard_);
}

void FilingVocabulary::judgeDataChange()
{
    if (model_.lastDataChange().receiptsOnly)
        return;
    // A change of more than receipts: one of this library's saves, judged
    // as it committed, or one nothing here saved.
    if (heard_->savesOfMore.load() > savesExplained_)
        ++savesExplained_;
    else
        unexplained_ = true;
}

void FilingVocabulary::drop()
{
    categories_.reset();
    books_.reset();
    documentTypes_.reset();
    cards_.reset();
    customFields_.reset();
    tags_.reset();
}

template <typename Model, typename Read>
QList<std::shared_ptr<Model>> FilingVocabulary::kept(Kept<Model>& list, Read read)
{
    // Whatever was heard since the lists were read, they are read afresh;
    // notices that come later for what was heard before change nothing.
    if (heard_->vocabularySaved.exchange(false) || std::exchange(unexplained_, false))
        drop();
    auto& context = model_.mainContext();
    // While the context holds unsaved objects of the kind, the fetch reads
    // them: read with them, and kept only as the store has them.
    const bool unsaved = context.hasChanges(Model::schemaMetadata());
    if (list && !unsaved)
        return *list;
    ++fetches_;
    auto rows = read(context);
    if (!rows.ok())
        return {};
    if (!unsaved)
        list = *rows;
    return *rows;
}

QList<std::shared_ptr<core::ReceiptCategory>> FilingVocabulary::categories()
{
    return kept(categories_, [](objectstore::ModelContext& context) {
        return fetched<core::ReceiptCategory>(context, orderThenName());
    });
}

QList<std::shared_ptr<core::Book>> FilingVocabulary::books()
{
    return kept(books_, [](objectstore::ModelContext& context) {
        return fetched<core::Book>(context, orderThenName());
    });
}

QList<std::shared_ptr<core::DocumentType>> FilingVocabulary::documentTypes()
{
    return kept(documentTypes_,
                [](objectstore::ModelContext& context) { return core::DocumentTypes::allTypes(context); });
}

QList<std::shared_ptr<core::PaymentCard>> FilingVocabulary::cards()
{
    return kept(cards_,
                [](objectstore::ModelContext& context) { return core::PaymentCards::allCards(context); });
}

QList<std::shared_ptr<core::CustomField>> FilingVocabulary::customFields()
{
    return kept(customFields_,
                [](objectstore::ModelContext& context) { return core::CustomFields::allFields(context); });
}

QList<std::shared_ptr<core::ReceiptTag>> FilingVocabulary::tags()
{
    return kept(tags_, [](objectstore::ModelContext& context) {
        return fetched<core::ReceiptTag>(
            context, {SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::standard}});
    });
}

} // namespace qb::ui
