#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QMimeData;

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;

// The view of one open library. Until the sidebar, list and inspector take
// their places it shows what the library holds and how receipts get in,
// and follows every change of the library.
class LibraryWindow : public QWidget {
    Q_OBJECT

public:
    LibraryWindow(LibraryModel& model, CaptureCoordinator& capture, QWidget* parent = nullptr);

    LibraryModel& model() const { return m_model; }
    CaptureCoordinator& capture() const { return m_capture; }

    // The counts shown, for tests.
    QString summaryText() const { return m_summary->text(); }

    // Whether a drag carries files or e-mail messages the window takes.
    static bool takesDrop(const QMimeData& data);

public Q_SLOTS:
    void refresh();
    void showRejectedFiles();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showSummary();

    LibraryModel& m_model;
    CaptureCoordinator& m_capture;
    QLabel* m_summary = nullptr;
    // The alert naming refused files while it is open; names refused
    // meanwhile join it.
    QPointer<QMessageBox> m_rejectedAlert;
    qint64 m_liveCount = 0;
};

} // namespace qb::ui
