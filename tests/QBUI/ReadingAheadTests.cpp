// The reading queue reads the text of the receipts after the one being read
// ahead of their turn, side by side, and still reads and applies fields one
// receipt at a time in queue order, never over the person's edits; a text
// read ahead for a file that changed, or a receipt that went, is dropped.

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/TextReadAhead.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBExtraction/Reading/ReaderPool.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "TextLayerPdf.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace qb::ui {
namespace {

using core::ExtractedReceipt;
using core::ExtractionState;
using core::Receipt;
using Field = ExtractedReceipt::Field;
using Text = extraction::TextReader::Result;

// Texts that wait until the test lets each file go, known by a label the
// test gives each file's bytes; the fields read from a text name its label.
struct Gate {
    // Fixed before the first read.
    QHash<QByteArray, QString> labels;

    // Guards the fields under it. The labels are looked up without it, so a file's label has to be
    // entered before its bytes can reach a reader.
    std::mutex mutex;
    // Signalled by release. A cancel does not signal it, which is why the waiting reads also wake
    // by themselves.
    std::condition_variable changed;
    // Guarded by mutex.
    QSet<QString> released;
    // Texts being read now, those waiting at the gate included. A test that holds one file back
    // sees it here as a steady count of 1.
    int running = 0;
    int mostAtOnce = 0;
    // One entry for each start, repeats included, so a text that was read twice shows up as two
    // entries of the same label.
    QStringList textsStarted;
    QStringList fieldsRead;

    // A label stays released once it is in the set, and may be put there before its file is read.
    // A read that starts later then passes without waiting.
    void release(const QStringList& which)
    {
        {
            const std::lock_guard lock(mutex);
            for (const QString& label : which)
                released.insert(label);
        }
        // Notified after the lock is given up, so the woken reads do not run straight into a mutex
        // still held here.
        changed.notify_all();
    }
    // Takes a copy of one guarded value under the lock. The parameter is a plain function pointer,
    // and a lambda does not let the compiler deduce Value from it, so callers name the type, as in
    // read<int>.
    template <typename Value>
    Value read(Value (*of)(Gate&))
    {
        const std::lock_guard lock(mutex);
        return of(*this);
    }
    int runningNow()
    {
        return read<int>([](Gate& g) { return g.running; });
    }
    QStringList started()
    {
        return read<QStringList>([](Gate& g) { return g.textsStarted; });
    }
    QStringList fields()
    {
        return read<QStringList>([](Gate& g) { return g.fieldsRead; });
    }

    // Builds the two steps of a reader around this gate: the text step blocks until its label is
    // released, the field step returns at once. Both lambdas hold the shared pointer, so a read
    // still running on another thread keeps the gate alive after the fixture has let go of it.
    CaptureCoordinator::Reader reader(const std::shared_ptr<Gate>& self)
    {
        return CaptureCoordinator::Reader(
            [self](const QByteArray& bytes, bool,
                   const std::atomic_bool* cancel) -> foundation::Result<Text, QString> {
                // Bytes without a label become "?", which no test releases. Such a read waits
                // until it is cancelled.
                const QString label = self->labels.value(bytes, QStringLiteral("?"));
                std::unique_lock lock(self->mutex);
                self->textsStarted << label;
                // Counts this read in before comparing, so with two reads already running the peak
                // becomes 3.
                self->mostAtOnce = std::max(self->mostAtOnce, ++self->running);
                // The short timeout is what lets a cancel end the wait, since the flag is set
                // without a notification. With a null cancel, release is the one way out.
                while (!self->released.contains(label) && !(cancel && cancel->load()))
                    self->changed.wait_for(lock, std::chrono::milliseconds(5));
                --self->running;
                // Asked again after the loop, so a read that was released and cancelled at about
                // the same time ends as cancelled and gives no text. Returning a string makes the
                // result a failure.
                if (cancel && cancel->load())
                    return QStringLiteral("cancelled");
                return Text{{label}, ExtractedReceipt::Source::pdfText, {}};
            },
            [self](const Text& text) -> CaptureCoordinator::Reader::Outcome {
                {
                    const std::lock_guard lock(self->mutex);
                    // Entered under the lock in the order the field step runs, which is how the
                    // tests see the order of application apart from the order of the texts.
                    self->fieldsRead << text.rows.join(u' ');
                }
                ExtractedReceipt read;
                // The merchant is the label of the text, so a receipt's merchant name later tells
                // which text it was filled from.
                read.fields[Field::merchant] = {text.rows.join(u' '), 0.8, ExtractedReceipt::Source::rules};
                // The total is the same for all files and differs from the 12.50 that the edit
                // test enters by hand, so the two cannot be confused.
                read.fields[Field::total] = {QStringLiteral("13.20"), 0.8, ExtractedReceipt::Source::rules};
                return read;
            });
    }
};

// Runs a real coordinator and library with only the reader replaced. Files are queued by intake,
// reads stop at the gate, and the test releases labels in the order it wants to examine.
class ReadingAheadTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        model_ = makeModel();
        // The coordinator is given the model by reference, so the model is made first.
        capture_ = std::make_unique<CaptureCoordinator>(*model_);
        capture_->setUsesAppleIntelligence(false);
        // Set before any file is taken in. The profile and the flag are ignored: whatever reader
        // is asked for shares the one gate, so its counts cover all of them.
        capture_->setMakeExtractor([gate = gate_](core::RegionProfile, bool) { return gate->reader(gate); });
    }

    void TearDown() override
    {
        // Opens the gate for all known files first, so that no read is left waiting for a release
        // when the coordinator goes away.
        gate_->release(gate_->labels.values());
        capture_.reset();
    }

    objectstore::ModelContext& context() { return model_->mainContext(); }

    QByteArray fileOf(const QString& label)
    {
        // The label is part of the page text, which makes the bytes differ from file to file. The
        // gate tells files apart by their bytes alone.
        const QByteArray bytes = testsupport::textLayerPdf({1}, "RECEIPT " + label.toUtf8());
        gate_->labels.insert(bytes, label);
        return bytes;
    }

    // Receipts of one file each, queued for reading in this order.
    QList<QUuid> intake(const QStringList& labels)
    {
        QList<CaptureCoordinator::LoadedFile> files;
        for (const QString& label : labels)
            files << CaptureCoordinator::LoadedFile{fileOf(label), label + QStringLiteral(".pdf")};
        // Waits for the files to be attached, not for them to be read. On return the first reads
        // may already stand at the gate.
        const auto result = capture_->intakeFiles(files);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The tests
        // check the number of ids themselves before they index into them.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !capture_->isAttaching(); }, 20000));
        return result.created;
    }

    // Looks the receipt up in the main context, the one the tests edit and save. Null means not
    // found or a failed fetch; the tests dereference the result directly where the receipt must
    // exist.
    std::shared_ptr<Receipt> receipt(const QUuid& id)
    {
        auto found =
            context().fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>(Receipt::idPredicate(id)));
        return found.ok() && !found->empty() ? found->front() : nullptr;
    }

    // The stored reading state, as the next launch finds it.
    ExtractionState storedState(const QUuid& id)
    {
        // A context of its own for each call, so the answer does not come from objects the main
        // context holds with unsaved changes. A receipt that is not found gives none, a state that
        // no test here expects, so it cannot pass for a success.
        objectstore::ModelContext fresh(*container_);
        auto found =
            fresh.fetch<Receipt>(objectstore::FetchDescriptor::of<Receipt>(Receipt::idPredicate(id)));
        return found.ok() && !found->empty() ? found->front()->extractionState() : ExtractionState::none;
    }

    static foundation::Decimal amount(const char* text)
    {
        return foundation::Decimal::fromString(QStringView(QString::fromLatin1(text))).value();
    }

    // Runs the event loop while it waits, so work posted to this thread goes on. Gives false after
    // 20 seconds.
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

    // How many of four queued files can be at the gate together: 2 with two reader processes, 4
    // with eight.
    static int atOnce() { return std::min(4, extraction::ReaderPool::sharedProcessCount()); }

    // Members are destroyed from the last to the first, so the coordinator goes before the model
    // it refers to.
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<CaptureCoordinator> capture_;
};

// A is held back while B, C and D are let go. If texts were applied as they came in, B to D would
// be applied first, and the checks made before A's release would see it.
TEST_F(ReadingAheadTest, textsAreReadSideBySideWhileFieldsAreAppliedOneAtATimeInQueueOrder)
{
    QSignalSpy read(capture_.get(), &CaptureCoordinator::receiptRead);
    const QStringList labels{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                             QStringLiteral("D")};
    const QList<QUuid> ids = intake(labels);
    ASSERT_EQ(ids.size(), 4);

    // As many texts at once as there are reader processes (up to four here).
    ASSERT_TRUE(waitFor([&] { return gate_->runningNow() == atOnce(); }));
    // Nothing has been released yet, so each text that was started is still running and the two
    // counts agree.
    EXPECT_EQ(gate_->started().size(), atOnce());
    EXPECT_TRUE(gate_->started().contains(QStringLiteral("A"))) << "the first in the queue among them";

    // The later texts are read while the first waits: their receipts stay
    // pending, and nothing is applied out of turn.
    gate_->release({QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // With one process B cannot start before A has ended, so a single start is expected. With two
    // or more, B to D pass through the free places one after another while A keeps its own, which
    // makes four starts with one still running.
    const int startedBeforeA = atOnce() == 1 ? 1 : 4;
    ASSERT_TRUE(
        waitFor([&] { return gate_->runningNow() == 1 && gate_->started().size() == startedBeforeA; }));
    EXPECT_TRUE(read.isEmpty());
    EXPECT_TRUE(gate_->fields().isEmpty());
    EXPECT_EQ(storedState(ids[0]), ExtractionState::reading);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(storedState(ids[i]), ExtractionState::pending) << i;
    // Four receipts less the one being read. A text read ahead does not take its receipt out of
    // the queue.
    EXPECT_EQ(capture_->queuedCount(), 3);

    gate_->release({QStringLiteral("A")});
    ASSERT_TRUE(waitFor([&] { return read.size() == 4; }));
    QList<QUuid> order;
    for (const auto& signal : read)
        order << signal.at(0).toUuid();
    // The signals carry the receipt ids, so this compares the order of completion with the order
    // of intake.
    EXPECT_EQ(order, ids);
    EXPECT_EQ(gate_->fields(), labels);
    EXPECT_EQ(gate_->started().size(), 4) << "each text is read once";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(receipt(ids[i])->merchantName(), labels[i]);
        EXPECT_EQ(storedState(ids[i]), ExtractionState::done);
    }
}

// The receipts queued behind the one being read are looked up together for
// the read-ahead, not one query each.
TEST_F(ReadingAheadTest, theQueuedReceiptsAreFetchedTogetherForTheReadAhead)
{
    QStringList labels;
    for (int i = 0; i < 12; ++i)
        labels << QStringLiteral("R%1").arg(i);
    const QList<QUuid> ids = intake(labels);
    ASSERT_EQ(ids.size(), 12);
    // Not capped at four as in atOnce, since twelve files wait here: 8 processes give 8 reads, 16
    // give 12.
    const int reading = std::min(12, extraction::ReaderPool::sharedProcessCount());
    ASSERT_TRUE(waitFor([&] { return gate_->runningNow() == reading; }));
    EXPECT_GE(capture_->queueFetchCount(), 1);
    EXPECT_LE(capture_->queueFetchCount(), 2) << "once for the hand-over, at most once more for the reading";

    // Early enough although the files are queued already, because no text can have passed the gate
    // before the release below.
    QSignalSpy read(capture_.get(), &CaptureCoordinator::receiptRead);
    gate_->release(labels);
    ASSERT_TRUE(waitFor([&] { return read.size() == 12; }));
    QList<QUuid> order;
    for (const auto& signal : read)
        order << signal.at(0).toUuid();
    EXPECT_EQ(order, ids);
    EXPECT_EQ(gate_->fields(), labels);
}

// A keeps the queue busy while B's text is read, then B's file is replaced. The text held for B no
// longer belongs to the file, so B must be read a third time round, after A and the first B.
TEST_F(ReadingAheadTest, aFileChangedAfterItsTextWasReadAheadIsReadAgain)
{
    // With one process B would not start while A is held, and the wait for two starts below would
    // run into its timeout.
    if (atOnce() < 2)
        GTEST_SKIP() << "one reader process reads nothing ahead";
    const QList<QUuid> ids = intake({QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_EQ(ids.size(), 2);
    // "B edited" is released before such a file exists, so its read passes as soon as it comes.
    gate_->release({QStringLiteral("B"), QStringLiteral("B edited")});
    // Two starts with one still running mean that B's text is finished and A is the one waiting.
    ASSERT_TRUE(waitFor([&] { return gate_->started().size() == 2 && gate_->runningNow() == 1; }));

    // The file is edited elsewhere while the first receipt is read.
    const auto attachment = capture::AttachmentActions::orderedAttachments(*receipt(ids[1])).front();
    // fileOf enters the label of the new bytes before they are stored, so the gate knows them when
    // they are read.
    attachment->blob()->setData(fileOf(QStringLiteral("B edited")));
    // The value need not be a real hash. It has to differ from the one B's text was read for.
    attachment->setSha256(QStringLiteral("edited"));
    ASSERT_TRUE(context().save().ok());

    QSignalSpy read(capture_.get(), &CaptureCoordinator::receiptRead);
    gate_->release({QStringLiteral("A")});
    ASSERT_TRUE(waitFor([&] { return read.size() == 2; }));
    // The first two were read side by side, the edited file after.
    const QStringList started = gate_->started();
    ASSERT_EQ(started.size(), 3);
    // A and B start side by side, so either may be entered first. Comparing sets leaves that order
    // open.
    EXPECT_EQ(QSet<QString>(started.begin(), started.begin() + 2),
              (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(started.last(), QStringLiteral("B edited"));
    EXPECT_EQ(receipt(ids[1])->merchantName(), QStringLiteral("B edited"));
}

TEST_F(ReadingAheadTest, aReceiptDeletedWhileItsTextIsReadAheadIsSkipped)
{
    if (atOnce() < 2)
        GTEST_SKIP() << "one reader process reads nothing ahead";
    const QList<QUuid> ids = intake({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    ASSERT_EQ(ids.size(), 3);
    gate_->release({QStringLiteral("B")});
    // The condition is met with B finished and A and C waiting, and also with A and B alone
    // running. The receipt may therefore go after its text was read or during the read, and the
    // outcome must be the same.
    ASSERT_TRUE(
        waitFor([&] { return gate_->started().contains(QStringLiteral("B")) && gate_->runningNow() <= 2; }));
    context().deleteObject(receipt(ids[1]));
    ASSERT_TRUE(context().save().ok());

    QSignalSpy read(capture_.get(), &CaptureCoordinator::receiptRead);
    // Waiting for the end of the reading instead of for two signals gives a wrong third read the
    // chance to show up in the count below.
    QSignalSpy idle(capture_.get(), &CaptureCoordinator::readingIdle);
    gate_->release({QStringLiteral("A"), QStringLiteral("C")});
    ASSERT_TRUE(waitFor([&] { return !idle.isEmpty(); }));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.at(0).at(0).toUuid(), ids[0]);
    EXPECT_EQ(read.at(1).at(0).toUuid(), ids[2]);
    // B's text was started, but its fields were not read, so the text was dropped before the field
    // step.
    EXPECT_EQ(gate_->fields(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
}

// Needs no second process. While A is held B cannot be applied, whether its text is being read
// ahead or has not been started.
TEST_F(ReadingAheadTest, anEditMadeWhileTheTextIsReadAheadIsKept)
{
    const QList<QUuid> ids = intake({QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_EQ(ids.size(), 2);
    ASSERT_TRUE(waitFor([&] { return gate_->runningNow() >= 1; }));
    receipt(ids[1])->setTotal(amount("12.50"));
    ASSERT_TRUE(context().save().ok());

    QSignalSpy read(capture_.get(), &CaptureCoordinator::receiptRead);
    gate_->release({QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_TRUE(waitFor([&] { return read.size() == 2; }));
    // The untouched receipt takes the reader's total, which shows that B's 12.50 stayed because of
    // the edit and not because totals are left out.
    EXPECT_EQ(receipt(ids[0])->total(), amount("13.20"));
    EXPECT_EQ(receipt(ids[1])->total(), amount("12.50"));
    EXPECT_EQ(receipt(ids[1])->merchantName(), QStringLiteral("B")) << "the other fields are still read";
}

TEST_F(ReadingAheadTest, closingTheLibraryDropsTheTextsReadAheadAndTheNextOpenReadsThemAgain)
{
    if (atOnce() < 2)
        GTEST_SKIP() << "one reader process reads nothing ahead";
    const QList<QUuid> ids = intake({QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_EQ(ids.size(), 2);
    gate_->release({QStringLiteral("B")});
    ASSERT_TRUE(
        waitFor([&] { return gate_->started().contains(QStringLiteral("B")) && gate_->runningNow() == 1; }));
    // A stands at the gate and B's text is finished and held, so this meets one read in progress
    // and one text waiting for its turn.
    capture_->returnReadingToPending();
    // Saved because storedState looks through a context of its own.
    ASSERT_TRUE(context().save().ok());
    EXPECT_EQ(storedState(ids[0]), ExtractionState::pending);
    // A has not been released, so its read can leave the gate only through the cancel. Releasing A
    // before this wait could let the old read end with a text.
    ASSERT_TRUE(waitFor([&] { return gate_->runningNow() == 0; }));

    QSignalSpy read(capture_.get(), &CaptureCoordinator::receiptRead);
    gate_->release({QStringLiteral("A")});
    capture_->resumeReading();
    ASSERT_TRUE(waitFor([&] { return read.size() == 2; }));
    // Queued again in the order the library gives them; B's text, read
    // before the close, was dropped and is read again.
    QStringList fields = gate_->fields();
    fields.sort();
    // One entry each: what was read before the close did not reach the field step.
    EXPECT_EQ(fields, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(gate_->started().count(QStringLiteral("B")), 2);
    EXPECT_EQ(receipt(ids[0])->merchantName(), QStringLiteral("A"));
}

// == The read-ahead on its own ==

class TextReadAheadTest : public ReadingAheadTest {
protected:
    // Describes the first attachment as it is stored now. The hash in it ties a text to certain
    // bytes, so a test gets a different file for the same receipt by changing that one field.
    TextReadAhead::File fileOfReceipt(const QUuid& id)
    {
        const auto attachment = capture::AttachmentActions::orderedAttachments(*receipt(id)).front();
        return {id,
                attachment->id(),
                attachment->sha256(),
                attachment->blob()->persistentModelID(),
                true,
                core::RegionProfile::unitedStates};
    }
};

// A library's reading starts the threads that reads ahead wait on before a
// drop comes, one for each reader process; reads run on them afterwards.
TEST_F(ReadingAheadTest, theThreadsOfTheReadsAheadAreStartedBeforeTheFirstFile)
{
    // SetUp made the coordinator and no file has been taken in yet, so the threads cannot come
    // from a read.
    EXPECT_TRUE(waitFor(
        [] { return TextReadAhead::preparedThreads() == extraction::ReaderPool::sharedProcessCount(); }));
    // A second call must leave the count as it is. The events are processed first, so threads
    // counted late would be seen.
    TextReadAhead::prepareThreads();
    QCoreApplication::processEvents();
    EXPECT_EQ(TextReadAhead::preparedThreads(), extraction::ReaderPool::sharedProcessCount())
        << "once a process";
    const auto ids = intake({QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_EQ(ids.size(), 2);
    gate_->release(gate_->labels.values());
    EXPECT_TRUE(waitFor([&] {
        return storedState(ids[0]) == ExtractionState::done && storedState(ids[1]) == ExtractionState::done;
    }));
}

// Drives the read-ahead without a queue, with room for two reads at once and three files read or
// being read. Files are started by hand so that each limit is reached in turn.
TEST_F(TextReadAheadTest, readsAtMostAtOnceAndAheadFilesAndHandsEachTextOnceToItsOwnFile)
{
    // Keeps the coordinator from reading the same files, which would mix its reads with the ones
    // counted here.
    capture_->setReadsAutomatically(false);
    const QList<QUuid> ids = intake({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    ASSERT_EQ(ids.size(), 3);
    TextReadAhead ahead(container_, 2, 3);
    const auto readText = gate_->reader(gate_).readText();

    EXPECT_TRUE(ahead.hasRoom());
    ahead.start(fileOfReceipt(ids[0]), readText);
    ahead.start(fileOfReceipt(ids[1]), readText);
    EXPECT_FALSE(ahead.hasRoom()) << "two at once";
    gate_->release({QStringLiteral("B")});
    QSignalSpy ended(&ahead, &TextReadAhead::readEnded);
    ASSERT_TRUE(waitFor([&] { return ended.size() == 1; }));
    // B's text is finished but still held, so one read is running and two files count against the
    // limit of three. Both limits leave room for C.
    EXPECT_EQ(ahead.reading(), 1);
    EXPECT_TRUE(ahead.hasRoom());
    ahead.start(fileOfReceipt(ids[2]), readText);
    EXPECT_FALSE(ahead.hasRoom()) << "three read or being read";

    // Another file for the same receipt takes nothing and drops the text.
    TextReadAhead::File changed = fileOfReceipt(ids[1]);
    changed.sha256 = QStringLiteral("other bytes");
    // A false return promises that the callback is not called. The text held for B goes too, since
    // it was read from other bytes.
    EXPECT_FALSE(ahead.take(changed, [](TextReadAhead::Text) { ADD_FAILURE() << "taken"; }));
    EXPECT_FALSE(ahead.holds(ids[1]));

    // A text being read is handed over once it is read; one read already, at once.
    std::optional<TextReadAhead::Text> first;
    EXPECT_TRUE(
        ahead.take(fileOfReceipt(ids[0]), [&](TextReadAhead::Text text) { first = std::move(text); }));
    // take has agreed to deliver, but A is still at the gate, so the callback has not run.
    EXPECT_FALSE(first.has_value());
    gate_->release({QStringLiteral("A"), QStringLiteral("C")});
    // Waits for C's end as well, so that the take below finds a finished text.
    ASSERT_TRUE(waitFor([&] { return first.has_value() && ended.size() == 3; }));
    ASSERT_TRUE(first->ok());
    EXPECT_EQ((*first)->rows, QStringList{QStringLiteral("A")});
    std::optional<TextReadAhead::Text> third;
    EXPECT_TRUE(
        ahead.take(fileOfReceipt(ids[2]), [&](TextReadAhead::Text text) { third = std::move(text); }));
    // Checked without a wait: for a text already read, the callback runs inside take.
    ASSERT_TRUE(third.has_value() && third->ok());
    EXPECT_EQ((*third)->rows, QStringList{QStringLiteral("C")});
    EXPECT_FALSE(ahead.holds(ids[2])) << "handed over once";
}

// A is not released anywhere in this test, so nothing but the cancel can end its read.
TEST_F(TextReadAheadTest, aReadLeftRunningByAClosedLibraryHasEndedOnceAllAreFinished)
{
    capture_->setReadsAutomatically(false);
    const QList<QUuid> ids = intake({QStringLiteral("A")});
    ASSERT_EQ(ids.size(), 1);
    {
        TextReadAhead ahead(container_, 1, 1);
        ahead.start(fileOfReceipt(ids[0]), gate_->reader(gate_).readText());
        ASSERT_TRUE(waitFor([&] { return gate_->runningNow() == 1; }));
    }
    // Its owner gone, the read runs on until its next check of the cancel.
    TextReadAhead::finishAll();
    EXPECT_EQ(gate_->runningNow(), 0);
    EXPECT_EQ(gate_->started(), QStringList{QStringLiteral("A")});
}

} // namespace
} // namespace qb::ui
