#pragma once

#include "ScanDocument.h"
#include "ScanError.h"
#include "ScanOption.h"
#include "ScannerBackend.h"
#include "ScannerDevice.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qb::scanner {

// Drives one scanner library from the GUI thread without ever waiting on
// it: every request runs, in the order made, on a thread of the session's
// own that owns the backend (made there on first use), and its answer
// comes back as a signal on the GUI thread. Scanning a run of pages turns
// each page, or all of them as one PDF, into a finished document; a
// failure or a cancel drops the page being read and a combined document
// not yet finished, so nothing half-made comes out.
//
// GUI thread only. Destroying the session cancels a scan and waits for the
// page read under way to stop.
class ScannerSession : public QObject {
    Q_OBJECT

public:
    using BackendFactory = std::function<std::unique_ptr<ScannerBackend>()>;

    struct ScanRequest {
        ScanFormat format = ScanFormat::pdf;
        // All pages of the run as one PDF.
        bool combine = false;
        // Pages until the feeder is empty, rather than one.
        bool feeder = false;
        // A quick look at the glass (the scanner's preview), not a document.
        // It always shows the whole glass, whatever the area.
        bool preview = false;
        // The part of the glass to scan, as parts (0 to 1) of its width and
        // height from its top left corner, for this scan only; none scans
        // the area the scanner has set.
        std::optional<QRectF> area;
    };

    explicit ScannerSession(BackendFactory makeBackend, QObject* parent = nullptr);
    ~ScannerSession() override;

    // Answers with devicesFound or failed.
    void findDevices();
    // Opens `device` (closing the one before): opened or failed.
    void open(const QString& device);
    void close();
    // Answers with optionsChanged or failed.
    void setOption(const QByteArray& name, const QVariant& value);
    // Answers with progress, documentScanned or previewScanned for each page
    // or document, then scanEnded.
    void scan(const ScanRequest& request);
    // Stops the scan under way after the read in progress.
    void cancel();
    bool isScanning() const { return scanning_; }

Q_SIGNALS:
    void devicesFound(const QList<qb::scanner::ScannerDevice>& devices);
    void opened(const QString& device, const QList<qb::scanner::ScanOption>& options);
    void optionsChanged(const QList<qb::scanner::ScanOption>& options);
    // `page` counts from 1; `part` of it is read (0 to 1).
    void progress(int page, double part);
    void documentScanned(const qb::scanner::ScannedDocument& document);
    void previewScanned(const QImage& preview);
    // A scan is over; `failure` says why when it did not end well.
    void scanEnded(bool succeeded, const qb::scanner::ScanError& failure);
    // A request other than scanning failed.
    void failed(const qb::scanner::ScanError& error);

private:
    class Worker;
    void post(std::function<void(ScannerBackend&)> job);

    QThread thread_;
    Worker* worker_ = nullptr;
    std::shared_ptr<std::atomic_bool> cancel_;
    bool scanning_ = false;
};

} // namespace qb::scanner
