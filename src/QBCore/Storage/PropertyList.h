#pragma once

#include "StorageError.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// XML property lists, format version 1.0: the form of a library file's
// "Info.plist". A property list is one root value, usually a dictionary;
// values are dictionaries (text keys, in the order written), arrays, texts,
// integers (64-bit signed), reals, Booleans, dates (whole seconds, written as
// "2024-05-01T09:30:00Z") and data (base64).
//
// Reading takes outside input: anything that is not such a document (binary
// property lists, other XML, unknown elements, text between elements, numbers
// that do not fit, dates in other forms, nesting deeper than
// `maximumDepth`, files larger than `maximumFileSize`) is refused with a
// reason, never half read. Stateless; safe from any thread.
namespace qb::core::PropertyList {

// Deeper documents are refused rather than read by unbounded recursion.
inline constexpr int maximumDepth = 128;
// A property list file larger than this is refused before it is read.
inline constexpr qint64 maximumFileSize = 1024 * 1024;

// One value of a property list. A plain value, copyable on purpose; two
// values are equal when their types and contents are equal (dictionary
// entries in order).
class Value {
public:
    enum class Type { dictionary, array, string, integer, real, boolean, date, data };
    using Entry = std::pair<QString, Value>;

    // An empty dictionary.
    Value() = default;

    static Value dictionary(std::vector<Entry> entries = {});
    static Value array(std::vector<Value> items = {});
    static Value string(QString text);
    static Value integer(qint64 number);
    static Value real(double number);
    static Value boolean(bool flag);
    static Value date(foundation::Date instant);
    static Value data(QByteArray bytes);

    Type type() const { return type_; }

    // The contents, or nothing when the value is of another type.
    std::optional<QString> toString() const;
    std::optional<qint64> toInteger() const;
    std::optional<double> toReal() const;
    std::optional<bool> toBoolean() const;
    std::optional<foundation::Date> toDate() const;
    std::optional<QByteArray> toData() const;
    // Empty for a value that is not a dictionary or an array.
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<Value>& items() const { return items_; }

    // For a dictionary: the value of `key` (the last one when a document
    // repeats a key); nullptr when absent or when this is no dictionary.
    const Value* find(const QString& key) const;
    // For a dictionary: sets `key` to `value`, in place when present, else
    // at the end. Requires: type() == Type::dictionary.
    void insert(const QString& key, Value value);

    friend bool operator==(const Value&, const Value&) = default;

private:
    Type type_ = Type::dictionary;
    QString text_;
    qint64 integer_ = 0;
    double real_ = 0;
    bool flag_ = false;
    foundation::Date date_;
    QByteArray bytes_;
    std::vector<Entry> entries_;
    std::vector<Value> items_;
};

// Why a document could not be read or written; `line` and `column` (from 1)
// say where reading stopped, 0 when no position applies. A copyable value.
struct Error {
    QString message;
    qint64 line = 0;
    qint64 column = 0;

    QString description() const;
};

// The document of `root`, UTF-8, with the standard header and document type.
// Fails for text (keys included) holding characters XML 1.0 cannot carry
// and for dates outside the years 1 to 9999; a date's fraction of a second
// is dropped (rounded down), as the format keeps whole seconds.
foundation::Result<QByteArray, Error> toXml(const Value& root);

// The root value of an XML property list document.
foundation::Result<Value, Error> fromXml(const QByteArray& document);

// Reads and decodes the file at `path`; a file that cannot be read, is no
// regular file (a link is not followed, a pipe not waited on) or is larger
// than `maximumFileSize`, fails like a malformed one.
foundation::Result<Value, Error> readFile(const QString& path);

// Writes the document of `root` to `path` whole and atomically: into a
// temporary file beside it, flushed to disk, then renamed over the old file,
// with mode 0600. An encoding failure writes nothing and is reported as the
// file system's error for `path`.
StorageStatus writeFile(const Value& root, const QString& path);

} // namespace qb::core::PropertyList
