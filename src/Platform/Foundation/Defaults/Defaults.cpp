/*
 * Holds typed settings in memory for one JSON file and saves them from a background thread.
 * Objects opened on the same path share one Backing, found through a registry, with its values,
 * overrides and writer. A change is normalized, stored under the mutex and counted; the count
 * wakes the writer, which waits out a burst, copies the values, encodes them and replaces the file
 * with the lock released. Flushes compare those counts to learn whether their changes reached the
 * disk. Loading runs the other way, through decoding, before the Backing is shared. Listeners are
 * told only after the value lock is released.
 */
#include "Defaults.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Json.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QPromise>
#include <QRecursiveMutex>
#include <QStandardPaths>
#include <QStringList>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcDefaults, "qb.foundation.defaults")

namespace qb::foundation {

namespace {

// Settings are small; anything larger is not ours.
constexpr qsizetype maxFileBytes = 16 * 1024 * 1024;

// ---- Values ----

// The value in the kept form (integers as qint64, QStringList as a list, dates
// in UTC), or an invalid QVariant when its type cannot be kept.
QVariant normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    // Narrower integers widen to qint64, so a value set from an int 5 is found by integer() and
    // compares equal to the 5 read back from the file.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        // The largest qint64 is 9223372036854775807. One more would turn negative in the cast
        // below, so it is refused instead.
        if (n > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return {};
        return QVariant(static_cast<qint64>(n));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // JSON has no notation for infinity or NaN, so such a number could not be read back.
        return std::isfinite(d) ? QVariant(d) : QVariant();
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(dt.toUTC()) : QVariant();
    }
    case QMetaType::QStringList: {
        QVariantList items;
        for (const QString& s : value.toStringList())
            items.append(s);
        return items;
    }
    case QMetaType::QVariantList: {
        QVariantList items;
        for (const QVariant& item : value.toList()) {
            QVariant kept = normalized(item);
            // One item that cannot be kept refuses the whole list, and the map case below does the
            // same. setValue() then stores nothing rather than a shortened value.
            if (!kept.isValid())
                return {};
            items.append(kept);
        }
        return items;
    }
    case QMetaType::QVariantMap: {
        QVariantMap entries;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            QVariant kept = normalized(it.value());
            if (!kept.isValid())
                return {};
            entries.insert(it.key(), kept);
        }
        return entries;
    }
    default:
        return {};
    }
}

// Wraps a value in an object with one member, whose name is the type: the integer 5 becomes
// {"integer": 5}. The tag is what lets decoded() tell an integer from a double, or a date from a
// number. The names here and in decoded() must stay in step, or existing files lose values.
JsonValue encoded(const QVariant& value)
{
    JsonValue out{JsonValue::Object{}};
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.insert(QStringLiteral("bool"), value.toBool());
        break;
    case QMetaType::LongLong:
        out.insert(QStringLiteral("integer"), JsonValue(static_cast<long long>(value.toLongLong())));
        break;
    case QMetaType::Double:
        out.insert(QStringLiteral("double"), JsonValue::fromDouble(value.toDouble()));
        break;
    case QMetaType::QString:
        out.insert(QStringLiteral("text"), value.toString());
        break;
    case QMetaType::QByteArray:
        // JSON text cannot hold arbitrary bytes, so they travel as Base64, which is pure ASCII.
        out.insert(QStringLiteral("bytes"), QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    case QMetaType::QDateTime:
        out.insert(
            QStringLiteral("date"),
            JsonValue::fromDouble(Date::fromDateTime(value.toDateTime()).timeIntervalSinceReferenceDate()));
        break;
    case QMetaType::QVariantList: {
        JsonValue::Array items;
        for (const QVariant& item : value.toList())
            items.push_back(encoded(item));
        out.insert(QStringLiteral("list"), JsonValue(std::move(items)));
        break;
    }
    case QMetaType::QVariantMap: {
        JsonValue::Object entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            entries.emplace_back(it.key(), encoded(it.value()));
        out.insert(QStringLiteral("dictionary"), JsonValue(std::move(entries)));
        break;
    }
    // Not reached for stored values, which come from normalized() or decoded(). The empty object
    // it leaves would be refused by decoded(), which wants exactly one member.
    default:
        break;
    }
    return out;
}

// Parses the number's own text and gives nothing for a value beyond the range of a double, such as
// 1e999.
std::optional<double> finiteNumber(const JsonValue& value)
{
    if (value.type() != JsonValue::Type::number)
        return std::nullopt;
    bool ok = false;
    const double d = QByteArray::fromStdString(value.numberText()).toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// An invalid QVariant when `value` is not one typed value; a bad entry of a
// list or dictionary is left out alone.
QVariant decoded(const JsonValue& value)
{
    if (value.type() != JsonValue::Type::object || value.object().size() != 1)
        return {};
    const auto& [type, inner] = value.object().front();
    if (type == u"bool")
        return inner.type() == JsonValue::Type::boolean ? QVariant(inner.toBool()) : QVariant();
    if (type == u"integer") {
        if (inner.type() != JsonValue::Type::number)
            return {};
        bool ok = false;
        // Parsing the text directly keeps all 64 bits: 9007199254740993 stays exact, while a
        // detour through double would give 9007199254740992. A fraction or exponent such as 1.0 or
        // 1e3 fails here and the value is dropped.
        const qint64 n = QByteArray::fromStdString(inner.numberText()).toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    if (type == u"double") {
        const auto d = finiteNumber(inner);
        return d ? QVariant(*d) : QVariant();
    }
    if (type == u"text")
        return inner.type() == JsonValue::Type::string ? QVariant(inner.toString()) : QVariant();
    if (type == u"bytes") {
        if (inner.type() != JsonValue::Type::string)
            return {};
        // The strict option makes a stray character fail the value. The default decoding would
        // skip it and return different bytes.
        const auto bytes = QByteArray::fromBase64Encoding(inner.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? QVariant(*bytes) : QVariant();
    }
    if (type == u"date") {
        const auto seconds = finiteNumber(inner);
        // The range is checked before the conversion, so the Date below is built only from a
        // number between the two limits.
        if (!seconds || *seconds < Date::distantPast().timeIntervalSinceReferenceDate() ||
            *seconds > Date::distantFuture().timeIntervalSinceReferenceDate())
            return {};
        const QDateTime dt = Date(*seconds).toDateTime();
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    if (type == u"list") {
        if (inner.type() != JsonValue::Type::array)
            return {};
        QVariantList items;
        for (const JsonValue& item : inner.array()) {
            QVariant v = decoded(item);
            // Later items move up when one is dropped: of three items with a bad second, the first
            // and third remain, at indexes 0 and 1.
            if (v.isValid())
                items.append(v);
        }
        return items;
    }
    if (type == u"dictionary") {
        if (inner.type() != JsonValue::Type::object)
            return {};
        QVariantMap entries;
        for (const auto& [key, item] : inner.object()) {
            QVariant v = decoded(item);
            if (v.isValid())
                entries.insert(key, v);
        }
        return entries;
    }
    return {};
}

// ---- File ----

QByteArray readFile(const QString& path, bool& damaged)
{
    damaged = false;
    const int fd = files::openForReading(path);
    if (fd < 0) {
        // A file that does not exist is the normal first start and logs nothing. Other failures
        // warn, but leave `damaged` false, so load() does not move the file aside.
        if (errno != ENOENT)
            qCWarning(lcDefaults) << "Settings file could not be opened; defaults apply:" << strerror(errno);
        return {};
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any data arrives; that is neither an error nor
        // the end of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
        // The limit is tested after each block, so exactly 16 MiB is still accepted and memory use
        // passes the limit by less than one buffer.
        if (bytes.size() > maxFileBytes) {
            damaged = true;
            break;
        }
    }
    ::close(fd);
    return bytes;
}

// Makes the folder and whatever parents are missing, deepest attempt first. With only /a present,
// /a/b/c fails with ENOENT, the recursion makes /a/b, and the last line makes /a/b/c.
bool makeFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    const QString parent = QFileInfo(folder).path();
    // A root or "." is its own parent; without this test the recursion would not end.
    if (parent == folder || !makeFolder(parent))
        return false;
    // EEXIST counts as success again, because another process may have made the folder since the
    // first attempt.
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

// Replaces `path` with `bytes`: temporary file, fsync, rename, fsync of the
// folder. The old file stays whole when anything fails.
QString writeAtomically(const QString& path, const QByteArray& bytes)
{
    // The temporary file goes in the target's own folder because a rename is atomic only within
    // one file system.
    const QString folder = QFileInfo(path).path();
    if (!makeFolder(folder))
        return QStringLiteral("the folder could not be made: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    // mkostemp() overwrites the six X characters in this buffer, so afterwards it holds the real
    // name used by the rename and the unlink.
    QByteArray pattern = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return QString::fromLocal8Bit(strerror(errno));
    // The data is synced before the rename. In the other order, a power loss could leave the new
    // name pointing at a file whose contents never reached the disk.
    const bool written = ::fchmod(fd, 0600) == 0 && files::writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved at once, since close() may change errno before the message is built.
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        // Chooses the errno of the step that failed: the rename when the writing went well,
        // otherwise the value saved before the close.
        const int failure = written ? errno : error;
        ::unlink(pattern.constData());
        return QString::fromLocal8Bit(strerror(failure));
    }
    // The rename itself lives in the folder, so the folder is synced to make it last. The new file
    // is already in place here, so a failure of this step is not reported.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // An empty string means success; callers test the text for emptiness.
    return {};
}

// ---- Arguments ----

std::optional<QVariant> parsedArgument(const QString& text, const QString& type)
{
    bool ok = false;
    // The guesses run from narrow to wide, and their order decides the type: "5" is an integer,
    // "5.0" and "1e3" are doubles, and "007" becomes the integer 7. Writing key:text=007 keeps the
    // zeros.
    if (type.isEmpty()) {
        if (text == u"true" || text == u"false")
            return QVariant(text == u"true");
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return QVariant(n);
        const double d = text.toDouble(&ok);
        // The words "nan" and "inf" parse as doubles but are not finite, so without a type they
        // remain text. With the type double they are refused further down.
        if (ok && std::isfinite(d))
            return QVariant(d);
        return QVariant(text);
    }
    if (type == u"bool") {
        if (text == u"true" || text == u"false")
            return QVariant(text == u"true");
        return std::nullopt;
    }
    if (type == u"integer") {
        const qint64 n = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
    }
    if (type == u"double") {
        const double d = text.toDouble(&ok);
        return ok && std::isfinite(d) ? std::optional<QVariant>(QVariant(d)) : std::nullopt;
    }
    if (type == u"text")
        return QVariant(text);
    if (type == u"date") {
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        return dt.isValid() ? std::optional<QVariant>(QVariant(dt.toUTC())) : std::nullopt;
    }
    // An unknown type name is an error for the caller to report, not a reason to fall back to
    // guessing.
    return std::nullopt;
}

} // namespace

// ---- Shared state of one file ----

// The values of one file and its writer. The writer thread starts at the
// first change and waits for work; after a change it waits `delay` more for
// others (a flush or the end cuts the wait short), takes a copy of the
// values under the lock and writes it with the lock released. `changes`
// counts the changes of the stored values and `written` the count the file
// holds, so a change made while a write runs is written next.
struct Defaults::Backing {
    QString path;
    mutable QMutex mutex;
    // Guarded by `mutex`. Values are in the form normalized() gives and are never invalid, so an
    // invalid result from a lookup means the key is absent.
    std::map<QString, QVariant> stored;
    // Guarded by `mutex`. Kept apart from `stored` because the writer copies only `stored`, which
    // is what keeps overrides out of the file.
    std::map<QString, QVariant> overrides;

    // The writer's state; guarded by `mutex`.
    quint64 changes = 0;
    // Under the lock, written <= attempted <= changes holds. The file is up to date when `written`
    // equals `changes`.
    quint64 written = 0;
    // The last write: the count it held, whether it failed, how many ran.
    quint64 attempted = 0;
    bool failed = false;
    quint64 writes = 0;
    // Flushes waiting for the writer to take what is pending.
    bool flushWanted = false;
    // Flushes in the background, answered by the writer.
    struct WaitingFlush {
        // The value of `changes` when the flush was asked for; later changes do not hold up its
        // answer.
        quint64 target;
        // The value of `writes` at that time, so that an older failure is not taken for the
        // answer.
        quint64 writesBefore;
        QPromise<bool> answer;
    };
    std::vector<WaitingFlush> waitingFlushes;
    // Set once by the destructor. It ends both of the writer's waits, but pending changes still
    // get a write first.
    bool stopping = false;
    std::chrono::milliseconds delay = Defaults::standardWriteDelay;
    QWaitCondition wake;     // to the writer
    QWaitCondition finished; // to flushes, after every write
    // Started by noteChange(), so a file that is only read has no thread.
    std::thread writer;

    // Recursive because announce() holds it while slots run, and a slot may change another setting
    // or create or destroy a Defaults on the same thread.
    QRecursiveMutex listenersMutex;
    // Plain pointers, not owned. The constructor adds each object and the destructor takes it out
    // under `listenersMutex`, which keeps them valid while that mutex is held.
    std::vector<Defaults*> listeners;

    ~Backing()
    {
        {
            // The lock ends with this inner block, before the join. The writer needs the mutex to
            // see `stopping`, so joining with it held would never return.
            QMutexLocker lock(&mutex);
            stopping = true;
            wake.wakeAll();
        }
        if (writer.joinable())
            writer.join();
        // What the last writes left unwritten (they failed) stays so.
        for (WaitingFlush& flush : waitingFlushes)
            answer(flush.answer, false);
    }

    static void answer(QPromise<bool>& promise, bool written)
    {
        promise.addResult(written);
        promise.finish();
    }

    // Requires: mutex held. Whether a flush of the changes up to `target`,
    // asked for before write number `writesBefore` ended, is answered, and
    // how: written, or a write of them ended since and failed.
    std::optional<bool> flushAnswer(quint64 target, quint64 writesBefore) const
    {
        // Success is tested first, so a flush whose changes were saved by a later write is not
        // answered with an earlier failure.
        if (written >= target)
            return true;
        // All three conditions matter. If write 4 failed before the flush was asked,
        // `writesBefore` is 4 and only write 5 or later can answer it. If that write took its copy
        // before the flush's last change, `attempted` is below `target` and the wait goes on.
        if (failed && writes != writesBefore && attempted >= target)
            return false;
        return std::nullopt;
    }

    // Requires: mutex held. The override wins over the stored value.
    QVariant effective(const QString& key) const
    {
        if (auto it = overrides.find(key); it != overrides.end())
            return it->second;
        if (auto it = stored.find(key); it != stored.end())
            return it->second;
        return {};
    }

    // Runs from backingFor() before any other thread can reach this object, so it takes no lock.
    // It fills `stored` without noteChange(), which leaves the counts equal and starts no write.
    void load()
    {
        bool damaged = false;
        const QByteArray bytes = readFile(path, damaged);
        // A file of zero length is treated like a missing one: the defaults apply and nothing is
        // moved aside.
        if (bytes.isEmpty() && !damaged)
            return;
        // An oversized file is passed on as empty bytes, which is not valid JSON, so it takes the
        // same path as a file that does not parse.
        const auto parsed = json::parse(damaged ? QByteArray() : bytes);
        const JsonValue* values = parsed ? parsed->find(u"values") : nullptr;
        if (!values || values->type() != JsonValue::Type::object) {
            qCWarning(lcDefaults) << "Settings file is damaged; moved aside and defaults apply";
            // The rename replaces an earlier ".damaged" file, so only the latest damaged copy is
            // kept.
            const QByteArray native = QFile::encodeName(path);
            ::rename(native.constData(), (native + ".damaged").constData());
            return;
        }
        for (const auto& [key, item] : values->object()) {
            QVariant v = decoded(item);
            if (v.isValid())
                stored[key] = v;
        }
    }

    // Requires: mutex held. A change of the stored values, for the writer.
    void noteChange()
    {
        ++changes;
        // The new thread first waits for the mutex, which the caller still holds, so it cannot see
        // a half-made change.
        if (!writer.joinable())
            writer = std::thread([this] { writeWhilePending(); });
        wake.wakeAll();
    }

    // Requires: mutex held. Whether the writer has something to write: a
    // failed write is tried again only after another change or for a flush.
    bool hasWork() const { return changes != written && (!failed || changes != attempted || flushWanted); }

    // The writer thread's loop, until the backing goes.
    void writeWhilePending()
    {
        ::pthread_setname_np(::pthread_self(), "settings writer");
        QMutexLocker lock(&mutex);
        for (;;) {
            // The condition is tested before each wait, so a change made while the writer was busy
            // is not missed and a spurious wake-up does no harm.
            while (!stopping && !hasWork())
                wake.wait(&mutex);
            if (!hasWork())
                return; // stopping, with nothing (or only a failed write) pending
            // More changes of a burst come in the meantime.
            QDeadlineTimer deadline(delay);
            // The deadline is fixed at the start of the burst and later changes do not extend it.
            // With a delay of 300 ms, changes at 0, 100 and 250 ms go out together at about 300
            // ms, and a steady stream of changes cannot postpone the write forever.
            while (!stopping && !flushWanted && !deadline.hasExpired())
                wake.wait(&mutex, deadline);
            // Cleared before the copy is taken, so a flush that asks during the write sets it
            // again and is seen in the next round.
            flushWanted = false;
            const std::map<QString, QVariant> values = stored;
            // Read under the same lock as the copy, so the number matches its contents. If this is
            // 3 and a fourth change comes during the write, `written` becomes 3 while `changes` is
            // 4, and the loop writes again.
            const quint64 holding = changes;
            lock.unlock();
            const QString error = save(values);
            if (!error.isEmpty())
                qCWarning(lcDefaults)
                    << "Settings file could not be written; the changes hold for this run and are written"
                       " at the next change or at quit:"
                    << error;
            lock.relock();
            // The counters are all updated before the lock is next released, so a waiting flush
            // sees the result of one write as a whole.
            ++writes;
            attempted = holding;
            failed = !error.isEmpty();
            if (!failed)
                written = holding;
            // A flush that came during the write and was answered by it
            // leaves the next burst its wait.
            if (written == changes)
                flushWanted = false;
            // Wakes every waiting flush, since several threads may wait for different targets;
            // each tests its own.
            finished.wakeAll();
            answerWaitingFlushes(lock);
        }
    }

    // Requires: mutex held by `lock`; released while the answers are told,
    // whose continuations may run at once.
    void answerWaitingFlushes(QMutexLocker<QMutex>& lock)
    {
        // Answered promises leave the shared list before the lock is released, because a
        // continuation may ask for another background flush and so add to that list.
        std::vector<std::pair<QPromise<bool>, bool>> answered;
        for (auto it = waitingFlushes.begin(); it != waitingFlushes.end();) {
            if (const auto written = flushAnswer(it->target, it->writesBefore)) {
                answered.emplace_back(std::move(it->answer), *written);
                it = waitingFlushes.erase(it);
            } else {
                ++it;
            }
        }
        if (answered.empty())
            return;
        // A continuation that reads or changes a setting would block on this mutex forever if it
        // were still held. Changes made meanwhile are noticed when the writer's loop tests for
        // work again.
        lock.unlock();
        for (auto& [promise, written] : answered)
            answer(promise, written);
        lock.relock();
    }

    // Asks the writer for what is pending and answers later, as
    // Defaults::flushInBackground() tells.
    QFuture<bool> flushInBackground()
    {
        QMutexLocker lock(&mutex);
        if (written >= changes)
            return QtFuture::makeReadyFuture(true);
        WaitingFlush flush{changes, writes, QPromise<bool>()};
        // The future is taken before the promise moves into the list; after the move, the local
        // promise no longer has it.
        flush.answer.start();
        QFuture<bool> future = flush.answer.future();
        waitingFlushes.push_back(std::move(flush));
        flushWanted = true;
        wake.wakeAll();
        return future;
    }

    // Writes and waits, as Defaults::flush() tells.
    bool flush()
    {
        QMutexLocker lock(&mutex);
        // Fixed at the call, so changes that other threads make during the wait cannot prolong it.
        const quint64 target = changes;
        if (written >= target)
            return true;
        const quint64 writesBefore = writes;
        // A writer is there to see this: `changes` is ahead of `written` only after noteChange(),
        // which started the thread.
        flushWanted = true;
        wake.wakeAll();
        for (;;) {
            if (const auto done = flushAnswer(target, writesBefore))
                return *done;
            // Gives up the mutex while waiting, so the writer can record its result.
            finished.wait(&mutex);
        }
    }

    // `path` is set before the writer starts and never changes: no lock.
    QString save(const std::map<QString, QVariant>& values) const
    {
        // One setting "size" of 5 gives {"values": {"size": {"integer": 5}}}. The map is ordered,
        // so entries are passed on sorted by key.
        JsonValue::Object entries;
        for (const auto& [key, value] : values)
            entries.emplace_back(key, encoded(value));
        JsonValue root{JsonValue::Object{}};
        root.insert(QStringLiteral("values"), JsonValue(std::move(entries)));
        return writeAtomically(path, json::write(root));
    }

    void announce(const QStringList& keys)
    {
        if (keys.isEmpty())
            return;
        // Held while the slots run, so a listener being destroyed on another thread waits in its
        // destructor until the announcement is over.
        QMutexLocker lock(&listenersMutex);
        // Slots may add or remove listeners on this thread, which would invalidate iteration over
        // the shared vector. The loop walks a copy and checks that each pointer is still
        // registered before using it.
        const std::vector<Defaults*> current = listeners;
        for (const QString& key : keys) {
            for (Defaults* listener : current) {
                if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
                    Q_EMIT listener->changed(key);
            }
        }
    }
};

namespace {

std::shared_ptr<Defaults::Backing> backingFor(const QString& filePath)
{
    static QMutex registryMutex;
    // Weak entries do not keep a file's state alive: when its last Defaults goes, the values and
    // the writer go too, and the next opening reads the file again.
    static QHash<QString, std::weak_ptr<Defaults::Backing>> registry;
    // Relative and untidy spellings of a path lead to the same entry, for example "/a/x/../s.json"
    // and "/a/s.json". Symbolic links are not resolved, so two link names count as two files.
    const QString path = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
    QMutexLocker lock(&registryMutex);
    if (auto existing = registry.value(path).lock())
        return existing;
    auto backing = std::make_shared<Defaults::Backing>();
    backing->path = path;
    // Loaded with the registry still locked, so two threads opening the same file get one Backing
    // and neither sees it half filled.
    backing->load();
    registry.insert(path, backing);
    return backing;
}

} // namespace

Defaults::Defaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , backing_(backingFor(filePath))
{
    QMutexLocker lock(&backing_->listenersMutex);
    backing_->listeners.push_back(this);
}

Defaults::~Defaults()
{
    {
        // The object leaves the list first, so no announcement can reach it while the flush below
        // waits. The shared state is let go after this body; if this was the last owner, that also
        // stops the writer.
        QMutexLocker lock(&backing_->listenersMutex);
        std::erase(backing_->listeners, this);
    }
    backing_->flush();
}

Defaults& Defaults::standard()
{
    // The object is never deleted, so its destructor does not flush at exit. Changes still pending
    // then need an explicit flush() before the process ends.
    static Defaults* instance = new Defaults(standardFilePath()); // lives until exit
    return *instance;
}

QString Defaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillbin3/Settings.json");
}

QString Defaults::filePath() const
{
    return backing_->path;
}

QVariant Defaults::value(const QString& key) const
{
    QMutexLocker lock(&backing_->mutex);
    return backing_->effective(key);
}

bool Defaults::contains(const QString& key) const
{
    return value(key).isValid();
}

QStringList Defaults::keys() const
{
    QMutexLocker lock(&backing_->mutex);
    QStringList all;
    for (const auto& entry : backing_->stored)
        all.append(entry.first);
    // Keys present in both maps were added above and are skipped here, so each key appears once.
    for (const auto& entry : backing_->overrides) {
        if (!backing_->stored.contains(entry.first))
            all.append(entry.first);
    }
    all.sort();
    return all;
}

bool Defaults::setValue(const QString& key, const QVariant& value)
{
    // Stays invalid for a removal; below, the validity of `kept` is what separates storing from
    // erasing.
    QVariant kept;
    if (value.isValid()) {
        kept = normalized(value);
        if (!kept.isValid()) {
            qCWarning(lcDefaults) << "Setting not stored, its type cannot be kept:" << key
                                  << value.typeName();
            return false;
        }
    }
    bool announce = false;
    {
        QMutexLocker lock(&backing_->mutex);
        auto it = backing_->stored.find(key);
        const bool present = it != backing_->stored.end();
        // Setting an equal value or removing an absent key succeeds without counting a change, so
        // it causes no write. The comparison is with the stored value, not the override, so a new
        // value under an overridden key still gets stored.
        if (!kept.isValid() ? !present : present && sameValue(it->second, kept))
            return true;
        // What readers see is compared before and after. With an override of 7, changing the
        // stored value from 5 to 6 is written to the file but not announced.
        const QVariant before = backing_->effective(key);
        if (kept.isValid())
            backing_->stored[key] = kept;
        else
            backing_->stored.erase(key);
        announce = !sameValue(before, backing_->effective(key));
        backing_->noteChange();
    }
    // Outside the locked block, since a slot that calls value() would otherwise block on the mutex
    // this thread holds.
    if (announce)
        backing_->announce({key});
    return true;
}

bool Defaults::remove(const QString& key)
{
    return setValue(key, QVariant());
}

bool Defaults::flush()
{
    return backing_->flush();
}

QFuture<bool> Defaults::flushInBackground()
{
    return backing_->flushInBackground();
}

void Defaults::setWriteDelay(std::chrono::milliseconds delay)
{
    // Applies from the next burst on; a wait already under way keeps the deadline it started with.
    QMutexLocker lock(&backing_->mutex);
    backing_->delay = delay;
}

quint64 Defaults::fileWrites() const
{
    QMutexLocker lock(&backing_->mutex);
    return backing_->writes;
}

namespace {
// Demands the exact type, because QVariant's own conversion would turn a stored 1 into true. A
// missing key has no type and so gives nothing.
template <typename T>
std::optional<T> typed(const QVariant& v, int typeId)
{
    if (v.typeId() != typeId)
        return std::nullopt;
    return v.value<T>();
}
} // namespace

std::optional<bool> Defaults::boolean(const QString& key) const
{
    return typed<bool>(value(key), QMetaType::Bool);
}
std::optional<qint64> Defaults::integer(const QString& key) const
{
    return typed<qint64>(value(key), QMetaType::LongLong);
}
std::optional<double> Defaults::real(const QString& key) const
{
    // A stored integer is not accepted: after setValue() with the int 5, this gives nothing and
    // integer() gives 5.
    return typed<double>(value(key), QMetaType::Double);
}
std::optional<QString> Defaults::text(const QString& key) const
{
    return typed<QString>(value(key), QMetaType::QString);
}
std::optional<QByteArray> Defaults::bytes(const QString& key) const
{
    return typed<QByteArray>(value(key), QMetaType::QByteArray);
}
std::optional<QDateTime> Defaults::date(const QString& key) const
{
    return typed<QDateTime>(value(key), QMetaType::QDateTime);
}
std::optional<QVariantList> Defaults::list(const QString& key) const
{
    // A QStringList that was stored comes back here too, as a list of texts.
    return typed<QVariantList>(value(key), QMetaType::QVariantList);
}
std::optional<QVariantMap> Defaults::dictionary(const QString& key) const
{
    return typed<QVariantMap>(value(key), QMetaType::QVariantMap);
}

bool Defaults::boolReading(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
        return v.toLongLong() != 0;
    case QMetaType::Double:
        return v.toDouble() != 0;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        if (s.compare(u"true", Qt::CaseInsensitive) == 0 || s.compare(u"yes", Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        // Only whole numbers count in text: "2" reads true, while "0" and "1.5" read false. A
        // stored double of 1.5 reads true in the case above.
        return ok && n != 0;
    }
    default:
        return false;
    }
}

std::optional<QString> Defaults::textReading(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        // Seventeen significant digits are enough to get the same double back from the text, at
        // the price of longer output: 0.1 gives "0.10000000000000001".
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return std::nullopt;
    }
}

QStringList Defaults::applyArguments(const QStringList& arguments)
{
    QStringList problems;
    // The arguments are parsed into this list first and applied later, so the lock is not held
    // during parsing and a bad pair does not stop the good ones.
    std::vector<std::pair<QString, QVariant>> found;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != u"--setting")
            continue;
        if (i + 1 >= arguments.size()) {
            problems.append(QStringLiteral("--setting needs key=value after it."));
            break;
        }
        // The next argument is taken as the pair whatever it looks like. In "--setting --setting
        // a=1" the second word is reported as a bad pair and a=1 is passed over.
        const QString pair = arguments[++i];
        const qsizetype equals = pair.indexOf(u'=');
        // Splits at the first '=', so a value may contain more of them but a key cannot. A pair
        // without '=' or starting with it leaves the key empty and is reported.
        QString key = equals > 0 ? pair.left(equals) : QString();
        QString type;
        // The last colon separates the type, so "a:b:integer=1" sets the key "a:b". In "a:b=1" the
        // "b" is taken as a type and refused, while "a:=1" has an empty type and is guessed.
        if (const qsizetype colon = key.lastIndexOf(u':'); colon >= 0) {
            type = key.mid(colon + 1);
            key = key.left(colon);
        }
        const auto parsed = key.isEmpty() ? std::nullopt : parsedArgument(pair.mid(equals + 1), type);
        if (!parsed) {
            problems.append(QStringLiteral("The setting \"%1\" was not understood and is ignored; "
                                           "write it as key=value or key:type=value.")
                                .arg(pair));
            continue;
        }
        found.emplace_back(key, *parsed);
    }
    QStringList changedKeys;
    {
        // One lock covers all the pairs, so a reader sees either none or all of them. When a key
        // is given twice, the later value wins. noteChange() is not called, since overrides are
        // not saved.
        QMutexLocker lock(&backing_->mutex);
        for (const auto& [key, value] : found) {
            const QVariant before = backing_->effective(key);
            backing_->overrides[key] = value;
            if (!sameValue(before, value) && !changedKeys.contains(key))
                changedKeys.append(key);
        }
    }
    backing_->announce(changedKeys);
    return problems;
}

bool Defaults::sameValue(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    // Two invalid values are equal, which is how callers see that a key was absent both before and
    // after.
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        // Items are compared through this function again, so a list holding true differs from one
        // holding 1, at any depth.
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i]))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.size() != y.size())
            return false;
        // The sizes are equal, so finding each key of one map in the other proves that both have
        // the same keys.
        for (auto it = x.begin(); it != x.end(); ++it) {
            auto other = y.find(it.key());
            if (other == y.end() || !sameValue(it.value(), other.value()))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace qb::foundation
