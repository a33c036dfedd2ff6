#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qb::objectstore {
class ModelContainer;
}

namespace qb::ui {

class GroupedForm;

class FolderRow;
class WatchedFolder;

// The Watched Folder pane of the settings for one library: the folder (with
// its status line), the book new receipts go to, the kinds of file taken
// in, and opening Tallyworth at login so that the folder is watched.
// Follows the watcher; books are read from the library's main context when
// the pane is shown. GUI thread only.
class WatchedFolderSettings : public QWidget {
    Q_OBJECT

public:
    // Opening at login; tests give their own.
    struct LoginItem {
        std::function<bool()> enabled;
        std::function<void(bool on)> set;
        static LoginItem standard();
    };

    WatchedFolderSettings(WatchedFolder& watcher, std::optional<QString> libraryName,
                          objectstore::ModelContainer& container, LoginItem login,
                          std::function<void(const QString&)> reveal = {}, QWidget* parent = nullptr);

    QPushButton* chooseButton() const { return choose_; }
    QLabel* statusLabel() const;
    QComboBox* bookPicker() const { return books_; }
    QCheckBox* kindSwitch(int index) const { return kinds_[index]; }
    QCheckBox* loginSwitch() const { return login_; }

    void refreshBooks();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The constructor's sections. The folder chosen, or the button to
    // choose one.
    void addFolderSection(GroupedForm& form);
    // The book new receipts go into, and the kinds of file taken in.
    void addBookAndTypesSections(GroupedForm& form);
    void refresh();

    WatchedFolder& watcher_;
    objectstore::ModelContainer& container_;
    LoginItem loginItem_;
    std::function<void(const QString&)> reveal_;
    QPushButton* choose_ = nullptr;
    QWidget* chosen_ = nullptr;
    FolderRow* row_ = nullptr;
    QComboBox* books_ = nullptr;
    QCheckBox* kinds_[3] = {};
    QCheckBox* login_ = nullptr;
    bool refreshing_ = false;
};

} // namespace qb::ui
