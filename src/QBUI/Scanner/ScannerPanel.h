#pragma once

#include "Platform/Scanner/ScannerDevice.h"
#include "Platform/Scanner/ScannerSession.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QListWidget;
class QPushButton;
class QSplitter;

namespace qb::ui {

class ScannerControls;

// The scanners there are, in a list on the left, and the chosen one's
// controls and preview on the right, side by side in a split view whose
// list keeps its width as the window grows. Choosing a scanner opens it
// with PDF as the kind of file; choosing nothing, or a line that is no
// scanner, leaves the controls without one. Each finished scan goes to
// `scanned` as bytes and a file name; each failure of a scanner, or of
// listing them, to `failed` as a sentence.
//
// Owns the scanner session it drives (made with `makeBackend`, on a thread
// of its own). GUI thread only.
class ScannerPanel : public QWidget {
    Q_OBJECT

public:
    using Scanned = std::function<void(const QByteArray& bytes, const QString& name)>;
    using Failed = std::function<void(const QString& message)>;

    ScannerPanel(scanner::ScannerSession::BackendFactory makeBackend, Scanned scanned, Failed failed,
                 QWidget* parent = nullptr);
    ~ScannerPanel() override;

    void setScanned(Scanned scanned) { scanned_ = std::move(scanned); }
    void setFailed(Failed failed) { failed_ = std::move(failed); }

    // Lists the scanners anew.
    void lookForScanners();

    QListWidget* browser() const { return browser_; }
    ScannerControls* scannerView() const { return controls_; }
    QSplitter* splitter() const { return split_; }
    QPushButton* lookAgainButton() const { return lookAgain_; }
    scanner::ScannerSession& session() { return session_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void devicesFound(const QList<scanner::ScannerDevice>& devices);
    void selectionChanged();
    void showLine(const QString& text);

    scanner::ScannerSession session_;
    Scanned scanned_;
    Failed failed_;
    QList<scanner::ScannerDevice> devices_;
    bool placed_ = false;
    bool looking_ = false;
    QSplitter* split_ = nullptr;
    QListWidget* browser_ = nullptr;
    QPushButton* lookAgain_ = nullptr;
    ScannerControls* controls_ = nullptr;
};

} // namespace qb::ui
