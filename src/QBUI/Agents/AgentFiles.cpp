/*
 * Brings files from agents into the library and hands stored ones back. A file arrives as base64
 * text or as a web address; both routes check its size and kind, then pass it to a continuation
 * that attaches it to a receipt or starts a new one. With a download, that continuation runs long
 * after the command returned, so it holds the library weakly, looks receipts and books up again
 * and throws only inside the answer's guard. A new receipt is answered once its save can be
 * checked, while fetching an attachment answers directly.
 */
#include "AgentFiles.h"

#include "AgentChanges.h"
#include "AgentDownload.h"
#include "AgentFailure.h"
#include "AgentReaders.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCapture/Attachments/FileKind.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QBuffer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace qb::ui::AgentCommands {

using agent::AgentReply;
using foundation::JsonValue;

namespace {

// Used for a file sent inline as well as for a download. The 100 MB are counted in units of
// 1,048,576 bytes, which makes 104,857,600.
const QString tooLarge = QStringLiteral("That file is too large: the most is 100 MB.");

// The kind is judged from the bytes, never from a name or a type the sender claims. A file of
// exactly the largest size passes.
void checkFile(const QByteArray& bytes)
{
    if (bytes.size() > AgentDownload::largestFile)
        throw AgentFailure{tooLarge};
    if (capture::detect(bytes) == capture::FileKind::unknown)
        throw AgentFailure{QStringLiteral("That file isn't a photo or a PDF.")};
}

// The caller keeps undo registration paused around this as well as around the change itself. The
// model is reloaded after the save, so that it shows the outcome.
void saveWithoutStep(LibraryModel& model)
{
    saveChangeOrTakeBack(model);
    model.reloadAfterChange();
}

// Works backwards: tries each known kind until one has this content type, then names its MIME
// type. A content type that no kind has goes out as plain bytes.
QString mimeTypeOf(const QString& contentType)
{
    using capture::FileKind;
    for (const FileKind kind : foundation::allCases<FileKind>()) {
        if (kind == FileKind::unknown || capture::contentType(kind) != contentType)
            continue;
        switch (kind) {
        case FileKind::pdf:
            return QStringLiteral("application/pdf");
        case FileKind::jpeg:
            return QStringLiteral("image/jpeg");
        case FileKind::png:
            return QStringLiteral("image/png");
        case FileKind::tiff:
            return QStringLiteral("image/tiff");
        case FileKind::heic:
            return QStringLiteral("image/heic");
        case FileKind::gif:
            return QStringLiteral("image/gif");
        case FileKind::unknown:
            break;
        }
    }
    return QStringLiteral("application/octet-stream");
}

// Whether the receipts a capture made are in the store; refuses with the
// save's failure when one is not.
void checkStored(const QList<QUuid>& created, LibraryModel& model, CaptureCoordinator& capture)
{
    // A context of its own on the same container, so that the count comes from the store and not
    // from objects the main context still holds unsaved.
    objectstore::ModelContext reader(*model.container());
    for (const QUuid& id : created) {
        auto stored = reader.fetchCount(
            objectstore::FetchDescriptor::of<core::Receipt>(core::Receipt::idPredicate(id)));
        // A count that fails is treated like a count of 0: the receipt is not reported as stored
        // unless that was seen.
        if (stored && *stored > 0)
            continue;
        // Given up, so that nothing of it is saved later.
        QString reason = capture.takeAbandonedCapture(id).value_or(SaveStatus::shared().failure());
        // The reason comes from the abandoned capture if it has one, otherwise from the shared
        // save status. Both may be empty, and then the sentence makes do without a reason.
        if (reason.isEmpty())
            throw AgentFailure{QStringLiteral("Tallyworth couldn't add that file.")};
        throw AgentFailure{QStringLiteral("Tallyworth couldn't save that: %1.").arg(reason)};
    }
}

// A capture's receipt is saved once its file is ready, off this thread:
// the answer waits for that (a while at most), so that a save that fails
// is told as a failure rather than as a receipt that never appears.
void answerOnceStored(const QList<QUuid>& created, LibraryModel& model, CaptureCoordinator& capture,
                      const AgentAnswer& answer, agent::AgentReply reply)
{
    // Held weakly because up to two minutes can pass before settle() runs, and the window may
    // close meanwhile.
    const QPointer<LibraryModel> library(&model);
    const QPointer<CaptureCoordinator> coordinator(&capture);
    const auto settle = [library, coordinator, created, answer, reply] {
        // Still preparing (or closed): the agent finds it later with get_receipts.
        if (!library || !coordinator || coordinator->isAttaching())
            return answer(reply);
        // This can run from a signal or a timer, where no command is left to catch what
        // checkStored() throws.
        answer.guarded([&] {
            checkStored(created, *library, *coordinator);
            answer(reply);
        });
    };
    // Nothing to wait for: either no receipt was made or the files are already attached. The check
    // then happens before this returns.
    if (created.isEmpty() || !capture.isAttaching())
        return settle();
    // Has no parent and is deleted by finish(). It is the context of all three connections and the
    // parent of the timer, so its deletion ends them together.
    auto* waiter = new QObject;
    auto* limit = new QTimer(waiter);
    limit->setSingleShot(true);
    const auto finish = [waiter, settle, answer, reply](bool closed) {
        // Several signals can arrive before the deferred deletion happens. The mark sits on the
        // waiter because `finish` is copied into each connection, and the copies share nothing
        // else.
        if (waiter->property("settled").toBool())
            return;
        waiter->setProperty("settled", true);
        waiter->deleteLater();
        // A coordinator going away is asked nothing more.
        if (closed)
            return answer(reply);
        settle();
    };
    QObject::connect(&capture, &CaptureCoordinator::filesAttached, waiter, [coordinator, finish] {
        // The signal may come while other files are still being attached, so the wait ends only
        // when none is left.
        if (!coordinator || !coordinator->isAttaching())
            finish(false);
    });
    QObject::connect(&capture, &QObject::destroyed, waiter, [finish] { finish(true); });
    QObject::connect(limit, &QTimer::timeout, waiter, [finish] { finish(false); });
    // After 120,000 ms the agent gets its reply even so. If files are still being attached by
    // then, settle() skips the check of the store.
    limit->start(120'000);
}

} // namespace

// An empty string counts as missing, so callers can use the result without testing it again.
QString requiredString(const JsonValue& arguments, QStringView key)
{
    const std::optional<QString> text = optionalString(arguments, key);
    if (!text || text->isEmpty())
        throw AgentFailure{QStringLiteral("%1 is needed.").arg(key)};
    return *text;
}

// Suggests a file name from the last part of the path: "/files/bill.pdf/" gives "bill.pdf", and
// "/" gives nothing. The path is decoded before it is split, so an encoded slash separates too.
std::optional<QString> nameFromAddress(const QUrl& address)
{
    QString path = address.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    QString kept;
    for (const QChar c : path.mid(path.lastIndexOf(u'/') + 1)) {
        // Backslashes and control characters are dropped, since the result is used as a file name.
        if (c == u'\\' || c.category() == QChar::Other_Control)
            continue;
        kept.append(c);
    }
    // Leading dots go, so ".bill.pdf" becomes "bill.pdf" and a name made of dots alone ends up as
    // none.
    while (kept.startsWith(u'.'))
        kept.remove(0, 1);
    kept = kept.trimmed();
    return kept.isEmpty() ? std::nullopt : std::optional<QString>(kept);
}

// Calls `then` with a checked file: before returning for inline data, later for a download. It is
// not called when the file is refused.
void incomingFile(const JsonValue& arguments, const AgentAnswer& answer,
                  std::function<void(IncomingFile)> then)
{
    IncomingFile file;
    if (const auto name = optionalString(arguments, u"name"); name && !name->isEmpty())
        file.name = *name;

    const JsonValue* data = arguments.find(u"data_base64");
    // Inline data wins when both are given. A value that is not a string is passed over, and the
    // address is tried instead.
    if (data && data->type() == JsonValue::Type::string) {
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(data->toString().toLatin1(), QByteArray::Base64Encoding);
        // Line breaks and other characters outside the alphabet are skipped.
        if (!decoded || decoded.decoded.isEmpty())
            throw AgentFailure{QStringLiteral("data_base64 isn't valid base64.")};
        // No guard is needed on this route: the command is still running, so its caller receives
        // whatever checkFile() or `then` throws.
        file.bytes = decoded.decoded;
        checkFile(file.bytes);
        then(std::move(file));
        return;
    }

    const std::optional<QString> text = optionalString(arguments, u"url");
    if (!text || text->isEmpty()) {
        throw AgentFailure{QStringLiteral(
            "Give url or data_base64, or on the command line --file - with the file on stdin.")};
    }
    const QUrl address(*text, QUrl::StrictMode);
    // The scheme as written: an address would lower-case it.
    const QString scheme = text->section(u':', 0, 0);
    if (!address.isValid() || (scheme != u"http" && scheme != u"https")) {
        throw AgentFailure{
            QStringLiteral("Only http and https addresses can be downloaded. Send a file from this "
                           "computer as data_base64, or on the command line with --file and its path.")};
    }
    // Keeps the address as typed for the error message and the parsed one for the name. The lambda
    // is mutable so that the file and its bytes can be moved on rather than copied.
    AgentDownload::fetch(address, [answer, then = std::move(then), file = std::move(file), address,
                                   url = *text](AgentDownload::Outcome downloaded) mutable {
        answer.guarded([&] {
            // Tested before the general failure, which would otherwise hide the more useful
            // sentence.
            if (downloaded.failure == AgentDownload::Failure::tooLarge)
                throw AgentFailure{tooLarge};
            if (downloaded.failure != AgentDownload::Failure::none)
                throw AgentFailure{QStringLiteral("Couldn't download %1.").arg(url)};
            // A name the agent gave is kept. Otherwise the name comes from the address first asked
            // for, not from where redirects ended.
            if (!file.name)
                file.name = nameFromAddress(address);
            file.bytes = std::move(downloaded.bytes);
            checkFile(file.bytes);
            then(std::move(file));
        });
    });
}

// The buffer writes straight into `bytes`. Empty when the image can't be encoded, which lets
// getAttachment() fall back to the stored file.
std::optional<QByteArray> jpegData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 80))
        return std::nullopt;
    return bytes;
}

void addAttachment(const JsonValue& arguments, LibraryModel& model, const AgentAnswer& answer)
{
    // The receipt is looked up now only to refuse an unknown one before anything is downloaded, so
    // the result is dropped.
    const QString receiptText = requiredString(arguments, u"receipt");
    (void)liveReceipt(receiptText, model);
    const QPointer<LibraryModel> library(&model);
    incomingFile(arguments, answer, [library, receiptText, answer](IncomingFile file) {
        if (!library)
            throw AgentFailure{QStringLiteral("The library closed while the file downloaded.")};
        // Looked up again: the person may have moved it meanwhile.
        const auto receipt = liveReceipt(receiptText, *library);
        // Comes before the attachment is made and before undo is paused, so that edits already
        // pending are dealt with apart from this change.
        saveBeforeChange(*library);
        std::shared_ptr<core::ReceiptAttachment> attachment;
        {
            // Lasts to the end of the block, so attaching, clearing the name and saving all stay
            // out of the undo history.
            foundation::UndoRegistrationPause pause(library->mainContext().undoManager());
            // A file sent without a name keeps none: it goes out as "receipt".
            auto attached =
                capture::AttachmentActions::attachData(file.bytes, file.name.value_or(QString()), *receipt);
            if (!attached)
                throw AgentFailure{QStringLiteral("That file isn't a photo or a PDF.")};
            attachment = *attached;
            // attachData() was given an empty string for the missing name, so the name is
            // explicitly cleared to none.
            if (!file.name)
                attachment->setOriginalFilename(std::nullopt);
            saveWithoutStep(*library);
        }
        answer(AgentReply::withResult(
            JsonValue::Object{{QStringLiteral("attachment"), foundation::uuid::toString(attachment->id())}}));
    });
}

void captureReceipt(const JsonValue& arguments, LibraryModel& model, CaptureCoordinator* capture,
                    const AgentAnswer& answer)
{
    // The coordinator may be null, so this is tested before the arguments are looked at.
    if (!capture)
        throw AgentFailure{
            QStringLiteral("Tallyworth's library isn't open yet. Open the app, then try again.")};
    const std::optional<QString> bookText = optionalString(arguments, u"book");
    const bool namesBook = bookText && !bookText->isEmpty();
    // Refuses an unknown book before the download begins. The book itself is looked up again once
    // the file is there.
    if (namesBook)
        (void)bookNamed(*bookText, model);
    const QPointer<LibraryModel> library(&model);
    const QPointer<CaptureCoordinator> coordinator(capture);
    incomingFile(arguments, answer, [library, coordinator, namesBook, bookText, answer](IncomingFile file) {
        if (!library || !coordinator)
            throw AgentFailure{QStringLiteral("The library closed while the file downloaded.")};
        // Null when no book was named; the intake is then called without one.
        const std::shared_ptr<core::Book> book = namesBook ? bookNamed(*bookText, *library) : nullptr;
        saveBeforeChange(*library);
        CaptureCoordinator::IntakeResult result;
        {
            foundation::UndoRegistrationPause pause(library->mainContext().undoManager());
            result =
                coordinator->intakeForAgent({CaptureCoordinator::LoadedFile{file.bytes, file.name}}, book);
        }
        // Nothing was taken in, so there is no receipt to wait for. The first skipped entry names
        // the file, if there is one.
        if (!result.tookAnything()) {
            throw AgentFailure{
                QStringLiteral("Tallyworth couldn't add %1.")
                    .arg(result.skipped.isEmpty() ? QStringLiteral("that file") : result.skipped.first())};
        }
        JsonValue::Array created;
        for (const QUuid& id : result.created)
            created.emplace_back(foundation::uuid::toString(id));
        // True as soon as one receipt was made. If the intake took the file without making any,
        // `created` is an empty list and this is false.
        const bool beingRead = !result.created.isEmpty();
        // The reply is complete here but held back until the receipts can be checked in the store,
        // and a failed save replaces it with an error.
        answerOnceStored(
            result.created, *library, *coordinator, answer,
            AgentReply::withResult(JsonValue::Object{{QStringLiteral("created"), std::move(created)},
                                                     {QStringLiteral("being_read"), beingRead}}));
    });
}

AgentReply getAttachment(const JsonValue& arguments, LibraryModel& model)
{
    const QString text = requiredString(arguments, u"attachment");
    // Prepared once because two cases share it: text that isn't an identifier, and an identifier
    // that matches no attachment.
    const AgentFailure missing{QStringLiteral("There's no attachment %1.").arg(text)};
    const std::optional<QUuid> id = foundation::uuid::fromString(text);
    if (!id)
        throw missing;
    auto fetched = model.mainContext().fetch<core::ReceiptAttachment>(
        objectstore::FetchDescriptor::of<core::ReceiptAttachment>(core::ReceiptAttachment::idPredicate(*id)));
    if (!fetched)
        throw AgentFailure{fetched.error().description()};
    if (fetched->isEmpty())
        throw missing;
    const auto attachment = fetched->first();
    // The record can be present without its bytes, so both the blob and its data are tested before
    // either is used.
    const auto blob = attachment->blob();
    if (!blob || !blob->data())
        throw AgentFailure{QStringLiteral("That file hasn't downloaded to this computer yet.")};
    QString name = attachment->originalFilename().value_or(QString());
    if (name.isEmpty())
        name = QStringLiteral("receipt");
    const JsonValue* fullSize = arguments.find(u"full_size");
    // Only a real boolean true asks for the original. The text "true" or a number still gets the
    // preview.
    const bool wantsFullSize = fullSize && fullSize->type() == JsonValue::Type::boolean && fullSize->toBool();
    if (!wantsFullSize) {
        // If no preview can be made, or it can't be encoded as JPEG, control falls through to the
        // stored file, so a failed preview is not an error.
        if (const auto image = capture::AttachmentActions::previewImage(*attachment, true, 1600)) {
            if (const auto jpeg = jpegData(*image)) {
                AgentReply reply;
                reply.attachment = agent::AgentReply::Attachment{name, QStringLiteral("image/jpeg"), *jpeg};
                return reply;
            }
        }
    }
    AgentReply reply;
    // The untouched bytes, with the MIME type of the stored kind rather than the preview's JPEG.
    reply.attachment =
        agent::AgentReply::Attachment{name, mimeTypeOf(attachment->contentType()), *blob->data()};
    return reply;
}

} // namespace qb::ui::AgentCommands
