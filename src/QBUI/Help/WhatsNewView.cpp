/*
 * Builds a modal sheet once, in its constructor: a scrolling column with the icon, the welcome
 * title and one row per item, then a divider and a footer with the Continue button that stay in
 * place below it. The texts come from items(), which makeItemList() turns into rows of labels.
 * Nothing is updated afterwards, and the sheet itself records nothing about having been seen.
 */
#include "WhatsNewView.h"

#include "QBUI/Shared/Symbols.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qb::ui {

// Built afresh on each call, so tr() uses the translation installed at that moment. The symbols
// are string literals, which live as long as the program, so Item can keep a bare pointer to them.
QList<WhatsNewView::Item> WhatsNewView::items()
{
    return {
        {u"character.textbox", tr("Quillbin is now Tallyworth"),
         tr("Same app, with a new name and icon. Your receipts and settings are all here, and there’s "
            "nothing "
            "you need to do.")},
        {u"books.vertical", tr("Libraries"),
         tr("Keep other paperwork apart, like medical bills or a second business, in a library of its own "
            "(File > New Library…). Each library opens in its own window, and you can drag receipts from one "
            "to "
            "another.")},
        {u"arrow.down.doc", tr("Moving from Mariner Paperless?"),
         tr("Choose File > Import Paperless Library… to bring your documents over with their details, "
            "tags, notes, document types and custom fields. Paperless doesn’t need to be installed.")},
        {u"folder.badge.gearshape", tr("Folders and smart folders"),
         tr("Folders can hold other folders, and smart folders fill themselves from rules you set. Your "
            "saved "
            "searches are now smart folders.")},
        {u"list.bullet.rectangle", tr("Document types and custom fields"),
         tr("Add your own fields (dates, amounts, text or choices) and choose which ones each type of "
            "document shows.")},
        {u"arrow.uturn.backward", tr("Returns"),
         tr("Mark a purchase to take back, with a return-by date, and follow it until the refund arrives. "
            "Bills "
            "get a Pay By date.")},
        {u"list.bullet", tr("Also new"),
         tr("Notes, Tags and the original file name can be shown as columns. A file named like “Home Depot "
            "9-15-26 205.64.pdf” fills in its store, date and amount. Drag a receipt to your file manager or "
            "into an email, and it becomes its file.")},
    };
}

WhatsNewView::WhatsNewView(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("whatsNewSheet"));
    setWindowTitle(tr("What’s New in Tallyworth"));
    // Blocks the window the sheet belongs to, while other windows stay usable.
    setWindowModality(Qt::WindowModal);
    setFixedSize(580, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    // Lets the content follow the viewport's width, which is what the word-wrapped details wrap
    // to. With the horizontal bar off, text that did not wrap would be cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(40, 32, 40, 20);
    stack->setSpacing(24);

    auto* icon = new QLabel(content);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignHCenter);
    // Without an application icon (a build run from its folder) no gap
    // stands in for it.
    icon->setVisible(!QApplication::windowIcon().isNull());
    stack->addWidget(icon);
    auto* title = new QLabel(tr("Welcome to Tallyworth"), content);
    title->setObjectName(QStringLiteral("whatsNewTitle"));
    title->setAlignment(Qt::AlignHCenter);
    QFont titleFont = title->font();
    // Scaled from the person's own font size: 10 points give 16.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    stack->addWidget(title);

    QVBoxLayout* list = makeItemList(*content);
    stack->addLayout(list);
    // Takes up spare height, so that a short list stays at the top.
    stack->addStretch(1);
    // Set once the content has its layout and rows; the scroll area then owns the content.
    scroll->setWidget(content);
    // The stretch gives all spare height to the scroll area, keeping the divider and footer at the
    // bottom.
    layout->addWidget(scroll, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* proceed = buttons->addButton(QDialogButtonBox::Ok);
    // Only the text changes: the button keeps the accept role of Ok, so a click still emits
    // accepted().
    proceed->setText(tr("Continue"));
    proceed->setObjectName(QStringLiteral("continueButton"));
    proceed->setMinimumWidth(100);
    proceed->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    footer->addWidget(buttons);
    layout->addLayout(footer);
}

// The labels become children of content at once, but the returned layout has no parent yet: the
// caller must add it to a layout, which then owns it.
QVBoxLayout* WhatsNewView::makeItemList(QWidget& content)
{
    auto* list = new QVBoxLayout;
    list->setSpacing(16);
    for (const Item& item : items()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        auto* symbol = new QLabel(&content);
        symbol->setPixmap(Symbols::icon(item.symbol).pixmap(22, 22));
        // Wider than the 22-pixel symbol and the same in each row, so the titles line up 28 + 14 =
        // 42 pixels from the row's edge.
        symbol->setFixedWidth(28);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Keeps the symbol level with the title instead of centred beside a detail of several
        // lines.
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* heading = new QLabel(item.title, &content);
        QFont headingFont = heading->font();
        headingFont.setWeight(QFont::DemiBold);
        heading->setFont(headingFont);
        auto* detail = new QLabel(item.detail, &content);
        detail->setWordWrap(true);
        detail->setForegroundRole(QPalette::PlaceholderText);
        words->addWidget(heading);
        words->addWidget(detail);
        row->addLayout(words, 1);
        list->addLayout(row);
    }
    return list;
}

} // namespace qb::ui
