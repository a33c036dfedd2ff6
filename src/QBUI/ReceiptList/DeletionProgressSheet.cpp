/*
 * A window-modal progress sheet that the person cannot dismiss. Esc and close requests end in
 * reject() and closeEvent(), which do nothing until finish() has set m_finishing, so the code that
 * opened the sheet must call finish() to end it.
 */
#include "DeletionProgressSheet.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qb::ui {

DeletionProgressSheet::DeletionProgressSheet(int done, int total, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("deletionProgressSheet"));
    setWindowModality(Qt::WindowModal);
    // No title bar button closes it.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint &
                   ~Qt::WindowContextHelpButtonHint);
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(m_label);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    setProgress(done, total);
}

void DeletionProgressSheet::setProgress(int done, int total)
{
    m_done = done;
    m_total = total;
    m_label->setText(text());
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1: a
    // total of 0 gives an empty bar. The value is clamped too: 7 of 5 draws as 5.
    m_bar->setRange(0, std::max(total, 1));
    m_bar->setValue(std::clamp(done, 0, std::max(total, 1)));
}

QString DeletionProgressSheet::text() const
{
    return tr("Deleting %1 of %2 receipts…", nullptr, m_total).arg(m_done).arg(m_total);
}

void DeletionProgressSheet::finish()
{
    // Set before done(), because closing may send a close event, which closeEvent() ignores while
    // this is false.
    m_finishing = true;
    QDialog::done(QDialog::Accepted);
}

void DeletionProgressSheet::reject()
{
    if (m_finishing)
        QDialog::reject();
}

void DeletionProgressSheet::closeEvent(QCloseEvent* event)
{
    if (m_finishing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace qb::ui
