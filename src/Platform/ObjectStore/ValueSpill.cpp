/*
 * Appends large text and byte values to one file and reads them back by offset. put() opens the
 * file on first use, writes at end_ and records a slot under the object's address and property;
 * get() finds that slot and rebuilds the value in its recorded form. Space is given back all at
 * once, when the last slot is forgotten or clear() is called.
 */
#include "ValueSpill.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace qb::objectstore {

namespace {

bool writeAllAt(int fd, const char* data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t written = ::pwrite(fd, data, static_cast<std::size_t>(length), offset);
        if (written < 0 && errno == EINTR)
            continue;
        // pwrite may take fewer bytes than asked, hence the loop; a result of zero counts as
        // failure, so it cannot spin without progress.
        if (written <= 0)
            return false;
        data += written;
        length -= written;
        offset += written;
    }
    return true;
}

bool readAllAt(int fd, char* data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t read = ::pread(fd, data, static_cast<std::size_t>(length), offset);
        if (read < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the recorded length, so a partly filled buffer is not
        // passed off as the value.
        if (read <= 0)
            return false;
        data += read;
        length -= read;
        offset += read;
    }
    return true;
}

} // namespace

ValueSpill::ValueSpill(QString folder)
    : folder_(std::move(folder))
{}

ValueSpill::~ValueSpill()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ValueSpill::worthSpilling(const AttributeValue& value)
{
    // Counted in bytes, not characters: 512 UTF-16 units make 1024 bytes and reach the threshold,
    // 511 make 1022 and do not.
    if (const auto* text = std::get_if<QString>(&value))
        return text->size() * qsizetype(sizeof(QChar)) >= kThreshold;
    if (const auto* bytes = std::get_if<QByteArray>(&value))
        return bytes->size() >= kThreshold;
    return false;
}

bool ValueSpill::openFile()
{
    if (fd_ >= 0)
        return true;
    if (unavailable_)
        return false;
    const QByteArray folder = QFile::encodeName(folder_);
    fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: a name of our own, removed at once.
        QByteArray pattern = folder + "/.unsaved-XXXXXX";
        // mkostemp writes the chosen name into pattern, which unlink then uses; the open
        // descriptor keeps the file usable without a name.
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0)
            ::unlink(pattern.constData());
    }
    unavailable_ = fd_ < 0;
    return fd_ >= 0;
}

bool ValueSpill::put(const std::shared_ptr<PersistentModel>& object, int property,
                     const AttributeValue& value)
{
    const char* data = nullptr;
    qint64 length = 0;
    Form form = Form::bytes;
    if (const auto* text = std::get_if<QString>(&value)) {
        data = reinterpret_cast<const char*>(text->constData());
        length = text->size() * qint64(sizeof(QChar));
        form = Form::text;
    } else if (const auto* bytes = std::get_if<QByteArray>(&value)) {
        data = bytes->constData();
        length = bytes->size();
    } else {
        return false;
    }
    if (!openFile() || !writeAllAt(fd_, data, length, end_))
        return false;
    // Putting a field again points its slot at the new bytes: after two puts of 2000 bytes the
    // slot's offset is 2000 and end_ is 4000. end_ moves only after a full write, so the next put
    // overwrites what a failed one left.
    slots_[Key{object.get(), property}] = Slot{object, end_, length, form};
    end_ += length;
    return true;
}

bool ValueSpill::holds(const PersistentModel& object, int property) const
{
    const auto found = slots_.find(Key{&object, property});
    // A new object may get a freed one's address; the old weak pointer then locks to null, and the
    // stale slot does not match.
    return found != slots_.end() && found->second.object.lock().get() == &object;
}

StoreResult<AttributeValue> ValueSpill::get(const PersistentModel& object, int property) const
{
    const auto found = slots_.find(Key{&object, property});
    Q_ASSERT(found != slots_.end());
    if (found == slots_.end())
        return StoreError{StoreError::Kind::io, folder_, QStringLiteral("An unsaved value was not kept.")};
    const Slot& slot = found->second;
    const auto failed = [&] {
        return StoreError{StoreError::Kind::io, folder_,
                          QStringLiteral("An unsaved value could not be read back: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    };
    if (slot.form == Form::text) {
        QString text(static_cast<qsizetype>(slot.length / qint64(sizeof(QChar))), Qt::Uninitialized);
        if (!readAllAt(fd_, reinterpret_cast<char*>(text.data()), slot.length, slot.offset))
            return failed();
        return AttributeValue(std::move(text));
    }
    QByteArray bytes(static_cast<qsizetype>(slot.length), Qt::Uninitialized);
    if (!readAllAt(fd_, bytes.data(), slot.length, slot.offset))
        return failed();
    return AttributeValue(std::move(bytes));
}

void ValueSpill::forget(const PersistentModel& object, int property)
{
    slots_.erase(Key{&object, property});
    if (slots_.empty())
        clear();
}

void ValueSpill::clear()
{
    slots_.clear();
    // The descriptor stays open, so the next put reuses the file from offset 0.
    if (fd_ >= 0 && end_ > 0)
        (void)::ftruncate(fd_, 0);
    end_ = 0;
}

} // namespace qb::objectstore
