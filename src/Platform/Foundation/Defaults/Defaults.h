#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

namespace qb::foundation {

// The application's settings: typed values under text keys, kept in one JSON
// file and read back with the type they were stored with.
//
// Types kept: bool, integer (qint64; every Qt integer type is stored as one),
// double (finite), text, bytes, date (UTC, to the millisecond), list and
// dictionary (of these types, nested). Other values are refused.
//
// File: a change holds in memory at once (reads see it, changed() tells of
// it) and a writer thread of the file writes it shortly after, so that no
// caller waits for the disk; a burst of changes gives one write. Each write
// replaces the whole file through a temporary file in the same folder (fsync,
// rename, fsync of the folder); the file is mode 0600 and a folder we create
// is 0700. flush() and the destructor wait until what is pending is written.
// A file that does not parse is moved aside to "<name>.damaged" and reads as
// empty; a value that does not decode, or one entry of a list or dictionary
// that does not, is left out alone. Reading never fails; a failed write keeps
// the values for this run, logs a warning, stays pending and is tried again
// at the next change and at every flush().
//
// Sharing: every Defaults object of one process on the same file shares one
// set of values (and one set of overrides) and one writer, so a change made
// through one is read at once through the other and announced by both.
// Another process writing the same file is not watched: its changes are read
// at the next start, and the last writer's file wins (each write holds all
// of one process's values).
//
// Overrides: applyArguments() takes `--setting key=value` pairs from the
// command line; an overridden key reads as the override for the rest of the
// run, and an override is never written to the file (a value written under
// an overridden key is stored but not read until the next run).
//
// Threads: all members may be called from any thread (one mutex per file,
// never held while the file is written). changed() is emitted on the thread
// that made the change, after the lock is released; connect with
// Qt::QueuedConnection (or AutoConnection across threads) to handle it
// elsewhere. Create and destroy an object on the
// thread that owns it, as for any QObject.
class Defaults : public QObject {
    Q_OBJECT

public:
    // How long the writer waits after a change for more before it writes.
    static constexpr std::chrono::milliseconds standardWriteDelay{300};

    // The settings at `filePath`, read now when the process has not opened
    // that file yet.
    explicit Defaults(const QString& filePath, QObject* parent = nullptr);
    // Waits for the writer to write what is pending (see flush()).
    ~Defaults() override;

    // The process's settings, at standardFilePath(); lives until exit.
    static Defaults& standard();
    // "<XDG config folder>/Quillbin3/Settings.json".
    static QString standardFilePath();

    QString filePath() const;

    // The value under `key` with its stored type (override first); an
    // invalid QVariant when nothing is stored.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    // Every key with a value, overrides included, sorted.
    QStringList keys() const;

    // Stores `value` (an invalid QVariant removes the key) and has the file
    // written shortly after. False when the value's type cannot be kept
    // (nothing changes).
    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);

    // Writes what is pending now, without the writer's delay, and waits for
    // it: true once the file holds every change made before the call (at
    // once when nothing is pending), false when the write failed (the
    // changes stay pending and the failure is logged). What the application
    // runs before it quits.
    bool flush();
    // As flush(), without waiting: the writer writes what is pending now,
    // and the future ends with what flush() would have answered (at once
    // when nothing is pending). Watch it with a QFutureWatcher; the writer
    // thread ends it.
    QFuture<bool> flushInBackground();
    // The writer's wait after a change, for this file (every object on it).
    void setWriteDelay(std::chrono::milliseconds delay);
    // How many times this process has written the file, failed writes
    // included.
    quint64 fileWrites() const;

    // The value when it is stored with that type; nothing otherwise.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    std::optional<QByteArray> bytes(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QVariantList> list(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;

    // The lenient readings settings code asks for: a boolean; a number as
    // "not zero"; a text "true"/"yes" (any case) or an integer text not 0.
    // Anything else, and nothing, reads false.
    bool boolReading(const QString& key) const;
    // A stored text, or a stored number as its text; nothing otherwise.
    std::optional<QString> textReading(const QString& key) const;

    // Reads `--setting key=value` and `--setting key:type=value` from
    // `arguments` (other arguments are left alone). Without a type, "true"
    // and "false" are booleans, integer text an integer, other number text a
    // double, and anything else text; types are bool, integer, double, text
    // and date (ISO 8601). Returns one message per pair that could not be
    // read; those pairs are ignored.
    QStringList applyArguments(const QStringList& arguments);

    // Whether two values are the same value of the same type (QVariant's ==
    // compares true and 1 equal).
    static bool sameValue(const QVariant& a, const QVariant& b);

Q_SIGNALS:
    // A key's value (as read, overrides included) changed.
    void changed(const QString& key);

public:
    struct Backing;

private:
    std::shared_ptr<Backing> backing_;
    friend struct Backing;
};

} // namespace qb::foundation
