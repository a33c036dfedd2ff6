#pragma once

#include <QtGlobal>

#include <utility>

namespace qb::objectstore {

// One of the store's own files outside the rows, opened for reading: the
// bytes a field kept outside its row reads as, for a caller that copies
// them in the kernel instead of holding them in memory. Closed when it goes.
// Moves, never copies.
class StoredFile {
public:
    StoredFile(int fd, qint64 size)
        : fd_(fd)
        , size_(size)
    {}
    StoredFile(StoredFile&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
        , size_(other.size_)
    {}
    StoredFile& operator=(StoredFile&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
            size_ = other.size_;
        }
        return *this;
    }
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;
    ~StoredFile() { close(); }

    int descriptor() const { return fd_; }
    // The file's length when it was opened.
    qint64 size() const { return size_; }

private:
    void close();

    int fd_ = -1;
    qint64 size_ = 0;
};

} // namespace qb::objectstore
