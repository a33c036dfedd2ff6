#pragma once

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBUI/Capture/TextReadAhead.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QApplication>
#include <QThreadPool>

namespace qb::testsupport {

// The process's QApplication on the offscreen platform, made on first use
// and kept for the rest of the run: widgets need it. Use it instead of the
// plain GUI application in any test executable that makes a widget.
inline QApplication& widgetApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Lets background work end before a test's stores and folders go: waits for
// the files being prepared, the texts being read ahead and the global pool,
// then delivers what that work handed back to the GUI thread (answers and the
// references it returns there to be let go, a store's container among them),
// so that no store outlives its test.
inline void finishBackgroundWork()
{
    qb::capture::AttachmentActions::preparingThreads().waitForDone();
    ui::TextReadAhead::finishAll();
    qb::ui::BackgroundWork::pool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace qb::testsupport
