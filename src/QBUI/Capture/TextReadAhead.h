#pragma once

#include "QBUI/Capture/CaptureCoordinator.h"

#include "Platform/Foundation/Result.h"
#include "Platform/ObjectStore/PersistentIdentifier.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBExtraction/Reading/TextReader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContainer;
}

namespace qb::ui {

// The text of the files of queued receipts, read before their turn comes:
// turning a file into text rows is the slow part of reading it and depends
// on the file's bytes alone, so several files are read side by side on
// reader processes while the queue still reads fields and applies them one
// receipt at a time, in order. Each text is read from the stored file by a
// worker with a context of its own.
//
// Memory stays bounded as the import's read-ahead bounds it: at most
// `atOnce` files are read at once and `ahead` texts are read or being read,
// and none is started while the files being read and the texts not taken
// hold more than heldBytesLimit (the queue's next file is always read).
//
// A text is taken only for the very file it was read from: when the
// receipt's first attachment is another one, or its bytes changed (their
// hash), or the region (and with it the languages) differs, the text is
// dropped. A text is handed over once; a receipt queued again is read again.
//
// GUI thread only. Destroying it cancels what is being read; texts that
// arrive afterwards are dropped.
class TextReadAhead : public QObject {
    Q_OBJECT

public:
    using Text = foundation::Result<extraction::TextReader::Result, QString>;
    using ReadText = CaptureCoordinator::Reader::ReadText;

    // The file whose text is read for a receipt, as it was when reading began.
    struct File {
        QUuid receipt;
        QUuid attachment;
        std::optional<QString> sha256;
        // The stored blob that holds the bytes.
        objectstore::PersistentIdentifier blob;
        bool isPDF = false;
        core::RegionProfile region = core::RegionProfile::unitedStates;

        friend bool operator==(const File&, const File&) = default;
    };

    static constexpr qint64 heldBytesLimit = 32LL * 1024 * 1024;

    // Requires: atOnce >= 1, ahead >= atOnce.
    TextReadAhead(std::weak_ptr<objectstore::ModelContainer> library, int atOnce, int ahead,
                  QObject* parent = nullptr);
    ~TextReadAhead() override;
    TextReadAhead(const TextReadAhead&) = delete;
    TextReadAhead& operator=(const TextReadAhead&) = delete;

    // Whether another file may be started now.
    bool hasRoom() const;
    // Whether a text is read, or being read, for `receipt`.
    bool holds(const QUuid& receipt) const;
    // Files being read now.
    int reading() const;

    // Reads the text of `file` with `read` on a worker, in place of what was
    // read for its receipt unless that is being taken. Starts whether or not
    // there is room: the caller asks hasRoom() for files read ahead.
    void start(const File& file, ReadText read);
    // Hands the text read for `file` to `done` on the GUI thread: at once
    // when it is read, else when it is. False, and `done` is never called,
    // when nothing was read for the receipt or what was read is of another
    // file (that is dropped).
    bool take(const File& file, std::function<void(Text)> done);
    // Drops, and stops reading, the texts of receipts not in `kept`; a text
    // being taken stays.
    void keepOnly(const QSet<QUuid>& kept);
    // Stops every read; a text being taken is still handed over (as
    // cancelled, when its read stopped), the others are dropped.
    void cancelAll();

    // Waits until the reads of every instance have ended, those of libraries
    // closed meanwhile too (cancelled, they end at their next check). They
    // use the library's store and the process's statics: the process waits
    // for them before it ends.
    static void finishAll();

    // Starts the threads that reads ahead wait on, once a process, before
    // the first file comes: a thread's start in the turn that takes a drop
    // in held up the window. GUI thread only.
    static void prepareThreads();
    // How many threads it has started so far.
    static int preparedThreads();

Q_SIGNALS:
    // A read ended: there may be room for another.
    void readEnded();

private:
    struct Job;
    using Jobs = QHash<QUuid, std::shared_ptr<Job>>;
    void finish(const std::shared_ptr<Job>& job, Text text);
    // Stops the read; the next entry.
    Jobs::iterator drop(Jobs::iterator at);

    // Fixed after construction.
    const std::weak_ptr<objectstore::ModelContainer> library_;
    const int atOnce_;
    const int ahead_;

    Jobs jobs_;
};

} // namespace qb::ui
