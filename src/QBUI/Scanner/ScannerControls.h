#pragma once

#include "Platform/Scanner/ScanDocument.h"
#include "Platform/Scanner/ScanError.h"
#include "Platform/Scanner/ScanOption.h"
#include "Platform/Scanner/ScannerDevice.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qb::scanner {
class ScannerSession;
}

namespace qb::ui {

class ScanAreaView;

// The scanner's own controls, beside its preview: where the pages come
// from, the kind of scan, the resolution, the file it becomes (PDF, JPEG or
// PNG, a PDF of several pages combined), Overview for a quick look at the
// glass, on which the area to scan is dragged out, and Scan; while a scan
// runs, its progress and Cancel. Each finished
// document is handed on with `scanned`; a failure of the scanner with
// `failed`, in a sentence for people.
//
// The session must outlive the controls. GUI thread only.
class ScannerControls : public QWidget {
    Q_OBJECT

public:
    explicit ScannerControls(scanner::ScannerSession& session, QWidget* parent = nullptr);
    ~ScannerControls() override;

    // The scanner the controls drive; none leaves them without one.
    void setDevice(const std::optional<scanner::ScannerDevice>& device);
    const std::optional<scanner::ScannerDevice>& device() const { return device_; }
    // The kind of file scans become (PDF when a scanner is chosen).
    void setFormat(scanner::ScanFormat format);
    scanner::ScanFormat format() const;
    bool isScanning() const;

    // The words for a failure of `device` (its title may be empty).
    static QString failureText(const scanner::ScanError& error, const QString& device);
    // Whether a source of that name feeds pages (a document feeder).
    static bool isFeeder(const QString& source);

    QComboBox* sourceBox() const { return source_; }
    QComboBox* modeBox() const { return mode_; }
    QComboBox* resolutionBox() const { return resolution_; }
    QComboBox* formatBox() const { return format_; }
    QCheckBox* combineBox() const { return combine_; }
    QPushButton* overviewButton() const { return overview_; }
    QPushButton* scanButton() const { return scan_; }
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return progress_; }
    ScanAreaView* previewLabel() const { return preview_; }
    // The part of the glass chosen on the overview; none is all of it.
    std::optional<QRectF> area() const;
    QLabel* stateLabel() const { return state_; }

    // Starts a scan, as the Scan button does.
    void scan();
    void cancel();

Q_SIGNALS:
    void scanned(const QByteArray& bytes, const QString& name);
    void failed(const QString& message);

private:
    // The constructor's parts. The preview, left.
    void makePreview();
    // The options, the state and the buttons, right.
    QVBoxLayout* makeSide();
    // The controls follow the session's options, progress and scans.
    void followSession();
    void opened(const QString& device, const QList<scanner::ScanOption>& options);
    void showOptions(const QList<scanner::ScanOption>& options);
    void fillChoice(QComboBox* box, const scanner::ScanOption* option, bool numbers);
    void choose(QComboBox* box, const QByteArray& name);
    void documentScanned(const scanner::ScannedDocument& document);
    void scanEnded(bool succeeded, const scanner::ScanError& failure);
    void sessionFailed(const scanner::ScanError& error);
    void start(bool preview);
    void showPreview(const QImage& overview);
    void showPlaceholder();
    // The chosen area's size in the scanner's units, e.g. "40 × 60 mm".
    QString areaText() const;
    // The area the scanner has set, where it is not the whole glass.
    std::optional<QRectF> scannerArea() const;
    void updateState();
    QString deviceTitle() const;

    scanner::ScannerSession& session_;
    std::optional<scanner::ScannerDevice> device_;
    // The device asked to open; answers for another are stale.
    QString opening_;
    bool ready_ = false;
    bool scanning_ = false;
    bool previewing_ = false;
    bool filling_ = false;
    QList<scanner::ScanOption> options_;

    ScanAreaView* preview_ = nullptr;
    QLabel* state_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* mode_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* format_ = nullptr;
    QCheckBox* combine_ = nullptr;
    QPushButton* overview_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace qb::ui
