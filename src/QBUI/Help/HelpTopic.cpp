#include "HelpTopic.h"

#include <QCoreApplication>

namespace qb::ui::HelpTopics {

namespace {

constexpr const char* context = "HelpTopic";

QString translated(const char* text)
{
    return QCoreApplication::translate(context, text);
}

struct TopicInfo {
    HelpTopic topic;
    const char16_t* raw;
    const char* title;
    const char16_t* symbol;
};

constexpr TopicInfo infos[] = {
    {HelpTopic::gettingStarted, u"gettingStarted", QT_TRANSLATE_NOOP("HelpTopic", "Getting Started"),
     u"sparkles"},
    {HelpTopic::adding, u"adding", QT_TRANSLATE_NOOP("HelpTopic", "Adding Receipts"), u"tray.and.arrow.down"},
    {HelpTopic::reading, u"reading", QT_TRANSLATE_NOOP("HelpTopic", "Automatic Reading and Review"),
     u"text.viewfinder"},
    {HelpTopic::books, u"books", QT_TRANSLATE_NOOP("HelpTopic", "Books and Targets"), u"book.closed"},
    {HelpTopic::organizing, u"organizing", QT_TRANSLATE_NOOP("HelpTopic", "Categories, Tags and Merchants"),
     u"tag"},
    {HelpTopic::searching, u"searching", QT_TRANSLATE_NOOP("HelpTopic", "Searching"), u"magnifyingglass"},
    {HelpTopic::insights, u"insights", QT_TRANSLATE_NOOP("HelpTopic", "Insights and the Tax Summary"),
     u"chart.bar.xaxis"},
    {HelpTopic::recurring, u"recurring", QT_TRANSLATE_NOOP("HelpTopic", "Recurring Bills"),
     u"calendar.badge.clock"},
    {HelpTopic::exporting, u"exporting", QT_TRANSLATE_NOOP("HelpTopic", "Export, Import and Printing"),
     u"square.and.arrow.up"},
    {HelpTopic::backups, u"backups", QT_TRANSLATE_NOOP("HelpTopic", "Backups"), u"clock.arrow.circlepath"},
    {HelpTopic::libraries, u"libraries", QT_TRANSLATE_NOOP("HelpTopic", "Libraries"), u"books.vertical"},
    {HelpTopic::sync, u"sync", QT_TRANSLATE_NOOP("HelpTopic", "iCloud Sync"), u"icloud"},
    {HelpTopic::upgrading, u"upgrading", QT_TRANSLATE_NOOP("HelpTopic", "Moving from Quillbin 2"),
     u"shippingbox.and.arrow.backward"},
    {HelpTopic::agents, u"agents", QT_TRANSLATE_NOOP("HelpTopic", "AI Agents"), u"terminal"},
    {HelpTopic::privacy, u"privacy", QT_TRANSLATE_NOOP("HelpTopic", "Privacy"), u"hand.raised"},
    {HelpTopic::shortcuts, u"shortcuts", QT_TRANSLATE_NOOP("HelpTopic", "Keyboard Shortcuts"), u"keyboard"},
};

const TopicInfo& info(HelpTopic topic)
{
    return infos[int(topic)];
}

// The pages' texts. Each page speaks only of what this application does on
// this system; a feature that is not there yet is left unsaid.
const char* const gettingStarted[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Tallyworth keeps your receipts, invoices and bills in one library on your computer, each "
        "with its photo or PDF beside its details."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Books** group receipts (a tax year, a business, a person or an HSA); **Categories** say "
        "what a receipt was for and can map to a tax form line; **Tags** add anything else, such "
        "as a client or a trip."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "The library window has three parts: the sidebar on the left, your receipts in the middle "
        "(as a list or a grid), and the inspector on the right, where you see and edit the "
        "receipt."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**View > Show Preview Below List** (Ctrl+Alt+P) shows the selected receipt's file large "
        "under the list, a PDF with all its pages to scroll. Drag the line above it to make it "
        "taller, use the arrow keys to move through the receipts, and double-click to open the "
        "file in its own window."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Tallyworth follows your desktop's light or dark appearance; to keep one of them, choose "
        "it under **Appearance** in **Settings > General**."),
    QT_TRANSLATE_NOOP("HelpTopic",
                      "To start, drop a photo or PDF of a receipt on the window, or choose **File > New "
                      "Receipt** to type one in."),
};

const char* const adding[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Drop:** drop photos or PDFs on the receipt list, or on a book in the sidebar to put the "
        "receipt in that book; each file becomes a receipt."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Paste:** copy an image or PDF in another program, then choose **Edit > Paste** (Ctrl+V) "
        "in the receipt list."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**File > Import Files…:** one receipt per file. **Import Files as One Receipt…** attaches "
        "all the files you choose to one receipt, for example the pages of one invoice."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**A receipt of several pages:** each page or file is kept under its image in the "
        "inspector, and **+** there adds a file to the receipt shown. To join receipts that came "
        "in separately, select them in the list and choose **Combine** from the context menu: the receipt "
        "highest in the list keeps its details and gets the others' files, "
        "notes and read text, and the others go to **Recently Deleted**; **Edit > Undo** takes it "
        "back."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**From your file manager:** open a photo, PDF or e-mail with Tallyworth. To have "
        "Tallyworth in the **Open With** list of PDFs, pictures and e-mails, add its entry under "
        "**Open With** in **Settings > General**."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**E-mails:** a saved \".eml\" file dropped on the receipt list, or chosen with **File > "
        "Import Files…**, becomes a PDF kept with any PDFs and photos attached to the message. "
        "Pictures that the message would load from the internet are left out, so the sender never "
        "learns that you opened it; **Load pictures from the web in emails** in **Settings > "
        "General** keeps them too, and the sender can then tell."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "New receipts appear at once in **Needs Review** while they are read in the background."),
};

const char* const reading[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Reading finds the merchant, date, total, tax, tip, payment method and the card's last four "
        "digits. PDFs that contain text are read exactly; photos, and scans saved as PDFs, are read "
        "with text recognition on your computer."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Reading never replaces anything you typed. Values it is unsure about are highlighted in "
        "orange; **Confirm and Next** (Ctrl+Return) goes on to the next receipt that needs "
        "review."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**A file named after its receipt:** a file name made of a merchant and a date gives the "
        "receipt's merchant and date, and these win over what is read from the page; a name "
        "without a merchant only fills what the page doesn't show clearly. **Settings > Reading > "
        "Dates and totals in file names** changes this."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Where the merchant's name comes from:** set it in **Settings > Reading**, in an order "
        "you drag: your rules, a known merchant in the file's name, the file's name as written, "
        "and a known merchant near the top of the receipt. The first source that finds a name "
        "wins."),
    QT_TRANSLATE_NOOP(
        "HelpTopic", "**To keep a file's name with its receipt:** turn on **Settings > Reading > Copy the "
                     "file’s name into Notes**; the name, without its extension, goes into the new receipt's "
                     "notes, where search finds it."),
    QT_TRANSLATE_NOOP(
        "HelpTopic", "**Rules** (**Settings > Rules**): when a receipt's text, or its file's name, contains "
                     "words you chose (such as a card statement's abbreviation of a shop), the rule sets the "
                     "merchant and, if you like, the category and book. The first rule that matches is used; "
                     "drag rules to change their order."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "If a receipt's reading failed, choose **Read Again**. You can turn automatic reading off "
        "in **Settings > Reading**; new receipts then show a **Read** button."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Desktop search:** while Tallyworth runs, your desktop's search finds receipts of the "
        "open libraries by merchant, amount, note, tag or any word read from them; choosing one "
        "shows it in Tallyworth. Turn off **Show receipts in the desktop’s search** in **Settings "
        "> General** to keep them out."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Tallyworth warns about a possible duplicate (the same file, or the same merchant, day and "
        "total): **Show Both** lists just those receipts, so you can compare them and delete the "
        "extra one."),
};

const char* const books[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Create a book with **File > New Book…** (Ctrl+Alt+B); a book can have a tax year and an "
        "owner."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Targets:** optional. With **Show book targets** turned on in **Settings > General**, a "
        "book gets an amount its receipts should reach, for example a spending goal; the ring next "
        "to the book shows how far it is."),
    QT_TRANSLATE_NOOP(
        "HelpTopic", "A target counts every receipt or only those paid by card or bank transfer; receipts in "
                     "other currencies are not counted."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Move receipts to another book by dragging them onto it in the sidebar, or with **Move to "
        "Book** from the context menu. Deleting a book asks where its receipts should go, so no receipt "
        "is ever lost."),
};

const char* const organizing[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Manage categories in **Settings > Categories**; each can have a symbol, a color, a **Tax "
        "form line** (such as Schedule C line 24b for meals) and a **Deductible** percentage (for "
        "example 50% for business meals)."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**To delete several at once:** in **Settings > Merchants**, **Categories** or **Tags**, "
        "select several items with Ctrl+click or Shift+click and delete them with the Delete key "
        "or **−**."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Track reimbursements** in **Settings > General**, for expenses that are paid back "
        "(expense reports, costs billed to clients, HSA claims): you can then mark receipts **To Be "
        "Reimbursed** or **Reimbursed**, and the sidebar lists everything you are still owed."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Returns:** turn on **Track returns** in **Settings > General**. A receipt whose "
        "**Return** is set to **To Return**, or to **Deciding** while you are not sure, gets a "
        "return-by date 30 days after the purchase unless you change it, and is listed under "
        "**Returns** in the sidebar (Ctrl+5) until the refund arrives. Link a refund, added as a "
        "receipt with a negative total, to its purchase with **Refund for**."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Choosing a category with a Schedule C line turns on **Business expense** for the receipt, "
        "and a personal category such as medical turns it off; you can still change the switch."),
    QT_TRANSLATE_NOOP("HelpTopic",
                      "Receipts with a warranty date are listed under **Warranties** in the sidebar; expired "
                      "warranties are shown in grey."),
    QT_TRANSLATE_NOOP("HelpTopic",
                      "Renaming a merchant in **Settings > Merchants** renames all its receipts, and the old "
                      "name is remembered, so receipts read under it still match; renaming it to another "
                      "merchant's name merges the two."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Settings > Merchants** lists the merchants of your receipts; select one to set its "
        "usual category, amount, tax rate and business or personal choice, which fill in when you "
        "type that merchant on a receipt."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "File receipts by dragging them onto a category or tag in the sidebar, or from the context "
        "menu. Select several receipts to give them a new date, total, notes, category, book, "
        "payment method or tags at once in the inspector."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Settings > Tags** lists every tag with how many receipts have it; rename a tag there, "
        "merge it into another with **Merge Into**, or delete it. Renaming a tag to another tag's "
        "name merges the two."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Each list keeps its own columns:** All Receipts, Needs Review, Returns, each book, "
        "category and tag. Choose columns from the column headers' context menu and move them by "
        "dragging a header. **View > Columns > Save Columns As…** saves a list's columns under a "
        "name that other lists can choose in **View > Columns**."),
    QT_TRANSLATE_NOOP(
        "HelpTopic", "**Double-click a receipt** in the list to open its file; Space shows it with **Quick "
                     "Look**. **To change a cell:** select the receipt and press Return, or Alt+double-click "
                     "the cell, then type or pick a new value; Return or Tab keeps the change and goes on to "
                     "the next cell, Shift+Tab goes back, Esc takes it back. **Edit > Duplicate** (Ctrl+D) "
                     "copies a receipt with its files."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "In **Settings > Categories**, drag a category to change its place, or choose **Sort A to "
        "Z**; the sidebar and every category menu use that order."),
};

const char* const searching[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "The search field finds receipts by merchant, notes, number, amount or read text. An "
        "amount finds the totals that start with it, so the list narrows while you type: 31.8 "
        "finds 31.80 to 31.89. The total at the bottom of the list always matches exactly what is "
        "shown."),
    QT_TRANSLATE_NOOP("HelpTopic",
                      "Filters come from the suggestions under the search field: this month or last month, a "
                      "year, business or personal, card or cash, or receipts without a category."),
    QT_TRANSLATE_NOOP("HelpTopic",
                      "Click a column's header to sort the list by it, and again for the other way round; "
                      "receipts without a value stay at the bottom. **Sort By** in the toolbar has the same "
                      "orders, and its **Then By** orders the receipts that are equal."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Deleted receipts go to **Recently Deleted**, where they stay for 30 days before they are "
        "removed for good; **Undo** (Ctrl+Z) also brings them back."),
};

const char* const exporting[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**File > Print…** (Ctrl+P) prints the list of the receipts shown, with its title, counts, "
        "sums and the list's columns."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Coming from Mariner Paperless?** Choose **File > Import Paperless Library…**, then the "
        "library (the file ending in \".paperless\"). Each item comes in with its document, "
        "merchant, date, amount, category, tags, notes and the text Paperless read; items still in "
        "Paperless's Inbox go to **Needs Review**. Importing the same library again adds only what "
        "is new; Paperless itself need not be installed."),
};

const char* const backups[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "The main library is backed up every day, and each library file every day it is open. One "
        "backup is kept for each of the last 7 days and one for each of the 4 weeks before; "
        "backups made with **File > Back Up Now** are kept until you delete them."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Every backup is checked before it counts: the data must be complete and every attachment "
        "must be there."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "To restore, select a backup in **Settings > Backups** and choose **Restore…**; Tallyworth "
        "restarts and replaces the library with the backup, after backing up the current library. "
        "**Restore from File…** restores a backup folder copied from another computer or a "
        "disk."),
    QT_TRANSLATE_NOOP(
        "HelpTopic", "Backups stay on this computer; against losing it, keep a backup of your own on another "
                     "disk as well."),
};

const char* const libraries[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Your receipts are in the main library; keep other paperwork apart in another library made "
        "with **File > New Library…**. Each library has its own receipts, categories, merchants, "
        "books and rules, and opens in its own window, so several can be open side by side."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**File > Libraries…** (Ctrl+Shift+L) lists your libraries, to open, rename, copy or "
        "remove them. **New Library from This Setup…** makes a library with the same categories, "
        "merchants and rules but no receipts; it and **Save a Copy of Library…** are in the File "
        "menu, for the library whose window is in front."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "New libraries are files ending in \".tallyworth\", in Tallyworth's own folder unless you "
        "choose another. To use a library on another computer, save a copy with **File > Save a "
        "Copy of Library…** and open the copy there; never open the same library file on two "
        "computers at the same time."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Files you open with Tallyworth go to the library whose window is in front. Each library "
        "has its own backups, one a day while it is open; **File > Back Up Now** backs up the "
        "library in front."),
    QT_TRANSLATE_NOOP("HelpTopic",
                      "**To move receipts to another library:** choose **Move to** or **Copy to** from the "
                      "context menu, or drag them onto that library's window. They keep their details and "
                      "files, and their category, book, tags and merchant are found by name in the other "
                      "library, or made there. Moved receipts go to **Recently Deleted** in the library they "
                      "came from, and **Edit > Undo** takes the whole move back."),
};

const char* const sync[] = {
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "Turn on **Sync this library** in **Settings > General** on each computer: Tallyworth "
        "restarts and syncs your receipts with their files, books, categories, tags, merchants and "
        "rules; changes made on one computer appear on the others."),
    QT_TRANSLATE_NOOP("HelpTopic",
                      "Restoring a backup turns sync off on that computer, so that the older library neither "
                      "brings back deleted receipts nor doubles what is synced."),
};

const char* const privacy[] = {
    QT_TRANSLATE_NOOP("HelpTopic",
                      "Your receipts stay on your computer; reading happens on it, and nothing is sent to a "
                      "server. Tallyworth collects no data and has no analytics."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "With sync turned on, the library is also kept in your private cloud storage, which only "
        "you can see; Tallyworth has no server of its own and cannot see it."),
    QT_TRANSLATE_NOOP(
        "HelpTopic",
        "**Help > Copy Diagnostics** copies a short technical summary (versions and counts, never "
        "your receipts) to paste into an e-mail when you need support."),
};

template <size_t N>
QStringList translatedAll(const char* const (&texts)[N])
{
    QStringList result;
    result.reserve(qsizetype(N));
    for (const char* text : texts)
        result.append(translated(text));
    return result;
}

} // namespace

QList<HelpTopic> allCases()
{
    QList<HelpTopic> result;
    for (const TopicInfo& entry : infos)
        result.append(entry.topic);
    return result;
}

QString rawValue(HelpTopic topic)
{
    return QString::fromUtf16(info(topic).raw);
}

std::optional<HelpTopic> fromRaw(QStringView raw)
{
    for (const TopicInfo& entry : infos) {
        if (raw == QStringView(entry.raw))
            return entry.topic;
    }
    return std::nullopt;
}

QList<HelpTopic> listed(const Abilities& abilities)
{
    QList<HelpTopic> result;
    for (HelpTopic topic : allCases()) {
        switch (topic) {
        case HelpTopic::sync:
            if (!abilities.canSync)
                continue;
            break;
        // Insights and Recurring Bills are empty screens, libraries of
        // Quillbin 2 are not brought over and no agent is served yet: their
        // pages would describe nothing that is here.
        case HelpTopic::insights:
        case HelpTopic::recurring:
        case HelpTopic::upgrading:
        case HelpTopic::agents:
            continue;
        default:
            break;
        }
        result.append(topic);
    }
    return result;
}

QString title(HelpTopic topic)
{
    return translated(info(topic).title);
}

QStringView symbol(HelpTopic topic)
{
    return QStringView(info(topic).symbol);
}

QStringList paragraphs(HelpTopic topic, const Abilities& abilities)
{
    switch (topic) {
    case HelpTopic::gettingStarted:
        return translatedAll(gettingStarted);
    case HelpTopic::adding:
        return translatedAll(adding);
    case HelpTopic::reading:
        return translatedAll(reading);
    case HelpTopic::books:
        return translatedAll(books);
    case HelpTopic::organizing:
        return translatedAll(organizing);
    case HelpTopic::searching:
        return translatedAll(searching);
    case HelpTopic::exporting:
        return translatedAll(exporting);
    case HelpTopic::backups:
        return translatedAll(backups);
    case HelpTopic::libraries:
        return translatedAll(libraries);
    case HelpTopic::sync:
        return translatedAll(sync);
    case HelpTopic::privacy: {
        QStringList result = translatedAll(privacy);
        // The cloud is spoken of only where there is one.
        if (!abilities.canSync)
            result.removeAt(1);
        return result;
    }
    case HelpTopic::insights:
    case HelpTopic::recurring:
    case HelpTopic::upgrading:
    case HelpTopic::agents:
    case HelpTopic::shortcuts:
        return {};
    }
    return {};
}

} // namespace qb::ui::HelpTopics
