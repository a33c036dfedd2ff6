#pragma once

#include <QString>

namespace qb::scanner {

// A scanner the scanner library knows of, as it names it. Copyable value.
struct ScannerDevice {
    // The name to open it by, e.g. "genesys:libusb:001:004".
    QString name;
    QString vendor;
    QString model;
    // "flatbed scanner", "sheetfed scanner", "video camera", ...
    QString type;

    // How a person knows it: vendor and model, else its name.
    QString title() const;
    // Cameras and video devices are no scanners.
    bool isScanner() const;

    bool operator==(const ScannerDevice&) const = default;
};

} // namespace qb::scanner
