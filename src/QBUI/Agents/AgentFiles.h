#pragma once

#include "AgentAnswer.h"

#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/JsonValue.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;

// The commands that move files between an agent and the library. Neither
// add_attachment nor capture_receipt is an undo step. GUI thread only.
namespace AgentCommands {

// A file an agent sends: "data_base64", else "url" downloaded here.
struct IncomingFile {
    QByteArray bytes;
    std::optional<QString> name;
};
// Reads the file of `arguments` and hands it to `then`: at once for
// base64, after the download for an address. A refusal, before or after,
// and whatever `then` throws, is answered to `answer`.
void incomingFile(const foundation::JsonValue& arguments, const AgentAnswer& answer,
                  std::function<void(IncomingFile)> then);
// The trimmed text of `key`; refuses an absent, blank or non-text value.
QString requiredString(const foundation::JsonValue& arguments, QStringView key);
std::optional<QByteArray> jpegData(const QImage& image);
// The name a downloaded file takes from its address: the last component of
// its path (of "/dir/" that is "dir"), decoded, without separators,
// control characters or leading dots; none when nothing is left.
std::optional<QString> nameFromAddress(const QUrl& address);

// add_attachment and capture_receipt answer once the file is in (and, for a
// capture, its receipt saved); get_attachment answers at once.
void addAttachment(const foundation::JsonValue& arguments, LibraryModel& model, const AgentAnswer& answer);
void captureReceipt(const foundation::JsonValue& arguments, LibraryModel& model, CaptureCoordinator* capture,
                    const AgentAnswer& answer);
agent::AgentReply getAttachment(const foundation::JsonValue& arguments, LibraryModel& model);

} // namespace AgentCommands

} // namespace qb::ui
