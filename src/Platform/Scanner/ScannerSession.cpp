#include "ScannerSession.h"

#include "Platform/Foundation/Worker.h"

#include <QMetaObject>

namespace qb::scanner {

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
        if (const ScanOption* resolution = findOption(*options, "resolution");
            resolution && resolution->settable && resolution->active && resolution->value.isValid()) {
            const double low = lowResolution(*resolution);
            if (low > 0 && low < resolution->value.toDouble()) {
                resolutionWas_ = resolution->value;
                (void)backend.setOption("resolution", low);
            }
        }
    }
    ~PreviewSettings()
    {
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

} // namespace

ScannerSession::ScannerSession(BackendFactory makeBackend, QObject* parent)
    : QObject(parent)
    , worker_(new Worker(std::move(makeBackend)))
    , cancel_(std::make_shared<std::atomic_bool>(false))
{
    thread_.setObjectName(QStringLiteral("Scanner"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

ScannerSession::~ScannerSession()
{
    *cancel_ = true;
    // The backend closes the scanner on its own thread, after the job under
    // way; then the thread ends.
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->release();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread_.wait();
    delete worker_;
}

void ScannerSession::post(std::function<void(ScannerBackend&)> job)
{
    Worker* worker = worker_;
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
    if (scanning_)
        *cancel_ = true;
}

void ScannerSession::scan(const ScanRequest& request)
{
    if (scanning_)
        return;
    scanning_ = true;
    *cancel_ = false;
    post([this, request, cancel = cancel_](ScannerBackend& backend) {
        const auto send = [this](auto&& emitter) {
            QMetaObject::invokeMethod(this, std::forward<decltype(emitter)>(emitter), Qt::QueuedConnection);
        };
        std::optional<PreviewSettings> preview;
        if (request.preview)
            preview.emplace(backend);
        const bool combines = request.combine && request.format == ScanFormat::pdf && !request.preview;
        QList<ScanDocument::PdfPage> collected;
        QImage firstPreview;
        std::optional<ScanError> failure;
        int page = 0;
        for (;;) {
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
        preview.reset();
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
        send([this, failure] {
            scanning_ = false;
            Q_EMIT scanEnded(!failure, failure.value_or(ScanError{}));
        });
    });
}

} // namespace qb::scanner
