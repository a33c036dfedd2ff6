#pragma once

#include "ScanError.h"
#include "ScanOption.h"
#include "ScannedPage.h"
#include "ScannerDevice.h"

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

namespace qb::scanner {

// What the scanner window needs of a scanner library: the scanners there
// are, one open scanner's options, and scanning its pages. At most one
// scanner is open at a time. Calls may block for as long as the scanner
// takes, so they run on a worker thread (ScannerSession), all on that one
// thread; not thread-safe.
class ScannerBackend {
public:
    virtual ~ScannerBackend() = default;

    // The scanners there are now, network ones included.
    virtual foundation::Result<QList<ScannerDevice>, ScanError> devices() = 0;
    // Opens the scanner named `device`, closing the one open before, and
    // answers its options.
    virtual foundation::Result<QList<ScanOption>, ScanError> open(const QString& device) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The open scanner's options as they are now.
    virtual foundation::Result<QList<ScanOption>, ScanError> options() = 0;
    // Sets the option `name` to `value` (bool, int, double or text); answers
    // every option afterwards, since one may change others.
    virtual foundation::Result<QList<ScanOption>, ScanError> setOption(const QByteArray& name,
                                                                       const QVariant& value) = 0;
    // Scans the next page with the options as set. `progress` hears the part
    // of the page read so far (0 to 1) when the scanner knows the page's
    // size; `cancel` is looked at between reads and stops the page.
    virtual foundation::Result<ScannedPage, ScanError> scanPage(const std::function<void(double)>& progress,
                                                                const std::atomic_bool& cancel) = 0;
    // Ends a run of pages: after the last one, a failure or a cancel.
    virtual void endScan() = 0;
};

// The scanner library of this computer (SANE). One may exist at a time.
std::unique_ptr<ScannerBackend> makeSaneBackend();

} // namespace qb::scanner
