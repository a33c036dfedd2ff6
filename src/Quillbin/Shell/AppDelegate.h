#pragma once

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qb::foundation {
class Defaults;
}

namespace qb::app {

// The application's answers to requests from outside its windows: files
// opened with it (from the command line, a second launch or the file
// manager), pasted pictures and documents, and quitting. It knows the main
// library's capture coordinator and window model, and keeps files that
// arrive before the main library is ready.
//
// One per process, made by the application object; GUI thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    enum class QuitAnswer { tryAgain, quitAnyway, cancel };

    // What the delegate asks of the rest of the application; each may be
    // empty.
    struct Hooks {
        // Opens a library package in its own window.
        std::function<void(const QString& package)> openLibrary;
        // The capture coordinator of the frontmost library file's window.
        std::function<ui::CaptureCoordinator*()> frontmostFileCapture;
        // Every open library file's capture coordinator.
        std::function<QList<ui::CaptureCoordinator*>()> fileCaptures;
        // Saves every open library file, stopping nothing (before the quit
        // is decided).
        std::function<void()> saveLibraryFiles;
        // Records open library files and saves them (before the main library).
        std::function<void()> prepareForQuit;
        // Undoes prepareForQuit: the quit was called off.
        std::function<void()> cancelQuit;
        // Brings the application's window to the front.
        std::function<void()> activate;
        // Opens a desktop-search result (an item identifier) in its library.
        std::function<void(const QString& identifier)> openSearchResult;
        // The alert for saves that keep failing at quit.
        std::function<QuitAnswer(const QString& informativeText)> askAboutUnsavedChanges;
        // Tells the person about files that were not taken in.
        std::function<void(const QString& title, const QStringList& lines)> tellNotTaken;
        // Where files opened with the application wait, under waitingFilesKey,
        // until each is taken in for good; none keeps no list. The scanner
        // folder is read from there too.
        foundation::Defaults* defaults = nullptr;
        // Moves a file of the scanner folder that became a receipt to the
        // Trash; the freedesktop Trash when empty.
        std::function<bool(const QString& path)> moveToTrash;
    };
    // The settings key of the files opened with the application that the
    // main library has not taken in yet: a list of {path, receiptID}. Kept
    // on disk before anything is read, so that an application that ends
    // meanwhile takes them in at the next launch.
    static constexpr QStringView waitingFilesKey = u"filesStillToTakeIn";

    explicit AppDelegate(Hooks hooks, QObject* parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate* current();

    ui::CaptureCoordinator* mainCapture() const { return mainCapture_.data(); }
    // Taking files waiting for the main library in, in the order they came.
    void setMainCapture(ui::CaptureCoordinator* capture);
    ui::LibraryModel* mainLibraryModel() const { return mainLibraryModel_.data(); }
    void setMainLibraryModel(ui::LibraryModel* model) { mainLibraryModel_ = model; }

    const QStringList& pendingOpenURLs() const { return pendingOpenURLs_; }

    // A desktop-search result was chosen: opened now when the main library
    // is ready, else kept (a newer one replacing it) until it is. False for
    // an identifier that names no receipt of a library.
    bool continueSearchActivity(const QString& identifier);
    const std::optional<QString>& pendingSearchResult() const { return pendingSearchResult_; }
    // The main library became ready: the result that waited opens, once.
    void openPendingSearchResult();
    // The main library will not become ready in this run: files waiting for
    // it, and files handed over later while no library file is in front, are
    // not taken in, and the person is told why (`readOnly`: its folder is
    // read-only).
    void mainLibraryFailed(bool readOnly = false);

    // The library file in front, else the main library; none before the
    // main library is ready with no library file in front.
    ui::CaptureCoordinator* captureTarget() const;
    QList<ui::CaptureCoordinator*> allCaptures() const;

    // Files opened with the application: library packages open as
    // libraries, every other file becomes a receipt (or waits). `kept`, if
    // any, is called on this thread once the files are kept: the waiting
    // list on disk, written by the settings' writer; at once for the rest.
    void handleOpenedURLs(const QStringList& paths, std::function<void()> kept = {});

    // Pasted data: the first of PDF, PNG, JPEG, HEIC and TIFF that the data
    // holds becomes one new receipt. True when a receipt was made.
    static const QStringList& acceptedReturnTypes();
    static bool canReadReturnedData(const QMimeData& data);
    bool readReturnedData(const QMimeData& data);

    // The quit flow: every library saved and, while a save keeps failing,
    // the person decides; nothing stops before the quit is decided. Once it
    // is, readings go back to waiting, every library is saved again, frames
    // and column widths waiting to come to rest are stored and the settings
    // are written. True when the application may end now; false leaves
    // every library and service as it was.
    bool confirmQuit();
    // After confirmQuit() answered true, the quit did not happen after all
    // (a relaunch's new instance did not start): every library goes on.
    void cancelQuit();

private:
    // Retries the failed saves and, while any fails, asks; false when the
    // person cancelled. `lost`: the person chose to quit without them.
    bool settleUnsavedChanges(bool& lost);
    void writeSettingsNow();
    void importFiles(ui::CaptureCoordinator& capture, const QStringList& paths);
    std::function<bool(const QString&)> trasher() const;

    Hooks hooks_;
    QPointer<ui::CaptureCoordinator> mainCapture_;
    QPointer<ui::LibraryModel> mainLibraryModel_;
    QStringList pendingOpenURLs_;
    std::optional<QString> pendingSearchResult_;
    // Set once the main library failed: why files for it are not taken.
    std::optional<QString> mainFailure_;

    void tellNotTaken(const QStringList& paths);
    // The waiting list on disk, and files joining and leaving it.
    QList<ui::CaptureCoordinator::OpenedFile> waitingFiles() const;
    void setWaitingFiles(const QList<ui::CaptureCoordinator::OpenedFile>& files);
    QList<ui::CaptureCoordinator::OpenedFile> addWaiting(const QStringList& paths,
                                                         std::function<void()> kept);
    void takeWaiting(ui::CaptureCoordinator& capture, const QList<ui::CaptureCoordinator::OpenedFile>& files);
    // Files taken in leave the list together, once per turn: a hand-over
    // of many files would otherwise rewrite the whole list for each file.
    // One left on the list by a run that ended first is known by its
    // receipt at the next launch and not taken again.
    void crossOffTaken();
    QList<QUuid> takenWaiting_;
};

} // namespace qb::app
