#pragma once

#include <QList>
#include <QString>

namespace qb::ui {

// One line the Agents pane offers to copy: what it is for, where to paste
// it, and the text itself. A plain value.
struct AgentSetup {
    QString title;
    QString note;
    QString command;

    // The four lines for the executable at `executable`: two MCP clients'
    // own commands, the JSON entry for any other, and the link that puts
    // `tallyworth` on the command line. The path is quoted for the shell;
    // the JSON is written by the JSON writer.
    static QList<AgentSetup> lines(const QString& executable);
    // `text` in single quotes for a POSIX shell.
    static QString shellQuoted(const QString& text);
};

} // namespace qb::ui
