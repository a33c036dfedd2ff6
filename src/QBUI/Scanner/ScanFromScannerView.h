#pragma once

#include "Platform/Scanner/ScannerSession.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace qb::ui {

class ScannerPanel;

// The content of the "Scan from Scanner" window: the scanner panel above,
// a divider, and a status line below that tells what to do, how many
// scans this window has added to Needs Review and of which library, or the
// last failure.
//
// `importScan` takes a finished scan's bytes and file name and answers
// whether it became a receipt; a scan it refuses leaves the status line as
// it was. GUI thread only.
class ScanFromScannerView : public QWidget {
    Q_OBJECT

public:
    using ImportScan = std::function<bool(const QByteArray& bytes, const QString& name)>;

    ScanFromScannerView(ImportScan importScan, scanner::ScannerSession::BackendFactory makeBackend,
                        QWidget* parent = nullptr);
    ~ScanFromScannerView() override;

    int added() const { return added_; }
    // The library the scans go to, named in the status line.
    void setLibraryName(const QString& name);
    const QString& libraryName() const { return libraryName_; }
    const std::optional<QString>& failure() const { return failure_; }

    // The handlers the panel is given, open for tests.
    void scanned(const QByteArray& bytes, const QString& name);
    void failed(const QString& message);

    ScannerPanel* panel() const { return panel_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* warningSymbol() const { return warning_; }
    QLabel* doneSymbol() const { return done_; }

private:
    void showStatus();

    ImportScan importScan_;
    int added_ = 0;
    QString libraryName_;
    std::optional<QString> failure_;
    ScannerPanel* panel_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* done_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace qb::ui
