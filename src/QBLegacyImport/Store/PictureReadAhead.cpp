#include "PictureReadAhead.h"

#include <algorithm>
#include <utility>

namespace qb::legacyimport {

ReadPicture described(std::optional<QByteArray> bytes, const DescribePicture& describe)
{
    ReadPicture picture;
    picture.bytes = std::move(bytes);
    if (!picture.bytes)
        return picture;
    if (describe)
        picture.facts = describe(*picture.bytes);
    else
        picture.facts.contentType = QStringLiteral("public.data");
    return picture;
}

int defaultPicturesReadAtOnce()
{
    // Each reader process holds about 32 MB; beyond twelve the disk and the
    // importer's own thread are the limit, not the threads reading (on 15
    // cores twelve took 12 s for 20,000 pictures, eight 17 s, fourteen 18 s).
    return std::clamp(int(std::thread::hardware_concurrency()), 2, 12);
}

PictureReadAhead::PictureReadAhead(QList<std::optional<QString>> names, Read read, int atOnce,
                                   std::optional<int> ahead)
    : names_(std::move(names))
    , read_(std::move(read))
    , ahead_(std::max(0, ahead.value_or(2 * atOnce)))
{
    Q_ASSERT(atOnce >= 1);
    Q_ASSERT(!ahead || *ahead >= 0);
    next_ = wantedFrom(0);
    const qsizetype wanted =
        std::count_if(names_.cbegin(), names_.cend(), [](const auto& name) { return name.has_value(); });
    const int threads = int(std::min<qsizetype>(std::max(1, atOnce), wanted));
    threads_.reserve(std::size_t(threads));
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
}

PictureReadAhead::~PictureReadAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

qsizetype PictureReadAhead::wantedFrom(qsizetype from) const
{
    while (from < names_.size() && !names_[from])
        ++from;
    return from;
}

bool PictureReadAhead::mayStart() const
{
    if (next_ >= names_.size())
        return false;
    // The picture taken next always goes, so the taker never waits for
    // pictures held ahead of it.
    if (next_ == wantedFrom(taking_))
        return true;
    return next_ <= taking_ + ahead_ && heldBytes_ < heldBytesLimit;
}

void PictureReadAhead::work()
{
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || mayStart(); });
        if (stopping_)
            return;
        const qsizetype index = next_;
        next_ = wantedFrom(index + 1);
        lock.unlock();
        Outcome outcome;
        try {
            outcome.picture = read_(*names_[index]);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        lock.lock();
        if (index >= taking_) {
            heldBytes_ += outcome.picture.bytes ? outcome.picture.bytes->size() : 0;
            done_.emplace(index, std::move(outcome));
        } else {
            // Passed over while it was read: nobody wants it, and what it
            // wrote ahead goes with it, away from the lock.
            lock.unlock();
            outcome = {};
            lock.lock();
        }
        changed_.notify_all();
    }
}

std::optional<ReadPicture> PictureReadAhead::take(qsizetype index)
{
    std::map<qsizetype, Outcome> passedOver;
    std::optional<Outcome> outcome;
    {
        std::unique_lock lock(mutex_);
        // Pictures passed over are not wanted any more.
        taking_ = std::max(taking_, index);
        while (!done_.empty() && done_.begin()->first < index) {
            auto node = done_.extract(done_.begin());
            heldBytes_ -= node.mapped().picture.bytes ? node.mapped().picture.bytes->size() : 0;
            passedOver.insert(std::move(node));
        }
        next_ = std::max(next_, wantedFrom(index));
        changed_.notify_all();
        if (index < names_.size() && names_[index]) {
            changed_.wait(lock, [&] { return done_.contains(index); });
            auto node = done_.extract(index);
            heldBytes_ -= node.mapped().picture.bytes ? node.mapped().picture.bytes->size() : 0;
            outcome = std::move(node.mapped());
        }
        taking_ = index + 1;
        changed_.notify_all();
    }
    if (!outcome)
        return std::nullopt;
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    return std::move(outcome->picture);
}

} // namespace qb::legacyimport
