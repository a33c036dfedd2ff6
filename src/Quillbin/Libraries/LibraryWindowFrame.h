#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>

class QWidget;

namespace qb::foundation {
class Defaults;
} // namespace qb::foundation

namespace qb::app {

// Keeps a library file's window at the frame it had last: the saved frame
// is applied on the next turn of the event loop, and the window's frame is
// stored under "libraryFiles.frame." + the library's UUID text once a move
// or resize has come to rest (storeDelay after the last step of a drag), and
// at once when the window hides or closes with a frame not yet stored. Lives
// as long as the window (its child). GUI thread only.
class LibraryWindowFrame : public QObject {
    Q_OBJECT

public:
    // How long a frame must stay unchanged before it is stored.
    static constexpr std::chrono::milliseconds storeDelay{500};

    static QString key(const QUuid& library);

    // Starts keeping `window`'s frame for `library`; a window already kept
    // for that library is left as it is. Returns the keeper.
    static LibraryWindowFrame* keep(QWidget& window, const QUuid& library, foundation::Defaults& defaults);

    const QUuid& library() const { return library_; }
    // Stores the window's frame now.
    void store();
    // Whether a move or resize waits to be stored.
    bool isStorePending() const { return storeTimer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LibraryWindowFrame(QWidget& window, const QUuid& library, foundation::Defaults& defaults);
    void restore();

    QPointer<QWidget> window_;
    QUuid library_;
    foundation::Defaults& defaults_;
    bool restoring_ = false;
    QTimer storeTimer_;
};

} // namespace qb::app
