#pragma once

#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <functional>

namespace qb::app {

class LibraryBootstrap;

// The content of the main library's window: one screen for each state of
// the start-up, rebuilt whenever that state changes, the library window
// once the library is ready, and the restore message as an alert once.
class RootView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        // Shows a folder in the file manager.
        std::function<void(const QString& folder)> reveal;
        // Shows the restore message; returns when the person dismissed it.
        std::function<void(QWidget* parent, const QString& message)> showRestoreMessage;
    };

    RootView(LibraryBootstrap& bootstrap, Actions actions, QWidget* parent = nullptr);

    // The screen shown now.
    QWidget* currentScreen() const { return screen_.data(); }

private:
    void showState();
    QWidget* makeScreen();
    void showRestoreMessageWhenReady();

    LibraryBootstrap& bootstrap_;
    Actions actions_;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> screen_;
    bool showingRestoreMessage_ = false;
};

} // namespace qb::app
