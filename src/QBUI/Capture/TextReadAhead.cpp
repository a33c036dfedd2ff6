#include "TextReadAhead.h"

#include "QBUI/Shared/BackgroundWork.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBExtraction/Reading/ReaderPool.h"

#include "Platform/Foundation/Worker.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <utility>

namespace qb::ui {

namespace {

// The threads that wait on reader processes for texts read ahead: their
// own, so that files read ahead never hold up the work behind a window
// (pictures, attaching) on Qt's global pool. Never destroyed, so a read
// still running at exit does not meet a destroyed pool; finishAll() lets
// the reads end before the statics they use go.
QThreadPool& readingThreads()
{
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(extraction::ReaderPool::maxSharedProcesses);
        // Kept once started (see prepareThreads()): a handful of idle threads.
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return *pool;
}

std::atomic<int> threadsPrepared{0};

qint64 sizeOf(const TextReadAhead::Text& text)
{
    if (!text.ok())
        return text.error().size() * qint64(sizeof(QChar));
    qint64 size = 0;
    for (const QString& row : text->rows)
        size += row.size() * qint64(sizeof(QChar));
    for (const QString& payload : text->qrPayloads)
        size += payload.size() * qint64(sizeof(QChar));
    return size;
}

// What a worker gives back.
struct Read {
    TextReadAhead::Text text = QString();
    // The store the file was read from, let go on the GUI thread: its last
    // reference takes the main context with it (a library may close while
    // the file is read).
    std::shared_ptr<objectstore::ModelContainer> container;
};

} // namespace

struct TextReadAhead::Job {
    File file;
    std::shared_ptr<std::atomic_bool> cancel = std::make_shared<std::atomic_bool>(false);
    // The bytes of the file while a worker holds them.
    std::shared_ptr<std::atomic<qint64>> bytesHeld = std::make_shared<std::atomic<qint64>>(0);
    std::optional<Text> text;
    std::function<void(Text)> taker;
};

TextReadAhead::TextReadAhead(std::weak_ptr<objectstore::ModelContainer> library, int atOnce, int ahead,
                             QObject* parent)
    : QObject(parent)
    , library_(std::move(library))
    , atOnce_(atOnce)
    , ahead_(ahead)
{
    Q_ASSERT(atOnce >= 1 && ahead >= atOnce);
}

TextReadAhead::~TextReadAhead()
{
    for (const auto& job : std::as_const(jobs_))
        job->cancel->store(true);
}

int TextReadAhead::reading() const
{
    int count = 0;
    for (const auto& job : jobs_)
        count += job->text ? 0 : 1;
    return count;
}

bool TextReadAhead::hasRoom() const
{
    if (jobs_.size() >= ahead_ || reading() >= atOnce_)
        return false;
    qint64 held = 0;
    for (const auto& job : jobs_)
        held += job->text ? sizeOf(*job->text) : job->bytesHeld->load();
    return held <= heldBytesLimit;
}

bool TextReadAhead::holds(const QUuid& receipt) const
{
    return jobs_.contains(receipt);
}

void TextReadAhead::start(const File& file, ReadText read)
{
    Q_ASSERT(read);
    if (auto found = jobs_.find(file.receipt); found != jobs_.end()) {
        if ((*found)->taker)
            return;
        drop(found);
    }
    auto job = std::make_shared<Job>();
    job->file = file;
    jobs_.insert(file.receipt, job);
    BackgroundWork::runInBackground(
        readingThreads(), this, 0,
        [read = std::move(read), file, cancel = job->cancel, bytesHeld = job->bytesHeld,
         library = library_]() {
            Read outcome;
            // Whatever the reading throws (memory running out on a large
            // file) ends it as failed, never the process, and the text is
            // still handed over.
            const auto caught = foundation::runCatching("Reading a file's text ahead", [&] {
                QByteArray bytes;
                outcome.container = library.lock();
                if (outcome.container && !cancel->load()) {
                    objectstore::ModelContext context(*outcome.container);
                    const auto stored = context.model<core::AttachmentBlob>(file.blob);
                    bytes = stored ? stored->data().value_or(QByteArray()) : QByteArray();
                }
                if (bytes.isEmpty()) {
                    // Gone, emptied meanwhile, or the library closed.
                    outcome.text = QStringLiteral("unreadable");
                    return;
                }
                bytesHeld->store(bytes.size());
                outcome.text = read(bytes, file.isPDF, cancel.get());
                bytesHeld->store(0);
            });
            if (caught) {
                bytesHeld->store(0);
                outcome.text = *caught;
            }
            return outcome;
        },
        [this, job](Read outcome) {
            outcome.container.reset();
            finish(job, std::move(outcome.text));
        });
}

void TextReadAhead::finish(const std::shared_ptr<Job>& job, Text text)
{
    const auto found = jobs_.find(job->file.receipt);
    const bool current = found != jobs_.end() && *found == job;
    if (current && job->taker) {
        jobs_.erase(found);
        const auto taker = std::move(job->taker);
        taker(std::move(text));
    } else if (current) {
        job->text = std::move(text);
    }
    Q_EMIT readEnded();
}

bool TextReadAhead::take(const File& file, std::function<void(Text)> done)
{
    const auto found = jobs_.find(file.receipt);
    if (found == jobs_.end())
        return false;
    const std::shared_ptr<Job> job = *found;
    if (job->file != file || job->taker) {
        if (!job->taker)
            drop(found);
        return false;
    }
    if (!job->text) {
        job->taker = std::move(done);
        return true;
    }
    Text text = std::move(*job->text);
    jobs_.erase(found);
    done(std::move(text));
    return true;
}

void TextReadAhead::keepOnly(const QSet<QUuid>& kept)
{
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (!(*it)->taker && !kept.contains(it.key()))
            it = drop(it);
        else
            ++it;
    }
}

void TextReadAhead::cancelAll()
{
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        (*it)->cancel->store(true);
        if (!(*it)->taker)
            it = drop(it);
        else
            ++it;
    }
}

void TextReadAhead::prepareThreads()
{
    static bool asked = false;
    if (std::exchange(asked, true))
        return;
    // Each start waits for the others, so that every one takes a thread of
    // its own; none waits long, should the threads be busy already.
    const int count = extraction::ReaderPool::sharedProcessCount();
    struct Meeting {
        QMutex mutex;
        QWaitCondition everyone;
        int arrived = 0;
    };
    auto meeting = std::make_shared<Meeting>();
    for (int i = 0; i < count; ++i) {
        readingThreads().start([meeting, count] {
            QMutexLocker lock(&meeting->mutex);
            ++meeting->arrived;
            meeting->everyone.wakeAll();
            QDeadlineTimer until(2000);
            while (meeting->arrived < count && meeting->everyone.wait(&meeting->mutex, until)) {
            }
            // All there at once: each on a thread of its own.
            if (meeting->arrived == count)
                threadsPrepared.fetch_add(1);
        });
    }
}

int TextReadAhead::preparedThreads()
{
    return threadsPrepared.load();
}

void TextReadAhead::finishAll()
{
    readingThreads().waitForDone();
}

TextReadAhead::Jobs::iterator TextReadAhead::drop(Jobs::iterator at)
{
    (*at)->cancel->store(true);
    return jobs_.erase(at);
}

} // namespace qb::ui
