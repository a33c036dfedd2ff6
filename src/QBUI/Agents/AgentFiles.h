#pragma once

#include "QBAgent/Wire/AgentReply.h"

#include "Platform/Foundation/JsonValue.h"

#include <QByteArray>
#include <QImage>
#include <QString>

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
IncomingFile incomingFile(const foundation::JsonValue& arguments);
// The trimmed text of `key`; refuses an absent, blank or non-text value.
QString requiredString(const foundation::JsonValue& arguments, QStringView key);
std::optional<QByteArray> jpegData(const QImage& image);

agent::AgentReply addAttachment(const foundation::JsonValue& arguments, LibraryModel& model);
agent::AgentReply captureReceipt(const foundation::JsonValue& arguments, LibraryModel& model,
                                 CaptureCoordinator* capture);
agent::AgentReply getAttachment(const foundation::JsonValue& arguments, LibraryModel& model);

} // namespace AgentCommands

} // namespace qb::ui
