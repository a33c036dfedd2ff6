/*
 * Runs scanner jobs one after another on a separate thread and hands their results back as
 * signals. Each public request posts a lambda to the Worker, which supplies the backend; the
 * lambda then queues its answer as an event for the session object, so signals are emitted on the
 * session's own thread. A scan wraps its page loop in temporary area and preview settings that are
 * undone before the end is announced. The two threads share only the atomic cancel flag, while
 * scanning_ is touched on the session's thread alone.
 */
#include "ScannerSession.h"

#include "Platform/Foundation/Worker.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace qb::scanner {

// Lives on the session's thread_, so lambdas queued to it run there. backend() and release() must
// be called on that thread, which keeps the backend's whole life on it.
class ScannerSession::Worker : public QObject {
public:
    explicit Worker(BackendFactory make)
        : make_(std::move(make))
    {}

    ScannerBackend& backend()
    {
        if (!backend_)
            backend_ = make_();
        return *backend_;
    }
    void release() { backend_.reset(); }

private:
    BackendFactory make_;
    std::unique_ptr<ScannerBackend> backend_;
};

namespace {

// Sets what a preview needs (the scanner's own preview mode, a low
// resolution) and puts the settings back when it goes.
class PreviewSettings {
public:
    explicit PreviewSettings(ScannerBackend& backend)
        : backend_(backend)
    {
        auto options = backend.options();
        if (!options)
            return;
        if (const ScanOption* preview = findOption(*options, "preview");
            preview && preview->settable && preview->active) {
            previewWas_ = preview->value;
            (void)backend.setOption("preview", true);
        }
        // Looked up in the list read before preview mode was switched on, so the value saved is
        // the one from before any change made here.
        if (const ScanOption* resolution = findOption(*options, "resolution");
            resolution && resolution->settable && resolution->active && resolution->value.isValid()) {
            const double low = lowResolution(*resolution);
            // Only ever lowers the resolution: 300 goes down to 75, but a scanner already set to
            // 50 is left alone. The saved value stays invalid then, and the destructor skips it.
            if (low > 0 && low < resolution->value.toDouble()) {
                resolutionWas_ = resolution->value;
                (void)backend.setOption("resolution", low);
            }
        }
    }
    ~PreviewSettings()
    {
        // Undone in the reverse order of the constructor.
        if (resolutionWas_.isValid())
            (void)backend_.setOption("resolution", resolutionWas_);
        if (previewWas_.isValid())
            (void)backend_.setOption("preview", previewWas_);
    }

private:
    // About 75 dots per inch: enough to see the page.
    static double lowResolution(const ScanOption& option)
    {
        constexpr double wanted = 75;
        // The nearest listed value wins, the earlier one on a tie: 50 and 100 give 50. A range
        // from 100 up gives 100, and an option without a constraint gives 0, which the caller
        // takes as "leave it".
        if (!option.values.isEmpty()) {
            double best = option.values.front();
            for (double value : option.values)
                if (std::abs(value - wanted) < std::abs(best - wanted))
                    best = value;
            return best;
        }
        if (option.range)
            return std::clamp(wanted, option.range->minimum, option.range->maximum);
        return 0;
    }

    ScannerBackend& backend_;
    QVariant previewWas_;
    QVariant resolutionWas_;
};

// The value of a scan-area option at `part` (0 to 1) of its range, as the
// option allows it; none when the option is not there to set.
std::optional<QVariant> areaValue(const ScanOption* option, double part)
{
    if (!option || !option->settable || !option->active)
        return std::nullopt;
    double value = 0;
    if (option->range) {
        const ScanOption::Range& range = *option->range;
        // With a range of 0 to 216 in steps of 5, part 0.5 is 108, which rounds to 22 steps, or
        // 110.
        value = range.minimum + std::clamp(part, 0.0, 1.0) * (range.maximum - range.minimum);
        if (range.step > 0)
            value = range.minimum + std::round((value - range.minimum) / range.step) * range.step;
        // Rounding to a step can overshoot the end: 218 in steps of 5 rounds to 220 and is brought
        // back to 218.
        value = std::clamp(value, range.minimum, range.maximum);
    } else if (!option->values.isEmpty()) {
        // The list need not be sorted, so its ends are searched for; the allowed value nearest to
        // the wanted point is then taken.
        const auto [low, high] = std::minmax_element(option->values.begin(), option->values.end());
        const double wanted = *low + std::clamp(part, 0.0, 1.0) * (*high - *low);
        value = option->values.front();
        for (double allowed : option->values)
            if (std::abs(allowed - wanted) < std::abs(value - wanted))
                value = allowed;
    } else {
        return std::nullopt;
    }
    if (option->type == ScanOption::Type::integer)
        return QVariant(int(std::lround(value)));
    return QVariant(value);
}

// The order is shared with `parts` and `was_` in AreaSettings, which are matched to these names by
// index.
constexpr const char* areaNames[] = {"tl-x", "tl-y", "br-x", "br-y"};

// Sets the scan area's corners to `values` (in the order of areaNames; an
// invalid one stays). The bottom right corner goes to the far end first, so
// that the top left corner never passes it on the way.
void setArea(ScannerBackend& backend, QList<ScanOption> options, const QList<QVariant>& values)
{
    // Takes over the options each change answers with, since one change may alter others; after a
    // failure it goes on with the list it had. To move from 0-100 to 150-200 on a 216 wide glass,
    // the right edge goes to 216, the left to 150, then the right to 200.
    const auto set = [&](const QByteArray& name, const QVariant& value) {
        const ScanOption* option = findOption(options, name);
        if (!value.isValid() || !option || option->value == value)
            return;
        if (auto after = backend.setOption(name, value))
            options = *after;
    };
    set("br-x", areaValue(findOption(options, "br-x"), 1).value_or(QVariant()));
    set("br-y", areaValue(findOption(options, "br-y"), 1).value_or(QVariant()));
    for (int i = 0; i < 4; ++i)
        set(areaNames[i], values.value(i));
}

// Scans `part` of the glass (parts of its width and height) and puts the
// scanner's own area back when it goes.
class AreaSettings {
public:
    AreaSettings(ScannerBackend& backend, const QRectF& part)
        : backend_(backend)
    {
        auto options = backend.options();
        if (!options)
            return;
        // Puts a rectangle with negative width or height the right way round and cuts off what
        // lies outside the glass: left 0.5 with width 0.8 ends at 1, not 1.3.
        const QRectF inside = part.normalized().intersected(QRectF(0, 0, 1, 1));
        const double parts[] = {inside.left(), inside.top(), inside.right(), inside.bottom()};
        QList<QVariant> wanted;
        for (int i = 0; i < 4; ++i) {
            const ScanOption* option = findOption(*options, areaNames[i]);
            // An option that cannot be set still gets an invalid entry, so the list keeps its four
            // places and setArea passes over that one.
            was_.append(option && option->settable && option->active ? option->value : QVariant());
            wanted.append(areaValue(option, parts[i]).value_or(QVariant()));
        }
        setArea(backend, *options, wanted);
    }
    ~AreaSettings()
    {
        // Read afresh, because the corners have moved since the constructor and setArea compares
        // against the current values.
        if (auto options = backend_.options())
            setArea(backend_, *options, was_);
    }
    // A copy would put the old area back a second time.
    AreaSettings(const AreaSettings&) = delete;
    AreaSettings& operator=(const AreaSettings&) = delete;

private:
    ScannerBackend& backend_;
    QList<QVariant> was_;
};

} // namespace

ScannerSession::ScannerSession(BackendFactory makeBackend, QObject* parent)
    : QObject(parent)
    , worker_(new Worker(std::move(makeBackend)))
    , cancel_(std::make_shared<std::atomic_bool>(false))
{
    thread_.setObjectName(QStringLiteral("Scanner"));
    // Possible only because the worker was made without a parent; Qt does not move an object that
    // has one.
    worker_->moveToThread(&thread_);
    thread_.start();
}

ScannerSession::~ScannerSession()
{
    *cancel_ = true;
    // The backend closes the scanner on its own thread, after the job under
    // way; then the thread ends.
    Worker* worker = worker_;
    // Queued behind the jobs already posted, so those still run first. Answers they send to the
    // session are dropped with it, as Qt discards pending events of a destroyed object.
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->release();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread_.wait();
    // Only after the wait, when no event can still be running on the worker.
    delete worker_;
}

void ScannerSession::post(std::function<void(ScannerBackend&)> job)
{
    Worker* worker = worker_;
    // The job is moved into the event and the call returns at once. backend() is called inside the
    // lambda, so a first use makes the backend on the worker's thread.
    QMetaObject::invokeMethod(
        worker,
        [worker, job = std::move(job)] {
            (void)foundation::runCatching("scanner", [&] { job(worker->backend()); });
        },
        Qt::QueuedConnection);
}

void ScannerSession::findDevices()
{
    post([this](ScannerBackend& backend) {
        auto found = backend.devices();
        // The result is captured by copy, as the job's local is gone by the time the session
        // handles the event.
        QMetaObject::invokeMethod(
            this,
            [this, found] {
                if (found)
                    Q_EMIT devicesFound(*found);
                else
                    Q_EMIT failed(found.error());
            },
            Qt::QueuedConnection);
    });
}

void ScannerSession::open(const QString& device)
{
    post([this, device](ScannerBackend& backend) {
        auto options = backend.open(device);
        QMetaObject::invokeMethod(
            this,
            [this, device, options] {
                if (options)
                    Q_EMIT opened(device, *options);
                else
                    Q_EMIT failed(options.error());
            },
            Qt::QueuedConnection);
    });
}

void ScannerSession::close()
{
    post([](ScannerBackend& backend) { backend.close(); });
}

void ScannerSession::setOption(const QByteArray& name, const QVariant& value)
{
    post([this, name, value](ScannerBackend& backend) {
        auto options = backend.setOption(name, value);
        QMetaObject::invokeMethod(
            this,
            [this, options] {
                if (options)
                    Q_EMIT optionsChanged(*options);
                else
                    Q_EMIT failed(options.error());
            },
            Qt::QueuedConnection);
    });
}

void ScannerSession::cancel()
{
    // The flag stays set until the next scan clears it; scanning_ turns false only once the end of
    // the run has been delivered.
    if (scanning_)
        *cancel_ = true;
}

void ScannerSession::scan(const ScanRequest& request)
{
    // A request during a scan is ignored without a signal.
    if (scanning_)
        return;
    // The flag is cleared here and not in the job, so that a cancel made while the job still waits
    // in the queue is not lost.
    scanning_ = true;
    *cancel_ = false;
    // The job holds its own share of the cancel flag.
    post([this, request, cancel = cancel_](ScannerBackend& backend) {
        const auto send = [this](auto&& emitter) {
            QMetaObject::invokeMethod(this, std::forward<decltype(emitter)>(emitter), Qt::QueuedConnection);
        };
        // An overview shows the whole glass; a scan without an area the
        // scanner's own.
        std::optional<AreaSettings> area;
        if (request.preview)
            area.emplace(backend, QRectF(0, 0, 1, 1));
        else if (request.area)
            area.emplace(backend, *request.area);
        std::optional<PreviewSettings> preview;
        if (request.preview)
            preview.emplace(backend);
        // Combining applies to PDF only; with JPEG or PNG each page becomes its own document even
        // if `combine` is set.
        const bool combines = request.combine && request.format == ScanFormat::pdf && !request.preview;
        QList<ScanDocument::PdfPage> collected;
        QImage firstPreview;
        std::optional<ScanError> failure;
        int page = 0;
        for (;;) {
            // `page` counts finished pages and grows only after a successful read, so the one
            // being read is numbered one higher.
            const int number = page + 1;
            auto scanned = backend.scanPage(
                [&send, this, number](double part) {
                    send([this, number, part] { Q_EMIT progress(number, part); });
                },
                *cancel);
            if (!scanned) {
                // An empty feeder after a page is the end of the run.
                if (!(scanned.error().kind == ScanError::Kind::noDocuments && request.feeder && page > 0))
                    failure = scanned.error();
                break;
            }
            ++page;
            if (request.preview) {
                const QImage shown = ScanDocument::preview(scanned->image);
                send([this, shown] { Q_EMIT previewScanned(shown); });
                break;
            }
            if (combines) {
                if (firstPreview.isNull())
                    firstPreview = ScanDocument::preview(scanned->image);
                collected.append(ScanDocument::pdfPage(*scanned));
            } else {
                ScannedDocument document;
                document.format = request.format;
                document.pages = 1;
                document.bytes = request.format == ScanFormat::pdf
                                     ? ScanDocument::pdf({ScanDocument::pdfPage(*scanned)})
                                     : ScanDocument::picture(*scanned, request.format);
                document.preview = ScanDocument::preview(scanned->image);
                // Empty bytes mean the picture could not be encoded, which ends the run as a
                // failure.
                if (document.bytes.isEmpty()) {
                    failure = ScanError{ScanError::Kind::noMemory, {}};
                    break;
                }
                send([this, document] { Q_EMIT documentScanned(document); });
            }
            if (!request.feeder || *cancel)
                break;
        }
        backend.endScan();
        // Both are reset by hand, in reverse order of setting, so that the scanner has its own
        // settings back before scanEnded is sent.
        preview.reset();
        area.reset();
        // A cancel that falls between two feeder pages gives no error from scanPage, so it is
        // turned into one here, which also drops the combined PDF. Without a feeder, a page
        // already read in full still counts as a success.
        if (!failure && *cancel && request.feeder)
            failure = ScanError{ScanError::Kind::cancelled, {}};
        if (!failure && combines && !collected.isEmpty()) {
            ScannedDocument document;
            document.format = ScanFormat::pdf;
            document.pages = int(collected.size());
            document.bytes = ScanDocument::pdf(collected);
            document.preview = firstPreview;
            send([this, document] { Q_EMIT documentScanned(document); });
        }
        // Queued last, so it arrives after every document of the run. scanning_ is cleared before
        // the signal, which lets a slot of scanEnded start the next scan directly.
        send([this, failure] {
            scanning_ = false;
            Q_EMIT scanEnded(!failure, failure.value_or(ScanError{}));
        });
    });
}

} // namespace qb::scanner
