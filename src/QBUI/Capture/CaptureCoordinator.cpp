#include "CaptureCoordinator.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/RegionProfile.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::ui {

namespace {

// Reads a regular file of at most `limit` bytes. Links are resolved first;
// what is not a regular file once opened (a folder, a pipe, a device) is
// refused without blocking on it.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit, QString* refusal)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) {
        *refusal = CaptureCoordinator::tr("The file could not be found.");
        return std::nullopt;
    }
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *refusal = CaptureCoordinator::tr("The file could not be opened.");
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *refusal = CaptureCoordinator::tr("It is not a file.");
        return std::nullopt;
    }
    if (status.st_size > limit) {
        ::close(fd);
        *refusal = CaptureCoordinator::tr("The file is larger than 100 MB.");
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *refusal = CaptureCoordinator::tr("The file could not be read.");
        return std::nullopt;
    }
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) {
        *refusal = CaptureCoordinator::tr("The file is larger than 100 MB.");
        return std::nullopt;
    }
    return bytes;
}

} // namespace

CaptureCoordinator::CaptureCoordinator(LibraryModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{}

std::optional<QUuid> CaptureCoordinator::makeReceipt(QByteArray data, const QString& fileName,
                                                     QString* refusal)
{
    auto& context = m_model.mainContext();
    auto settings = core::LibrarySettings::current(context, core::fromRegionCode(std::nullopt));
    const QString currency = settings ? (*settings)->baseCurrencyCode() : QStringLiteral("USD");
    auto receipt = core::Receipt::make(foundation::Decimal(), currency);
    // Attached before the receipt joins the library: a file that cannot be
    // taken leaves nothing behind.
    auto attached = capture::AttachmentActions::attachData(std::move(data), fileName, *receipt);
    if (!attached) {
        *refusal = tr("Only PDF documents and pictures can become receipts.");
        return std::nullopt;
    }
    receipt->setReviewState(core::ReviewState::needsReview);
    receipt->setExtractionState(readsAutomatically ? core::ExtractionState::pending
                                                   : core::ExtractionState::none);
    context.insert(receipt);
    return receipt->id();
}

CaptureCoordinator::IntakeResult CaptureCoordinator::importFiles(const QStringList& paths)
{
    QList<IntakeItem> items;
    IntakeResult result;
    for (const QString& path : paths) {
        QString refusal;
        const QString name = QFileInfo(path).fileName();
        if (auto bytes = readRegularFile(path, maximumFileBytes, &refusal))
            items.append({std::move(*bytes), name});
        else
            result.rejected.append(name + QStringLiteral(": ") + refusal);
    }
    return take(items, std::move(result));
}

CaptureCoordinator::IntakeResult CaptureCoordinator::intakeFiles(const QList<IntakeItem>& items)
{
    return take(items, IntakeResult{});
}

CaptureCoordinator::IntakeResult CaptureCoordinator::take(const QList<IntakeItem>& items, IntakeResult result)
{
    for (const IntakeItem& item : items) {
        QString refusal = tr("The file is larger than 100 MB.");
        const QString name = item.fileName.value_or(QString());
        std::optional<QUuid> id;
        if (item.data.size() <= maximumFileBytes)
            id = makeReceipt(item.data, name, &refusal);
        if (id)
            result.created.append(*id);
        else
            result.rejected.append(name + QStringLiteral(": ") + refusal);
    }
    if (!result.created.isEmpty())
        (void)m_model.saveNow();
    if (!result.created.isEmpty() || !result.rejected.isEmpty())
        Q_EMIT intakeFinished(result);
    return result;
}

void CaptureCoordinator::returnReadingToPending()
{
    auto& context = m_model.mainContext();
    const auto reading = objectstore::Expression::compare(
        objectstore::Expression::Comparison::equal,
        objectstore::Expression::root().member(QStringLiteral("extractionStateRaw")),
        objectstore::Expression::constant(foundation::rawValue(core::ExtractionState::reading)));
    auto receipts = context.fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>(reading));
    if (!receipts)
        return;
    for (const auto& receipt : *receipts)
        receipt->setExtractionState(core::ExtractionState::pending);
}

void CaptureCoordinator::resumeReading()
{
    // Receipts stay pending until the reading queue takes them; nothing is
    // read in this process yet.
}

} // namespace qb::ui
