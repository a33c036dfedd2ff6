#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace qb::ui {

// The row of a chosen folder in the folder panes: its path, with the home
// folder as "~", over a status line in the caption style, and "Show in
// Files" at the trailing edge. GUI thread only.
class FolderRow : public QWidget {
    Q_OBJECT

public:
    // `reveal` is asked to show the folder.
    explicit FolderRow(std::function<void()> reveal, QWidget* parent = nullptr);

    void setFolder(const QString& path);
    // An empty status hides the line.
    void setStatus(const QString& status);

    QLabel* pathLabel() const { return path_; }
    QLabel* statusLabel() const { return status_; }

    static QString abbreviated(const QString& path);

private:
    QLabel* path_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace qb::ui
