#include "SyncLog.h"

#include "QBCore/Storage/FileOperations.h"
#include "QBCore/Storage/SupportFolder.h"

#include "Platform/Foundation/Uuid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::core {

namespace {

// The log tells what the person's machine did; it is theirs alone.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

QByteArray encodedPath(const QString& path)
{
    return QFile::encodeName(path);
}

// Makes `folder` and every missing folder above it. Failures are left for
// the file's creation to meet.
void makeFolders(const QString& folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder)
        makeFolders(parent);
    (void)::mkdir(encodedPath(folder).constData(), kFolderMode);
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The part of `bytes` a trim keeps: the last `keepBytes`, from the start of
// the first entry that begins in them.
QByteArray keptTail(const QByteArray& bytes, qint64 keepBytes)
{
    QByteArray tail = keepBytes >= bytes.size() ? bytes : bytes.right(static_cast<qsizetype>(keepBytes));
    const qsizetype lineFeed = tail.indexOf('\n');
    // A line feed that ends the tail begins no entry: the newest entry alone
    // is longer than what is kept. Cutting there would drop it too, so its
    // end is kept instead, from a character boundary so that the file stays
    // valid UTF-8 and readable.
    if (lineFeed >= 0 && lineFeed < tail.size() - 1)
        return tail.mid(lineFeed + 1);
    qsizetype start = 0;
    while (start < tail.size() && (static_cast<uchar>(tail.at(start)) & 0xC0) == 0x80)
        ++start;
    return tail.mid(start);
}

// Writes `bytes` to a new file beside `path` and renames it over `path`.
void replaceAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    const QString temporary = target.dir().filePath(
        QStringLiteral(".%1.%2.partial")
            .arg(target.fileName(), foundation::uuid::toString(foundation::uuid::make())));
    const QByteArray temporaryName = encodedPath(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return;
    const bool written = FileOperations::writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporaryName.constData(), encodedPath(path).constData()) != 0)
        ::unlink(temporaryName.constData());
}

std::optional<QString> sharedURL()
{
    const StorageResult<QString> folder = SupportFolder::path();
    if (!folder.ok())
        return std::nullopt;
    return *folder + u'/' + SyncLog::fileName.toString();
}

} // namespace

SyncLog::SyncLog(std::optional<QString> url, qint64 maxBytes, qint64 keepBytes)
    : url_(std::move(url))
    , maxBytes_(maxBytes)
    , keepBytes_(std::max<qint64>(keepBytes, 0))
{
    Q_ASSERT(keepBytes >= 0);
    if (url_)
        thread_ = std::thread([this] { run(); });
}

SyncLog::~SyncLog()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

SyncLog& SyncLog::shared()
{
    static SyncLog log(sharedURL(), sharedMaxBytes, sharedKeepBytes);
    return log;
}

void SyncLog::append(const QString& message, foundation::Date date)
{
    if (!url_)
        return;
    // The line is made now, so that it carries the time of the call.
    QByteArray entry = (timestamp(date) + QStringLiteral("  ") + message + u'\n').toUtf8();
    enqueue([this, entry = std::move(entry)] {
        write(entry);
        trim();
    });
}

QStringList SyncLog::read(qsizetype count)
{
    if (!url_)
        return {};
    Q_ASSERT(std::this_thread::get_id() != thread_.get_id());
    // Shared with the job, so that the promise outlives its setting even when
    // this thread wakes and returns first.
    auto lines = std::make_shared<std::promise<QStringList>>();
    std::future<QStringList> answer = lines->get_future();
    enqueue([this, count, lines] { lines->set_value(readLines(count)); });
    return answer.get();
}

QString SyncLog::timestamp(foundation::Date date)
{
    return timestamp(date, foundation::Calendar::current());
}

QString SyncLog::timestamp(foundation::Date date, const foundation::Calendar& calendar)
{
    // Whole seconds, rounded down, as the clock showed them.
    const double milliseconds = std::floor(date.clampedToDistantRange().unixSeconds() * 1000.0);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds),
                                                           calendar.gregorianEquivalent().timeZone());
    // QDateTime's own pattern: Gregorian, ASCII digits, no locale.
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void SyncLog::enqueue(std::function<void()> job)
{
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SyncLog::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        // Appends made before the log is destroyed are still written.
        if (jobs_.empty())
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void SyncLog::write(const QByteArray& entry) const
{
    const QByteArray path = encodedPath(*url_);
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        // Normally the file does not exist yet; nor may its folder. Should
        // another writer make the file meanwhile, the entry goes at its end
        // rather than replacing it.
        makeFolders(QFileInfo(*url_).path());
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    }
    if (fd < 0)
        return;
    (void)FileOperations::writeAll(fd, entry);
    ::close(fd);
}

void SyncLog::trim() const
{
    struct stat info {};
    if (::stat(encodedPath(*url_).constData(), &info) != 0)
        return;
    if (info.st_size <= maxBytes_)
        return;
    const std::optional<QByteArray> bytes = readFile(*url_);
    if (!bytes)
        return;
    replaceAtomically(*url_, keptTail(*bytes, keepBytes_));
}

QStringList SyncLog::readLines(qsizetype count) const
{
    const std::optional<QByteArray> bytes = readFile(*url_);
    if (!bytes)
        return {};
    // Leniently: a damaged byte, say from another program writing into the
    // file, costs its own character (U+FFFD), not the whole log.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(*bytes);
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    const qsizetype kept = std::clamp<qsizetype>(count, 0, lines.size());
    return lines.mid(lines.size() - kept);
}

} // namespace qb::core
