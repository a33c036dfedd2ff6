#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

class QObject;

// Renders an e-mail message to a PDF (as EmailPDF does) in a process of its
// own, tallyworth-email-renderer beside the application's executable (or
// named by TALLYWORTH_EMAIL_RENDERER): the web engine starts there, not on
// the application's GUI thread, and the hostile page never runs inside the
// application. One process per message; it is killed when it overruns.
namespace qb::capture::EmailRenderProcess {

// The renderer's exit statuses.
enum class ExitCode { rendered = 0, unreadable = 2, timedOut = 3, loadFailed = 4, printFailed = 5 };

// Larger messages are refused: intake takes files up to this size.
inline constexpr qsizetype maximumMessageSize = 100 * 1024 * 1024;

// Two page loads (a second without web images) and the engine's start.
inline constexpr std::chrono::milliseconds timeLimit{45000};

QString executablePath();

// Calls `done` once, on the thread of `context`, with the PDF or with why
// there is none (for the log). Nothing is called when `context` is gone
// first; the process is then killed.
void render(const QByteArray& rawMessage, bool allowsWebImages, double width, QObject* context,
            std::function<void(foundation::Result<QByteArray, QString>)> done,
            std::chrono::milliseconds limit = timeLimit);

} // namespace qb::capture::EmailRenderProcess
