#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

class QWidget;

namespace qb::foundation {
class Defaults;
} // namespace qb::foundation

namespace qb::app {

// Keeps a library file's window at the frame it had last: the saved frame
// is applied on the next turn of the event loop, and every move or resize
// stores the window's frame under "libraryFiles.frame." + the library's
// UUID text. Lives as long as the window (its child). GUI thread only.
class LibraryWindowFrame : public QObject {
    Q_OBJECT

public:
    static QString key(const QUuid& library);

    // Starts keeping `window`'s frame for `library`; a window already kept
    // for that library is left as it is. Returns the keeper.
    static LibraryWindowFrame* keep(QWidget& window, const QUuid& library, foundation::Defaults& defaults);

    const QUuid& library() const { return library_; }
    // Stores the window's frame now.
    void store();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LibraryWindowFrame(QWidget& window, const QUuid& library, foundation::Defaults& defaults);
    void restore();

    QPointer<QWidget> window_;
    QUuid library_;
    foundation::Defaults& defaults_;
    bool restoring_ = false;
};

} // namespace qb::app
