#pragma once

#include <QLocale>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qb::ui {

class FolderRow;
class ReceiptFolderSync;

// The Backups pane's "Keep Copies in a Folder" section: choose a folder, or
// with one chosen its path and status line, Show in Files, Change Folder…,
// Update Now and Stop Keeping Copies. Follows the controller. GUI thread.
class ReceiptFolderSection : public QWidget {
    Q_OBJECT

public:
    // `reveal` shows a folder in the file manager; none: the desktop's.
    ReceiptFolderSection(ReceiptFolderSync& sync, std::function<void(const QString&)> reveal = {},
                         QWidget* parent = nullptr);

    QPushButton* chooseButton() const { return choose_; }
    QPushButton* updateNowButton() const { return updateNow_; }
    QPushButton* stopButton() const { return stop_; }
    QLabel* pathLabel() const;
    QLabel* statusLabel() const;

private:
    void refresh();

    ReceiptFolderSync& sync_;
    std::function<void(const QString&)> reveal_;
    QWidget* chosen_ = nullptr;
    QPushButton* choose_ = nullptr;
    FolderRow* row_ = nullptr;
    QPushButton* updateNow_ = nullptr;
    QPushButton* stop_ = nullptr;
};

} // namespace qb::ui
