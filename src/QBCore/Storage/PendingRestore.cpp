#include "PendingRestore.h"

#include "FileOperations.h"
#include "LibraryBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace qb::core::LibraryBackup {

using foundation::Date;

namespace {

QString requestFileName()
{
    return pendingRestoreFileName.toString();
}

// A request is a few hundred bytes; a file far larger is no request.
constexpr qint64 maxRequestBytes = 64 * 1024;

// The folder that holds the main library's folder.
QString parentFolder(const QString& libraryFolder)
{
    return QFileInfo(QDir::cleanPath(QFileInfo(libraryFolder).absoluteFilePath())).path();
}

QString requestURL(const QString& libraryFolder)
{
    return parentFolder(libraryFolder) + u'/' + requestFileName();
}

// Requires: the backup passed verification.
StorageStatus writeRequest(const QString& backupFolder, const QString& path, qint32 processID, Date now)
{
    PendingRestore request;
    // Absolute, so that the next process finds it whatever its working folder.
    request.backupPath = QDir::cleanPath(QFileInfo(backupFolder).absoluteFilePath());
    request.requestedByProcess = processID;
    request.requestedAt = now;
    request.processStartedAt = processStartTime(processID);
    const auto encoded = foundation::json::encode(request);
    if (!encoded)
        return StorageError(FileSystemError{QStringLiteral("encode"), path, encoded.error().description()});
    // Atomically, so that a reader sees the old request or the new one.
    return FileOperations::writeAtomically(path, *encoded, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<PendingRestore> readRequest(const QString& path)
{
    const std::optional<QByteArray> bytes = FileOperations::readAtMost(path, maxRequestBytes);
    if (!bytes)
        return std::nullopt;
    auto decoded = foundation::json::decode<PendingRestore>(*bytes, {maxRequestBytes, 8});
    if (!decoded)
        return std::nullopt;
    return std::move(decoded).value();
}

// --- The process table ---------------------------------------------------

// What the stand-in for the process table tells of one process, from
// /proc/<id>/stat: "<id> (<name>) <state> ..." where the name may hold
// spaces and parentheses, so the fields are counted after the last ')'.
struct ProcessEntry {
    qint32 id = 0;
    char state = '?';
    unsigned long long startTicks = 0; // field 22: clock ticks after boot
};

// The text of a file under /proc, which reports no size: read until the end.
std::string readProcFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return file ? text.str() : std::string();
}

std::optional<ProcessEntry> processEntry(qint32 processID)
{
    if (processID <= 0)
        return std::nullopt;
    const std::string text = readProcFile("/proc/" + std::to_string(processID) + "/stat");
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    ProcessEntry entry;
    try {
        entry.id = static_cast<qint32>(std::stol(text.substr(0, text.find(' '))));
    } catch (...) {
        return std::nullopt;
    }
    // Fields from 3 (state) on, separated by single spaces.
    std::vector<std::string> fields;
    std::size_t at = close + 1;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        const std::size_t end = text.find_first_of(" \n", at);
        fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos || text[end] == '\n')
            break;
        at = end + 1;
    }
    constexpr std::size_t startField = 22 - 3;
    if (fields.size() <= startField || fields[0].size() != 1)
        return std::nullopt;
    entry.state = fields[0][0];
    try {
        std::size_t used = 0;
        entry.startTicks = std::stoull(fields[startField], &used);
        if (used != fields[startField].size())
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return entry;
}

// When the system booted, in seconds since 1970 ("btime" in /proc/stat).
std::optional<double> bootTime()
{
    std::istringstream lines(readProcFile("/proc/stat"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("btime ", 0) != 0)
            continue;
        try {
            return double(std::stoll(line.substr(6)));
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Whether an identifier belongs to a live process. One that exists but may
// not be signalled is live; a zombie has ended and only waits to be
// collected by its parent.
bool isLive(qint32 processID)
{
    if (processID <= 0)
        return false; // 0 and negative identifiers name process groups
    if (::kill(processID, 0) != 0 && errno != EPERM)
        return false;
    const std::optional<ProcessEntry> entry = processEntry(processID);
    return !(entry && (entry->state == 'Z' || entry->state == 'X'));
}

} // namespace

StorageStatus requestRestore(const QString& backupFolder, const QString& libraryFolder, qint32 processID,
                             Date now)
{
    const StorageResult<Counts> verified = verify(backupFolder);
    if (!verified)
        return verified.error();
    if (StorageStatus made = FileOperations::makeFolders(parentFolder(libraryFolder)); !made)
        return made;
    return writeRequest(backupFolder, requestURL(libraryFolder), processID, now);
}

StorageStatus requestRestoreOfLibraryFile(const QString& backupFolder, const QString& package,
                                          qint32 processID, Date now)
{
    const StorageResult<Counts> verified = verify(backupFolder);
    if (!verified)
        return verified.error();
    return writeRequest(backupFolder, pendingRestoreURLOfLibraryFile(package), processID, now);
}

std::optional<PendingRestore> pendingRestore(const QString& libraryFolder)
{
    return readRequest(requestURL(libraryFolder));
}

std::optional<PendingRestore> pendingRestoreOfLibraryFile(const QString& package)
{
    return readRequest(pendingRestoreURLOfLibraryFile(package));
}

QString pendingRestoreURLOfLibraryFile(const QString& package)
{
    return QDir::cleanPath(package) + u'/' + requestFileName();
}

void clearPendingRestore(const QString& libraryFolder)
{
    QFile::remove(requestURL(libraryFolder));
}

void clearPendingRestoreOfLibraryFile(const QString& package)
{
    QFile::remove(pendingRestoreURLOfLibraryFile(package));
}

std::optional<double> processStartTime(qint32 processID)
{
    const std::optional<ProcessEntry> entry = processEntry(processID);
    if (!entry || entry->id != processID)
        return std::nullopt;
    static const std::optional<double> boot = bootTime();
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!boot || ticksPerSecond <= 0)
        return std::nullopt;
    return *boot + double(entry->startTicks) / double(ticksPerSecond);
}

bool waitForProcessToEnd(qint32 processID, std::optional<double> startedAt, const ProcessWait& wait)
{
    if (processID == static_cast<qint32>(::getpid()))
        return true;
    const auto running = [&] {
        if (startedAt) {
            // The identifier was given to a later process: the one that asked has ended.
            const std::optional<double> started = processStartTime(processID);
            if (started && std::abs(*started - *startedAt) > 1.0)
                return false;
        }
        return isLive(processID);
    };
    for (int test = 0; test < wait.tests; ++test) {
        if (running())
            std::this_thread::sleep_for(wait.pause);
    }
    return !running();
}

} // namespace qb::core::LibraryBackup

namespace qb::foundation {

using core::LibraryBackup::PendingRestore;

JsonValue JsonCoding<PendingRestore>::encode(const PendingRestore& request)
{
    JsonValue object{JsonValue::Object{}};
    object.insert(QStringLiteral("backupPath"), request.backupPath);
    object.insert(QStringLiteral("requestedByProcess"), JsonCoding<int>::encode(request.requestedByProcess));
    if (request.requestedAt)
        object.insert(QStringLiteral("requestedAt"), JsonCoding<Date>::encode(*request.requestedAt));
    if (request.processStartedAt)
        object.insert(QStringLiteral("processStartedAt"),
                      JsonCoding<double>::encode(*request.processStartedAt));
    return object;
}

PendingRestore JsonCoding<PendingRestore>::decode(const JsonNode& node)
{
    node.requireObject();
    PendingRestore request;
    request.backupPath = node.decode<QString>(u"backupPath");
    request.requestedByProcess = node.decode<int>(u"requestedByProcess");
    request.requestedAt = node.decodeIfPresent<Date>(u"requestedAt");
    request.processStartedAt = node.decodeIfPresent<double>(u"processStartedAt");
    return request;
}

} // namespace qb::foundation
