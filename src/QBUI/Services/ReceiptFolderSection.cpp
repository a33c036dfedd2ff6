#include "ReceiptFolderSection.h"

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

QString ReceiptFolderSection::abbreviated(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

ReceiptFolderSection::ReceiptFolderSection(ReceiptFolderSync& sync,
                                           std::function<void(const QString&)> reveal, QWidget* parent)
    : QWidget(parent)
    , sync_(sync)
    , reveal_(std::move(reveal))
{
    if (!reveal_)
        reveal_ = [](const QString& folder) { desktop::FileManager::reveal({folder}); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(tr("Keep Copies in a Folder"), this);
    auto* column = new QVBoxLayout(box);
    outer->addWidget(box);

    choose_ = new QPushButton(tr("Choose Folder…"), box);
    choose_->setObjectName(QStringLiteral("chooseCopiesFolder"));
    connect(choose_, &QPushButton::clicked, this, [this] { sync_.chooseFolder(window()); });
    auto* chooseRow = new QHBoxLayout;
    chooseRow->addWidget(choose_);
    chooseRow->addStretch(1);
    column->addLayout(chooseRow);

    chosen_ = new QWidget(box);
    auto* chosenColumn = new QVBoxLayout(chosen_);
    chosenColumn->setContentsMargins(0, 0, 0, 0);
    auto* labelled = new QHBoxLayout;
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    path_ = ScreenStyle::plainLabel(QString(), chosen_);
    path_->setTextFormat(Qt::PlainText);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_ = GroupedForm::caption(QString(), chosen_);
    status_->setObjectName(QStringLiteral("copiesStatus"));
    lines->addWidget(path_);
    lines->addWidget(status_);
    labelled->addLayout(lines, 1);
    auto* show = new QPushButton(tr("Show in Files"), chosen_);
    connect(show, &QPushButton::clicked, this, [this] {
        if (sync_.folder())
            reveal_(*sync_.folder());
    });
    labelled->addWidget(show, 0, Qt::AlignVCenter);
    chosenColumn->addLayout(labelled);

    auto* buttons = new QHBoxLayout;
    auto* change = new QPushButton(tr("Change Folder…"), chosen_);
    connect(change, &QPushButton::clicked, this, [this] { sync_.chooseFolder(window()); });
    updateNow_ = new QPushButton(tr("Update Now"), chosen_);
    connect(updateNow_, &QPushButton::clicked, this, [this] { sync_.updateNow(); });
    stop_ = new QPushButton(tr("Stop Keeping Copies"), chosen_);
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
    refresh();
}

void ReceiptFolderSection::refresh()
{
    const bool hasFolder = sync_.folder().has_value();
    choose_->setVisible(!hasFolder);
    chosen_->setVisible(hasFolder);
    path_->setText(hasFolder ? abbreviated(*sync_.folder()) : QString());
    const QString status = ReceiptFolderSync::statusText(sync_.status(), locale());
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
    updateNow_->setEnabled(sync_.status().kind != ReceiptFolderSync::Status::Kind::working);
}

} // namespace qb::ui
