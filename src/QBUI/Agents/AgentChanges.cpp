/*
 * Carries out an agent's requests to add, edit, delete and restore receipts, and to undo or redo
 * such a step. Each changing command first reads and checks its whole request, throwing
 * AgentFailure on the first bad entry, and then gives performChange() a body that alters the
 * receipts and returns the inverse. performChange() keeps a fixed order: save what is pending, run
 * the body with undo registration paused, save again, reload the model, record the step with the
 * service. The first save is what allows a failure later on to be answered by rolling back the
 * whole main context. Undo and redo go to the service instead and answer through a callback.
 */
#include "AgentChanges.h"

#include "AgentFailure.h"
#include "AgentReaders.h"
#include "AgentReceiptState.h"
#include "AgentService.h"
#include "AgentValues.h"

#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Capture/NewReceiptType.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Reader/RecentlyDeleted.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QSet>

namespace qb::ui::AgentCommands {

using agent::AgentReply;
using foundation::JsonValue;
using Type = foundation::JsonValue::Type;
using ReceiptList = QList<std::shared_ptr<core::Receipt>>;

namespace {

// A step's name, as the Edit menu shows it ("Edit Receipt", "Edit 3
// Receipts"); the English table holds the form for one.
QString actionName(const char* text, qsizetype count)
{
    // translate() puts the count in place of %n and lets the loaded translation choose the plural
    // form by it; it takes an int, hence the cast.
    return QCoreApplication::translate("qb::ui::AgentCommands", text, nullptr, static_cast<int>(count));
}

// The array of `key` when it holds only objects; none otherwise.
std::optional<JsonValue::Array> objectArray(const JsonValue& arguments, QStringView key)
{
    // A missing key, a value of another type and an empty array all give none, so callers need one
    // refusal for the three and can count on at least one element.
    const JsonValue* value = arguments.find(key);
    if (!value || value->type() != Type::array || value->array().empty())
        return std::nullopt;
    // One element of another type refuses the whole array: [{...}, 5] gives none, not a list of
    // one.
    for (const JsonValue& element : value->array()) {
        if (element.type() != Type::object)
            return std::nullopt;
    }
    return value->array();
}

// A receipt named twice in one request cannot have one recorded state, so
// the request is refused before anything changes.
void refuseRepeats(const ReceiptList& receipts, const QStringList& texts, const QString& prefix = {})
{
    // The comparison is by the receipt's own id, so two spellings of one identifier still count as
    // a repeat. `texts` must run parallel to `receipts`, since the message quotes the caller's
    // text at the same index. When the first and third updates name one receipt, the message
    // begins "Update 3: ".
    QSet<QUuid> seen;
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        if (seen.contains(receipts.at(i)->id())) {
            throw AgentFailure{prefix.arg(i + 1) +
                               QStringLiteral("Receipt %1 is named more than once. Name each receipt once.")
                                   .arg(texts.at(i))};
        }
        seen.insert(receipts.at(i)->id());
    }
}

// Shared body of deleting and restoring: the inverse is built from the receipts' states on both
// sides of the move, so the same code serves both directions.
AgentInverse moveReceipts(const ReceiptList& receipts, bool toRecentlyDeleted)
{
    // Taken before the move, which changes these same shared objects; afterwards their earlier
    // state could no longer be read.
    AgentReceiptState::Map before = AgentReceiptState::snapshots(receipts);
    if (toRecentlyDeleted)
        core::RecentlyDeleted::moveToRecentlyDeleted(receipts, foundation::Date::now());
    else
        core::RecentlyDeleted::restore(receipts);
    return AgentReceiptState::inverse(std::move(before), AgentReceiptState::snapshots(receipts));
}

} // namespace

namespace {

// Words the failure from what SaveStatus holds at this moment, so it has to be called before
// takeBack(), which makes SaveStatus forget the context.
QString saveFailure()
{
    const QString reason = SaveStatus::shared().failure();
    return QStringLiteral("Tallyworth couldn't save that: %1.")
        .arg(reason.isEmpty() ? QStringLiteral("the library refused it") : reason);
}

// What the agent changed leaves the context again. The context held
// nothing unsaved before the change, so nothing is left for a retry.
void takeBack(LibraryModel& model)
{
    // The rollback drops everything unsaved in the main context, whoever made it. The reload comes
    // last so that the model reads the context as it is after the rollback.
    objectstore::ModelContext& context = model.mainContext();
    context.rollback();
    SaveStatus::shared().forget(context);
    model.reloadAfterChange();
}

} // namespace

void saveBeforeChange(LibraryModel& model)
{
    (void)model.saveNow();
    // What decides is whether anything is still unsaved, not what saveNow() returned: leftovers
    // here would be thrown away with the agent's change if takeBack() ran later.
    if (model.mainContext().hasChanges())
        throw AgentFailure{saveFailure()};
}

void saveChangeOrTakeBack(LibraryModel& model)
{
    if (SaveStatus::shared().save(model.mainContext()).ok())
        return;
    // The sentence is put together before takeBack() clears the save status it is drawn from.
    const AgentFailure failure{saveFailure()};
    takeBack(model);
    throw failure;
}

void performChange(const QString& name, const std::function<AgentInverse()>& body, LibraryModel& model,
                   AgentService& service)
{
    // The same context is saved, paused for undo and, on failure, rolled back; a body that changed
    // objects of another context would escape all three.
    objectstore::ModelContext& context = model.mainContext();
    // The person's pending edits are saved first, so they stay their own and
    // the agent's change is saved, or taken back, alone.
    saveBeforeChange(model);
    // Declared outside the block because it is handed to the service only after the pause has
    // ended.
    AgentInverse inverse;
    {
        // Lasts to the end of this block, so it covers the body, the save and a possible rollback.
        // The body's single changes register no undo of their own; the step recorded below stands
        // for all of them.
        foundation::UndoRegistrationPause pause(context.undoManager());
        // "Failed" has to mean "not done", now and at any later save.
        try {
            inverse = body();
        } catch (...) {
            // Half-done work is possible here, for example when the fifth of ten receipts throws,
            // so the four before it go too.
            takeBack(model);
            // A bare rethrow keeps the exception's type, by which AgentAnswer::guarded() tells an
            // AgentFailure from other errors.
            throw;
        }
        // Stands outside the try block because it takes the change back itself before it throws;
        // inside, takeBack() would run twice.
        saveChangeOrTakeBack(model);
    }
    model.reloadAfterChange();
    // Reached only after a successful save, so a change that was taken back never leaves a step to
    // undo.
    service.recordStep(name, model, std::move(inverse));
}

AgentReply addReceipts(const JsonValue& arguments, LibraryModel& model, AgentService& service)
{
    // objectArray() has already turned an empty array into none, so at least one receipt is added
    // from here on.
    const std::optional<JsonValue::Array> objects = objectArray(arguments, u"receipts");
    if (!objects)
        throw AgentFailure{QStringLiteral("receipts is needed: an array of key to value.")};
    if (objects->size() > 1000)
        throw AgentFailure{QStringLiteral("Add at most 1000 receipts at a time.")};
    objectstore::ModelContext& context = model.mainContext();
    // The base currency serves twice: for reading the amounts given and as the starting currency
    // of each new receipt.
    auto settings = core::LibrarySettings::current(context, core::fromRegionCode(std::nullopt));
    if (!settings)
        throw AgentFailure{settings.error().description()};
    const QString baseCurrency = (*settings)->baseCurrencyCode();

    // Every entry is parsed before performChange() starts. If the seventh of ten is wrong, the
    // agent hears "Receipt 7: " and the reason, and none of the ten is made.
    QList<ChangeList> lists;
    for (qsizetype i = 0; i < static_cast<qsizetype>(objects->size()); ++i) {
        try {
            lists.append(parseValues(objects->at(static_cast<size_t>(i)), baseCurrency, model));
        } catch (const AgentFailure& failure) {
            throw AgentFailure{QStringLiteral("Receipt %1: ").arg(i + 1) + failure.message};
        }
    }

    // Filled by the body through its reference capture. That is sound because performChange() runs
    // the body before it returns, while these locals still exist.
    JsonValue::Array ids;
    performChange(
        actionName(QT_TRANSLATE_N_NOOP("qb::ui::AgentCommands", "Add %n Receipts"), lists.size()),
        [&] {
            ReceiptList made;
            AgentReceiptState::Map before;
            // Read once, so all receipts of one request share the same purchase date when none is
            // given.
            const foundation::Date now = foundation::Date::now();
            for (const ChangeList& changes : lists) {
                auto receipt = core::Receipt::make(foundation::Decimal(0), baseCurrency);
                // Starting values come first and applyChanges() last, so that what the agent gave
                // is laid over them.
                receipt->setPurchaseDate(now);
                receipt->setReviewState(core::ReviewState::needsReview);
                context.insert(receipt);
                // A library file's new receipts take that library's own type.
                core::assignNewReceiptType(*receipt, context, model.defaultsSuffix());
                applyChanges(changes, receipt, true, model);
                made.append(receipt);
                // No earlier state is noted as nullopt: the receipt did not exist before this
                // step, which sets an addition apart from an edit in the inverse.
                before.append({receipt->id(), std::nullopt});
                ids.emplace_back(foundation::uuid::toString(receipt->id()));
            }
            // The later states are taken after the loop, when each receipt has all its values.
            return AgentReceiptState::inverse(std::move(before), AgentReceiptState::snapshots(made));
        },
        model, service);
    // Counted before the reply below moves the array away.
    const auto count = static_cast<long long>(ids.size());
    return AgentReply::withResult(
        JsonValue::Object{{QStringLiteral("added"), count}, {QStringLiteral("ids"), std::move(ids)}});
}

AgentReply updateReceipts(const JsonValue& arguments, LibraryModel& model, AgentService& service)
{
    const std::optional<JsonValue::Array> updates = objectArray(arguments, u"updates");
    if (!updates)
        throw AgentFailure{QStringLiteral("updates is needed.")};
    if (updates->size() > 1000)
        throw AgentFailure{QStringLiteral("Change at most 1000 receipts at a time.")};

    // These three lists share one index: entry i holds the receipt, the text that named it and its
    // parsed values. They are appended together, only after everything that can throw for that
    // entry.
    ReceiptList receipts;
    QStringList texts;
    QList<ChangeList> lists;
    for (qsizetype i = 0; i < static_cast<qsizetype>(updates->size()); ++i) {
        const JsonValue& update = updates->at(static_cast<size_t>(i));
        try {
            const JsonValue* idValue = update.find(u"receipt");
            // A missing or non-string identifier becomes empty text and is left to liveReceipt()
            // to judge.
            const QString text = idValue && idValue->type() == Type::string ? idValue->toString() : QString();
            auto receipt = liveReceipt(text, model);
            const JsonValue* values = update.find(u"values");
            if (!values || values->type() != Type::object || values->object().empty())
                throw AgentFailure{QStringLiteral("values is needed.")};
            // Values are read against the receipt's own currency, not the library's base currency
            // as in addReceipts().
            lists.append(parseValues(*values, receipt->currencyCode(), model));
            receipts.append(receipt);
            texts.append(text);
        } catch (const AgentFailure& failure) {
            throw AgentFailure{QStringLiteral("Update %1: ").arg(i + 1) + failure.message};
        }
    }
    // Two updates of one receipt are refused, not merged, even when they set different values.
    refuseRepeats(receipts, texts, QStringLiteral("Update %1: "));

    performChange(
        actionName(QT_TRANSLATE_N_NOOP("qb::ui::AgentCommands", "Edit %n Receipts"), receipts.size()),
        [&] {
            // Has to come before the loop, which writes to these same receipts.
            AgentReceiptState::Map before = AgentReceiptState::snapshots(receipts);
            for (qsizetype i = 0; i < receipts.size(); ++i)
                applyChanges(lists.at(i), receipts.at(i), false, model);
            return AgentReceiptState::inverse(std::move(before), AgentReceiptState::snapshots(receipts));
        },
        model, service);
    return AgentReply::withResult(
        JsonValue::Object{{QStringLiteral("updated"), static_cast<long long>(receipts.size())}});
}

// Nothing is erased: the receipts move to Recently Deleted, from where restoreReceipts() can bring
// them back. One identifier that cannot be resolved refuses the whole request, as the lookups
// precede performChange().
AgentReply deleteReceipts(const JsonValue& arguments, LibraryModel& model, AgentService& service)
{
    const QStringList texts = stringList(arguments, u"receipts");
    ReceiptList receipts;
    for (const QString& text : texts)
        receipts.append(liveReceipt(text, model));
    if (receipts.isEmpty())
        throw AgentFailure{QStringLiteral("receipts is needed: their IDs.")};
    refuseRepeats(receipts, texts);
    performChange(
        actionName(QT_TRANSLATE_N_NOOP("qb::ui::AgentCommands", "Delete %n Receipts"), receipts.size()),
        [&] { return moveReceipts(receipts, true); }, model, service);
    return AgentReply::withResult(JsonValue::Object{
        {QStringLiteral("moved_to_recently_deleted"), static_cast<long long>(receipts.size())}});
}

AgentReply restoreReceipts(const JsonValue& arguments, LibraryModel& model, AgentService& service)
{
    const QStringList texts = stringList(arguments, u"receipts");
    ReceiptList receipts;
    // Looked up with receiptByID(), not liveReceipt(), because the receipts wanted here are
    // deleted ones; the loop below then insists on that.
    for (const QString& text : texts)
        receipts.append(receiptByID(text, model));
    if (receipts.isEmpty())
        throw AgentFailure{QStringLiteral("receipts is needed: their IDs.")};
    // One receipt without a deletion date refuses the request for all, so a restore is never
    // partly done.
    for (const auto& receipt : receipts) {
        if (!receipt->deletedAt()) {
            throw AgentFailure{QStringLiteral("Receipt %1 isn't in Recently Deleted.")
                                   .arg(foundation::uuid::toString(receipt->id()))};
        }
    }
    refuseRepeats(receipts, texts);
    performChange(
        actionName(QT_TRANSLATE_N_NOOP("qb::ui::AgentCommands", "Restore %n Receipts"), receipts.size()),
        [&] { return moveReceipts(receipts, false); }, model, service);
    return AgentReply::withResult(
        JsonValue::Object{{QStringLiteral("restored"), static_cast<long long>(receipts.size())}});
}

void undo(const JsonValue& arguments, AgentService& service, const AgentAnswer& answer)
{
    // Only the exact text "redo" asks for a redo; other text, or none, means undo.
    const bool redo = optionalString(arguments, u"action") == QStringLiteral("redo");
    // Captures copies, since the service may call it after undo() has returned. Copies of the
    // answer share one state, so the reply still goes out once.
    const auto answered = [answer, redo](const AgentService::StepOutcome& outcome) {
        if (outcome.failure)
            return answer(AgentReply::withError(*outcome.failure));
        // Neither a failure nor a name means that there was no step to run, which the agent hears
        // as an error, not as an empty success.
        if (!outcome.name) {
            return answer(AgentReply::withError(
                redo ? QStringLiteral("There's no agent's change to redo.")
                     : QStringLiteral("There's no agent's change to undo. The person may have changed "
                                      "something since: they can use Undo in Tallyworth.")));
        }
        answer(AgentReply::withResult(
            JsonValue::Object{{redo ? QStringLiteral("redone") : QStringLiteral("undone"), *outcome.name}}));
    };
    if (redo)
        service.redoStep(answered);
    else
        service.undoStep(answered);
}

} // namespace qb::ui::AgentCommands
