#include "AgentFiles.h"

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
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace qb::ui::AgentCommands {

using agent::AgentReply;
using foundation::JsonValue;

namespace {

const QString tooLarge = QStringLiteral("That file is too large: the most is 100 MB.");

void checkFile(const QByteArray& bytes)
{
    if (bytes.size() > AgentDownload::largestFile)
        throw AgentFailure{tooLarge};
    if (capture::detect(bytes) == capture::FileKind::unknown)
        throw AgentFailure{QStringLiteral("That file isn't a photo or a PDF.")};
}

// A file name from an address's last path component: decoded, without
// separators, control characters or leading dots; none when nothing is left.
std::optional<QString> cleanName(const QUrl& address)
{
    QString name = address.fileName(QUrl::FullyDecoded);
    QString kept;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            continue;
        kept.append(c);
    }
    while (kept.startsWith(u'.'))
        kept.remove(0, 1);
    kept = kept.trimmed();
    return kept.isEmpty() ? std::nullopt : std::optional<QString>(kept);
}

void saveWithoutStep(LibraryModel& model)
{
    if (!SaveStatus::shared().save(model.mainContext()).ok()) {
        QString reason = SaveStatus::shared().failure();
        if (reason.isEmpty())
            reason = QStringLiteral("the library refused it");
        throw AgentFailure{QStringLiteral("Tallyworth couldn't save that: %1.").arg(reason)};
    }
    model.reloadAfterChange();
}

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

// A capture's receipt is saved once its file is ready, off this thread:
// the answer waits for that (a while at most), so that a save that fails
// is told as a failure rather than as a receipt that never appears.
void confirmStored(const QList<QUuid>& created, LibraryModel& model, CaptureCoordinator& capture)
{
    if (created.isEmpty())
        return;
    QPointer<CaptureCoordinator> guard(&capture);
    if (capture.isAttaching()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&capture, &CaptureCoordinator::filesAttached, &loop, [&] {
            if (!guard || !guard->isAttaching())
                loop.quit();
        });
        QObject::connect(&capture, &QObject::destroyed, &loop, &QEventLoop::quit);
        limit.start(120'000);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!guard || guard->isAttaching())
            return; // still preparing: the agent finds it later with get_receipts
    }
    objectstore::ModelContext reader(*model.container());
    for (const QUuid& id : created) {
        auto stored = reader.fetchCount(
            objectstore::FetchDescriptor::of<core::Receipt>(core::Receipt::idPredicate(id)));
        if (stored && *stored > 0)
            continue;
        QString reason = SaveStatus::shared().failure();
        if (reason.isEmpty())
            throw AgentFailure{QStringLiteral("Tallyworth couldn't add that file.")};
        throw AgentFailure{QStringLiteral("Tallyworth couldn't save that: %1.").arg(reason)};
    }
}

} // namespace

QString requiredString(const JsonValue& arguments, QStringView key)
{
    const std::optional<QString> text = optionalString(arguments, key);
    if (!text || text->isEmpty())
        throw AgentFailure{QStringLiteral("%1 is needed.").arg(key)};
    return *text;
}

IncomingFile incomingFile(const JsonValue& arguments)
{
    IncomingFile file;
    if (const auto name = optionalString(arguments, u"name"); name && !name->isEmpty())
        file.name = *name;

    const JsonValue* data = arguments.find(u"data_base64");
    if (data && data->type() == JsonValue::Type::string) {
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(data->toString().toLatin1(), QByteArray::Base64Encoding);
        // Line breaks and other characters outside the alphabet are skipped.
        if (!decoded || decoded.decoded.isEmpty())
            throw AgentFailure{QStringLiteral("data_base64 isn't valid base64.")};
        file.bytes = decoded.decoded;
        checkFile(file.bytes);
        return file;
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
            QStringLiteral("Only http and https addresses can be downloaded. Tallyworth is "
                           "sandboxed, so send a local file as data_base64, or on the command line "
                           "with --file -.")};
    }
    AgentDownload::Outcome downloaded = AgentDownload::fetch(address);
    if (downloaded.failure == AgentDownload::Failure::tooLarge)
        throw AgentFailure{tooLarge};
    if (downloaded.failure != AgentDownload::Failure::none)
        throw AgentFailure{QStringLiteral("Couldn't download %1.").arg(*text)};
    if (!file.name)
        file.name = cleanName(address);
    file.bytes = std::move(downloaded.bytes);
    checkFile(file.bytes);
    return file;
}

std::optional<QByteArray> jpegData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 80))
        return std::nullopt;
    return bytes;
}

AgentReply addAttachment(const JsonValue& arguments, LibraryModel& model)
{
    const QString receiptText = requiredString(arguments, u"receipt");
    (void)liveReceipt(receiptText, model);
    QPointer<LibraryModel> guard(&model);
    const IncomingFile file = incomingFile(arguments);
    if (!guard)
        throw AgentFailure{QStringLiteral("The library closed while the file downloaded.")};
    // Looked up again: the person may have moved it meanwhile.
    const auto receipt = liveReceipt(receiptText, model);
    std::shared_ptr<core::ReceiptAttachment> attachment;
    {
        foundation::UndoRegistrationPause pause(model.mainContext().undoManager());
        auto attached =
            capture::AttachmentActions::attachData(file.bytes, file.name.value_or(QString()), *receipt);
        if (!attached)
            throw AgentFailure{QStringLiteral("That file isn't a photo or a PDF.")};
        attachment = *attached;
        saveWithoutStep(model);
    }
    return AgentReply::withResult(
        JsonValue::Object{{QStringLiteral("attachment"), foundation::uuid::toString(attachment->id())}});
}

AgentReply captureReceipt(const JsonValue& arguments, LibraryModel& model, CaptureCoordinator* capture)
{
    if (!capture)
        throw AgentFailure{
            QStringLiteral("Tallyworth's library isn't open yet. Open the app, then try again.")};
    const std::optional<QString> bookText = optionalString(arguments, u"book");
    const bool namesBook = bookText && !bookText->isEmpty();
    if (namesBook)
        (void)bookNamed(*bookText, model);
    QPointer<LibraryModel> guard(&model);
    QPointer<CaptureCoordinator> captureGuard(capture);
    const IncomingFile file = incomingFile(arguments);
    if (!guard || !captureGuard)
        throw AgentFailure{QStringLiteral("The library closed while the file downloaded.")};
    const std::shared_ptr<core::Book> book = namesBook ? bookNamed(*bookText, model) : nullptr;
    CaptureCoordinator::IntakeResult result;
    {
        foundation::UndoRegistrationPause pause(model.mainContext().undoManager());
        result = capture->intakeFiles({CaptureCoordinator::LoadedFile{file.bytes, file.name}}, book, false,
                                      std::nullopt, std::nullopt, true);
    }
    if (!result.tookAnything()) {
        throw AgentFailure{
            QStringLiteral("Tallyworth couldn't add %1.")
                .arg(result.skipped.isEmpty() ? QStringLiteral("that file") : result.skipped.first())};
    }
    confirmStored(result.created, model, *capture);
    JsonValue::Array created;
    for (const QUuid& id : result.created)
        created.emplace_back(foundation::uuid::toString(id));
    const bool beingRead = !result.created.isEmpty();
    return AgentReply::withResult(JsonValue::Object{{QStringLiteral("created"), std::move(created)},
                                                    {QStringLiteral("being_read"), beingRead}});
}

AgentReply getAttachment(const JsonValue& arguments, LibraryModel& model)
{
    const QString text = requiredString(arguments, u"attachment");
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
    const auto blob = attachment->blob();
    if (!blob || !blob->data())
        throw AgentFailure{QStringLiteral("That file hasn't downloaded to this computer yet.")};
    const QString name = attachment->originalFilename().value_or(QStringLiteral("receipt"));
    const JsonValue* fullSize = arguments.find(u"full_size");
    const bool wantsFullSize = fullSize && fullSize->type() == JsonValue::Type::boolean && fullSize->toBool();
    if (!wantsFullSize) {
        if (const auto image = capture::AttachmentActions::previewImage(*attachment, true, 1600)) {
            if (const auto jpeg = jpegData(*image)) {
                AgentReply reply;
                reply.attachment = agent::AgentReply::Attachment{name, QStringLiteral("image/jpeg"), *jpeg};
                return reply;
            }
        }
    }
    AgentReply reply;
    reply.attachment =
        agent::AgentReply::Attachment{name, mimeTypeOf(attachment->contentType()), *blob->data()};
    return reply;
}

} // namespace qb::ui::AgentCommands
