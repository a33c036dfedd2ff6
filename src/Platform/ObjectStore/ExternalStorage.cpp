#include "ExternalStorage.h"

#include "Platform/Foundation/Uuid.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::objectstore {

namespace {

constexpr char kInline = 0x01;
constexpr char kExternal = 0x02;
constexpr const char* kFolderName = "_EXTERNAL_DATA";

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens `name` inside the directory `parent` without following a symbolic
// link at that last step.
int openBeneath(int parent, const QByteArray& name, int flags)
{
    return ::openat(parent, name.constData(), flags | O_NOFOLLOW | O_CLOEXEC);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace

ExternalStorage::ExternalStorage(const QString& storePath)
{
    const QFileInfo store(storePath);
    supportDirectory_ =
        store.absoluteDir().filePath(QStringLiteral(".%1_SUPPORT").arg(store.completeBaseName()));
    directory_ = supportDirectory_ + u'/' + QString::fromLatin1(kFolderName);
}

bool ExternalStorage::isValidFileName(const QString& name)
{
    // Exactly what encode() writes: an upper-case UUID.
    return foundation::uuid::fromString(name).has_value() && name == name.toUpper();
}

std::optional<QString> ExternalStorage::referencedFile(const QByteArray& column)
{
    if (column.isEmpty() || column.at(0) != kExternal)
        return std::nullopt;
    const QString name = QString::fromLatin1(column.mid(1));
    if (!isValidFileName(name))
        return std::nullopt;
    return name;
}

foundation::Result<ExternalStorage::Encoded, StoreError>
ExternalStorage::encode(const QByteArray& value) const
{
    if (value.size() <= inlineLimit)
        return Encoded{QByteArray(1, kInline) + value, QString()};

    if (!QDir().mkpath(directory_))
        return StoreError{StoreError::Kind::io, directory_, QStringLiteral("The folder could not be made.")};
    const FileDescriptor folder(
        ::open(directory_.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return StoreError{StoreError::Kind::io, directory_, errnoText()};

    const QString name = foundation::uuid::toString(foundation::uuid::make());
    const QByteArray temporary = (name + QStringLiteral(".partial")).toLatin1();
    const FileDescriptor file(openBeneath(folder.get(), temporary, O_WRONLY | O_CREAT | O_EXCL));
    if (!file.valid())
        return StoreError{StoreError::Kind::io, directory_ + u'/' + name, errnoText()};
    const char* data = value.constData();
    qsizetype left = value.size();
    while (left > 0) {
        const ssize_t written = ::write(file.get(), data, static_cast<std::size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const StoreError error{StoreError::Kind::io, directory_ + u'/' + name, errnoText()};
            ::unlinkat(folder.get(), temporary.constData(), 0);
            return error;
        }
        data += written;
        left -= written;
    }
    if (::fsync(file.get()) != 0 ||
        ::renameat(folder.get(), temporary.constData(), folder.get(), name.toLatin1().constData()) != 0) {
        const StoreError error{StoreError::Kind::io, directory_ + u'/' + name, errnoText()};
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return error;
    }
    return Encoded{QByteArray(1, kExternal) + name.toLatin1(), name};
}

std::optional<QByteArray> ExternalStorage::decode(const QByteArray& column, QString* problem) const
{
    if (column.isEmpty())
        return column;
    if (column.at(0) == kInline)
        return column.mid(1);
    if (column.at(0) != kExternal)
        return column;

    const auto fail = [problem](const QString& why) -> std::optional<QByteArray> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const std::optional<QString> name = referencedFile(column);
    if (!name)
        return fail(QStringLiteral("The reference to a file outside the row is malformed."));

    // Each step is opened without following links: the support folder, its
    // data folder, then the file, which must be a regular file.
    const QFileInfo support(supportDirectory_);
    const FileDescriptor parent(
        ::open(support.absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return fail(QStringLiteral("The store's folder cannot be read: %1").arg(errnoText()));
    const FileDescriptor supportFolder(
        openBeneath(parent.get(), support.fileName().toLocal8Bit(), O_RDONLY | O_DIRECTORY));
    if (!supportFolder.valid())
        return fail(QStringLiteral("The folder %1 cannot be read: %2").arg(supportDirectory_, errnoText()));
    const FileDescriptor dataFolder(
        openBeneath(supportFolder.get(), QByteArray(kFolderName), O_RDONLY | O_DIRECTORY));
    if (!dataFolder.valid())
        return fail(QStringLiteral("The folder %1 cannot be read: %2").arg(directory_, errnoText()));
    const FileDescriptor file(openBeneath(dataFolder.get(), name->toLatin1(), O_RDONLY));
    if (!file.valid())
        return fail(QStringLiteral("The file %1 cannot be read: %2").arg(*name, errnoText()));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(QStringLiteral("%1 is not a regular file.").arg(*name));

    QByteArray data;
    data.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t got =
            ::read(file.get(), data.data() + done, static_cast<std::size_t>(data.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return fail(QStringLiteral("The file %1 could not be read whole.").arg(*name));
        done += got;
    }
    return data;
}

void ExternalStorage::remove(const QString& name) const
{
    if (!isValidFileName(name))
        return;
    const FileDescriptor folder(
        ::open(directory_.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid())
        ::unlinkat(folder.get(), name.toLatin1().constData(), 0);
}

} // namespace qb::objectstore
