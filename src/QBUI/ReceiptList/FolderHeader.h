#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace qb::core {
class Folder;
}

namespace qb::ui {

// The strip above the receipts of a folder with a description: the folder's
// symbol in its colour and the description, as plain text. Made from the
// folder's values at the time. GUI thread only.
class FolderHeader : public QWidget {
    Q_OBJECT

public:
    explicit FolderHeader(const core::Folder& folder, QWidget* parent = nullptr);

    QLabel* symbol() const { return symbol_; }
    QLabel* description() const { return description_; }

private:
    QLabel* symbol_;
    QLabel* description_;
};

} // namespace qb::ui
