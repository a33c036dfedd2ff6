/*
 * Lays out a folder's path over a status line, with a button beside them that runs the callback
 * given at construction; the two setters fill the labels afterwards.
 */
#include "FolderRow.h"

#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

// With the home folder "/home/sam", "/home/sam/Docs" gives "~/Docs". The added slash keeps
// "/home/sam2" from matching.
QString FolderRow::abbreviated(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

FolderRow::FolderRow(std::function<void()> reveal, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    path_ = ScreenStyle::plainLabel(QString(), this);
    // A folder name that looks like markup is shown as written.
    path_->setTextFormat(Qt::PlainText);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_ = GroupedForm::caption(QString(), this);
    lines->addWidget(path_);
    lines->addWidget(status_);
    row->addLayout(lines, 1);
    auto* show = new QPushButton(tr("Show in Files"), this);
    // The connection owns the callback, which may be empty; the click then does nothing.
    connect(show, &QPushButton::clicked, this, [reveal = std::move(reveal)] {
        if (reveal)
            reveal();
    });
    row->addWidget(show, 0, Qt::AlignVCenter);
}

void FolderRow::setFolder(const QString& path)
{
    path_->setText(abbreviated(path));
}

void FolderRow::setStatus(const QString& status)
{
    // Hiding the empty label lets the layout give up its space.
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
}

} // namespace qb::ui
