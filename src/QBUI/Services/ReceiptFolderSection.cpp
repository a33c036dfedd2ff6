/*
 * Builds the settings section for the folder of copies and keeps it in step with
 * ReceiptFolderSync. The buttons pass requests to the controller, and its change signals come back
 * to refresh, which sets the widgets from the controller's state. The controller is held by
 * reference and must outlive the section.
 */
#include "ReceiptFolderSection.h"

#include "FolderRow.h"
#include "ReceiptFolderSync.h"

#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "Platform/Desktop/FileManager.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

ReceiptFolderSection::ReceiptFolderSection(ReceiptFolderSync& sync,
                                           std::function<void(const QString&)> reveal, QWidget* parent)
    : QWidget(parent)
    , sync_(sync)
    , reveal_(std::move(reveal))
{
    // Filled in before a click can use it, as calling an empty function would throw.
    if (!reveal_)
        reveal_ = [](const QString& folder) { desktop::FileManager::reveal({folder}); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(tr("Keep Copies in a Folder"), this);
    auto* column = new QVBoxLayout(box);
    outer->addWidget(box);

    choose_ = new QPushButton(tr("Choose Folder…"), box);
    choose_->setObjectName(QStringLiteral("chooseCopiesFolder"));
    // The window is looked up at the click, because the section may be put into its window only
    // after it is built.
    connect(choose_, &QPushButton::clicked, this, [this] { sync_.chooseFolder(window()); });
    auto* chooseRow = new QHBoxLayout;
    chooseRow->addWidget(choose_);
    chooseRow->addStretch(1);
    column->addLayout(chooseRow);

    chosen_ = new QWidget(box);
    auto* chosenColumn = new QVBoxLayout(chosen_);
    chosenColumn->setContentsMargins(0, 0, 0, 0);
    row_ = new FolderRow(
        [this] {
            // Tested again at the click, as an absent folder must not be dereferenced.
            if (sync_.folder())
                reveal_(*sync_.folder());
        },
        chosen_);
    row_->statusLabel()->setObjectName(QStringLiteral("copiesStatus"));
    chosenColumn->addWidget(row_);

    auto* buttons = new QHBoxLayout;
    auto* change = new QPushButton(tr("Change Folder…"), chosen_);
    connect(change, &QPushButton::clicked, this, [this] { sync_.chooseFolder(window()); });
    updateNow_ = new QPushButton(tr("Update Now"), chosen_);
    connect(updateNow_, &QPushButton::clicked, this, [this] { sync_.updateNow(); });
    stop_ = new QPushButton(tr("Stop Keeping Copies"), chosen_);
    // This ends the copying but deletes nothing in the folder. The choose button comes back
    // through folderChanged.
    connect(stop_, &QPushButton::clicked, this, [this] { sync_.stop(); });
    buttons->addWidget(change);
    buttons->addWidget(updateNow_);
    buttons->addStretch(1);
    buttons->addWidget(stop_);
    chosenColumn->addLayout(buttons);
    column->addWidget(chosen_);

    auto* note = GroupedForm::caption(
        tr("Every receipt's photos and PDFs as ordinary files, in a folder for each year and named by date, "
           "merchant and amount, and Receipts.csv with every receipt's details, so your receipts never "
           "depend "
           "on Tallyworth. Files you add or change there are left alone, and a receipt's file goes only when "
           "the receipt is deleted for good."),
        box);
    column->addWidget(note);

    connect(&sync_, &ReceiptFolderSync::folderChanged, this, &ReceiptFolderSection::refresh);
    connect(&sync_, &ReceiptFolderSync::statusChanged, this, &ReceiptFolderSection::refresh);
    // The signals tell only of changes, so the state at the start is read once here.
    refresh();
}

QLabel* ReceiptFolderSection::pathLabel() const
{
    return row_->pathLabel();
}

QLabel* ReceiptFolderSection::statusLabel() const
{
    return row_->statusLabel();
}

// Serves both signals and may run twice for one action, as stop changes the folder and then the
// status.
void ReceiptFolderSection::refresh()
{
    const bool hasFolder = sync_.folder().has_value();
    choose_->setVisible(!hasFolder);
    chosen_->setVisible(hasFolder);
    row_->setFolder(hasFolder ? *sync_.folder() : QString());
    row_->setStatus(ReceiptFolderSync::statusText(sync_.status(), locale()));
    // Off during a run, when a click would only queue another run after it.
    updateNow_->setEnabled(sync_.status().kind != ReceiptFolderSync::Status::Kind::working);
}

} // namespace qb::ui
