#pragma once

#include <QMainWindow>

namespace qb::app {

class QuillbinApp;

// The main library's window. Closing it quits the application through the
// quit flow: with no window left there would be no way back to it.
class LibraryMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit LibraryMainWindow(QuillbinApp& app, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QuillbinApp& app_;
};

} // namespace qb::app
