/*
 * Holds the content of the help pages and answers what is asked about a topic: its identifier,
 * title, symbol and paragraphs. One table, indexed by the topic's value, carries the short facts,
 * while the page texts lie in one array per page and are picked by a switch. A text passes through
 * translatedAll, which fills in the keys of bound commands at the moment of asking, so the pages
 * follow the bindings. Abilities, handed in by the caller, decide whether the sync topic is listed
 * and whether the privacy page speaks of the cloud. Nothing here is changed by a call, so the
 * functions can be used in any order.
 */
#include "HelpTopic.h"

#include "QBUI/Shared/KeyBindings.h"

#include <QCoreApplication>

namespace qb::ui::HelpTopics {

namespace {

// Must equal the context written out in the QT_TRANSLATE_NOOP marks of the table below. The marks
// repeat it as a literal because the translation tools read the source and can't follow a
// constant; if the two differ, the titles silently stay English.
constexpr const char* context = "HelpTopic";

// Serves the titles only; the paragraphs don't pass through here. The lookup happens on each call,
// so a title follows a translator installed after start, and without a translation the English
// source text is returned.
QString translated(const char* text)
{
    return QCoreApplication::translate(context, text);
}

// The short facts of one topic. The members are plain pointers to literals, which lets the table
// be constexpr and lets views into it stay valid for as long as the program runs.
struct TopicInfo {
    // Repeats the row's own position as a topic, so that a walk over the table can hand out topics
    // without casting an index back to the enumeration.
    HelpTopic topic;
    // The identifier used by rawValue and fromRaw. It is independent of the language, unlike the
    // title, and must differ from row to row, since fromRaw stops at the first match. After a
    // change here, a text made earlier from the old identifier no longer leads to the topic.
    const char16_t* raw;
    // The English source text, which is also the lookup key for its translations: rewording it
    // detaches the existing ones until they are made again.
    const char* title;
    // The name of a symbol, not a picture; whoever shows the topic has to turn it into one. It is
    // passed on untranslated.
    const char16_t* symbol;
};

// The order matters twice. It is the order in which allCases and listed hand out the topics, and
// it must match the values of the enumeration, counted from zero, because info() uses the value as
// an index: gettingStarted has to be 0 and shortcuts, the last of the 16 rows, has to be 15. A row
// moved on its own would give topics the title and symbol of a neighbour without any error. A new
// topic needs a row here, at the place of its value, and a case in paragraphs().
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

// Finds a row in one step instead of searching for it. The result refers to the constant table, so
// callers may keep the reference or pointers taken from it.
const TopicInfo& info(HelpTopic topic)
{
    // There is no range check: the topic must be one of the enumerators that has a row, so a
    // number from elsewhere must not be cast to HelpTopic and passed in. For a text from
    // elsewhere, fromRaw gives either a topic with a row or nothing.
    return infos[int(topic)];
}

// One paragraph of a page. A key spelled in it is a %1 (and %2) filled in
// from the bound command's keys, so the page says what the menus bind.
struct Paragraph {
    // UTF-8 text in which a phrase between two "**" is bold. The markers have to pair up within
    // one paragraph, since parseBold gives no result otherwise and the page then shows the text as
    // written, asterisks included. Neighbouring literals are joined without anything between them,
    // so the space at a line's end belongs to the text, and a bold phrase may run over a line
    // break.
    const char* text;
    // Left out for a paragraph that names no key, which is then shown without any replacement. If
    // it is set, the text needs a %1 to receive the keys.
    std::optional<KeyBinding> key = std::nullopt;
    // Goes with a %2 and needs the first key to be set as well: the replacement takes the lowest
    // number still in the text, so a second key alone would land in %1.
    std::optional<KeyBinding> secondKey = std::nullopt;
};

// The pages' texts, in English in every language (only the titles are
// translated). Each page speaks only of what this application does on this
// system; a feature that is not there is left unsaid.
const Paragraph gettingStarted[] = {
    {"Tallyworth keeps your receipts, invoices and bills in one library on your computer, "
     "each with its photo or PDF beside its details."},
    {"**Books** group receipts (a tax year, a business, a person or an HSA); **Categories** "
     "say what a receipt was for and can map to a tax form line; **Tags** add anything "
     "else, such as a client or a trip."},
    {"The library window has three parts: the sidebar on the left, your receipts in the "
     "middle (as a list or a grid), and the inspector on the right, where you see and edit "
     "the receipt."},
    {"**View > Show Preview Below List** (%1) shows the selected receipt's file large under "
     "the list, a PDF with all its pages to scroll. Drag the line above it to make it "
     "taller, use the arrow keys to move through the receipts, and double-click to open the "
     "file in its own window.",
     KeyBinding::previewPane},
    {"Tallyworth follows your desktop's light or dark appearance; to keep one of them, "
     "choose it under **Appearance** in **Settings > General**."},
    {"To start, drop a photo or PDF of a receipt on the window, or choose **File > New "
     "Receipt** to type one in."},
};

// The paste paragraph is the one that takes its keys from a binding. Others name menu commands
// without keys, so they have no %1 and no binding. The names in bold repeat what menus and
// settings are called, so a command renamed there has to be renamed here by hand; only the keys
// follow by themselves.
const Paragraph adding[] = {
    {"**Drop:** drop photos or PDFs on the receipt list, or on a book in the sidebar to put "
     "the receipt in that book; each file becomes a receipt."},
    {"**Paste:** copy an image or PDF in another program, such as your e-mail program or a "
     "web page, then choose **Edit > Paste** (%1) in the receipt list.",
     KeyBinding::paste},
    {"**File > Import Files…:** one receipt per file. **Import Files as One Receipt…** "
     "attaches all the files you choose to one receipt, for example the pages of one "
     "invoice."},
    {"**A receipt of several pages:** each page or file is kept under its image in the "
     "inspector, and **+** there adds a file to the receipt shown. To join receipts that "
     "came in separately, select them in the list and choose **Combine** (as in **Combine 2 "
     "Receipts**) from the context menu: the receipt highest in the list keeps its details "
     "and gets the others' files, "
     "notes and read text, and the others go to **Recently Deleted**; **Edit > Undo** takes "
     "it back."},
    {"**From Files:** open a photo, PDF or e-mail with Tallyworth. To have Tallyworth in the "
     "**Open With** list of PDFs, pictures and e-mails, add its entry under **Open With** in "
     "**Settings > General**."},
    {"**E-mails:** a saved \".eml\" file dropped on the receipt list, or chosen with **File > "
     "Import Files…**, becomes a PDF kept with any PDFs and photos attached to the message. "
     "Pictures that the message would load from the internet are left out, so the sender "
     "never learns that you opened it; **Load pictures from the web in emails** in "
     "**Settings > General** keeps them too, and the sender can then tell."},
    {"**Web pages:** in your web browser, choose **Print**, then print to a PDF file; drop "
     "the file on the receipt list or choose it with **File > Import Files…**. A page saved "
     "as PDF into the watched folder works too."},
    {"**Watched folder:** choose a folder in **Settings > Watched Folder** (for example the "
     "one a scanner's app saves to), and every photo, PDF or e-mail saved there becomes a "
     "receipt and is read. The file then moves into the folder's **Imported** folder, and "
     "files that are not receipts into **Not Imported**; nothing is deleted, and a file "
     "already in the library is never added twice. Under **File Types** you can turn "
     "photos, PDFs or e-mails off; files of a type that is off stay where they are. The "
     "folder is watched while Tallyworth is open; **Open Tallyworth at Login** in the same "
     "tab keeps it open all the time."},
    {"**Scanning from a scanner:** choose **File > Scan from Scanner…**, pick the scanner "
     "on the left and click **Scan**; each scan becomes a receipt in **Needs Review** and "
     "is read. For a receipt of several pages, choose **PDF** as the format and turn on "
     "**Combine into single document**. This works with the scanners that this computer "
     "can use on its own."},
    {"A scanner's app that sends each scan to Tallyworth often keeps its own copy in the "
     "folder it saves to; choosing the same folder under **Scanner** in **Settings > "
     "General** moves that copy to the Trash once the scan is a receipt. Only files sent "
     "from that folder are moved: anything opened or dropped from elsewhere stays where it "
     "is, and so does a scan that failed to import."},
    {"New receipts appear at once in **Needs Review** while they are read in the "
     "background."},
};

// Confirm and Next is the one command here whose keys are filled in. The page states orders that
// decide a result, the first rule that matches and the first source that finds a name, so its
// wording has to change along with the reading if that order ever does.
const Paragraph reading[] = {
    {"Reading finds the merchant, date, total, tax, tip, payment method and the card's last "
     "four digits. PDFs that contain text are read exactly, and a shop's name in a logo is "
     "read too; photos, and scans saved as searchable PDFs, are read with text recognition "
     "on your computer. When a language model runs on this computer, it helps with the "
     "receipts that the rules find hard."},
    {"Reading never replaces anything you typed. Values it is unsure about are highlighted "
     "in orange; **Confirm and Next** (%1) goes on to the next receipt that needs review.",
     KeyBinding::confirmAndNext},
    {"**A file named after its receipt:** a file name made of a merchant and a date gives "
     "the receipt's merchant and date, and these win over what is read from the page; a "
     "name without a merchant only fills what the page doesn't show clearly. **Settings > "
     "Reading > Dates and totals in file names** changes this."},
    {"**Where the merchant's name comes from:** set it in **Settings > Reading**, in an "
     "order you drag: your rules, a known merchant in the file's name, the file's name as "
     "written, and a known merchant near the top of the receipt. The first source that "
     "finds a name wins. **The file name as written**, turned on and dragged to the top, "
     "names receipts after their files."},
    {"**To keep a file's name with its receipt:** turn on **Settings > Reading > Copy the "
     "file’s name into Notes**; the name, without its extension, goes into the new "
     "receipt's notes, where search finds it."},
    {"**Rules** (**Settings > Rules**): when a receipt's text, or its file's name, contains "
     "words you chose (such as a card statement's abbreviation of a shop), the rule sets the "
     "merchant and, if you like, the category and book. The first rule that matches is "
     "used; drag rules to change their order. **Apply to Existing Receipts…** lets a rule "
     "update the receipts already in the library."},
    {"If a receipt's reading failed, choose **Read Again**. You can turn automatic reading "
     "off in **Settings > Reading**; new receipts then show a **Read** button."},
    {"**Desktop search:** while Tallyworth runs, your desktop's search finds receipts of the "
     "open libraries by merchant, an amount such as 127.23, a note, a tag or any word read "
     "from them; choosing one shows it in Tallyworth, in whichever library it is in. "
     "Receipts in **Recently Deleted** are not listed. Turn off **Show receipts in the "
     "desktop’s search** in **Settings > General** to keep them out."},
    {"Tallyworth warns about a possible duplicate (the same file, or the same merchant, day "
     "and total): **Show Both** lists just those receipts, so you can compare them and "
     "delete the extra one. When a receipt has a QR code, the inspector shows its link."},
};

// The first paragraph takes the keys for a new book. The plus sign in "+ > New Book…" is plain
// text inside the bold phrase; only a doubled asterisk acts as a marker.
const Paragraph books[] = {
    {"Create a book with **+ > New Book…** at the bottom of the sidebar, or **File > New "
     "Book…** (%1); a book can have a tax year and an owner.",
     KeyBinding::newBook},
    {"**Targets:** optional. With **Show book targets** turned on in **Settings > "
     "General**, a book gets an amount its receipts should reach, for example a spending "
     "goal; the ring next to the book shows how far it is. Selecting the book shows how "
     "much is left and, for the current year, where the year will end at the current "
     "pace."},
    {"A target counts every receipt or only those paid by card or bank transfer; receipts in "
     "other currencies are not counted."},
    {"Move receipts to another book by dragging them onto it in the sidebar, or with **Move "
     "to Book** from the context menu. Deleting a book asks where its receipts should go, so "
     "no receipt is ever lost."},
};

// Two paragraphs take keys, the one on returns and the one on opening and duplicating receipts.
// Both use %1, because the numbering starts again with each paragraph. The "50%" in the first
// paragraph is no placeholder: that paragraph has no key, and a percent sign counts as one only
// with a digit after it. Sample amounts have to add up, as in the partial refund: 300.00 less the
// 80.00 that came back leaves the 220.00 kept.
const Paragraph organizing[] = {
    {"Manage categories in **Settings > Categories**; each can have a symbol, a color, a "
     "**Tax form line** (such as Schedule C line 24b for meals) and a **Deductible** "
     "percentage (for example 50% for business meals)."},
    {"**To delete several at once:** in **Settings > Merchants**, **Categories**, **Tags**, "
     "**Cards** or **Fields**, select several items with Ctrl+click or Shift+click and "
     "delete them with the Delete key or **−**. To delete several custom fields, right-click "
     "one in **Settings > Fields**, choose **Delete Fields…** and tick them."},
    {"**Track reimbursements** in **Settings > General**, for expenses that are paid back "
     "(expense reports, costs billed to clients, HSA claims): you can then mark receipts "
     "**To Be Reimbursed** or **Reimbursed**, and the sidebar lists everything you are "
     "still owed."},
    {"**Returns:** turn on **Track returns** in **Settings > General**. A receipt whose "
     "**Return** is set to **To Return**, or to **Deciding** while you are not sure, gets a "
     "return-by date 30 days after the purchase unless you change it, and is listed under "
     "**Returns** in the sidebar (%1) until the refund arrives; a return whose deadline has "
     "passed is shown in orange. Then choose **Awaiting Refund** and, when the money is "
     "back, **Refunded**. Link a refund, added as a receipt with a negative total, to its "
     "purchase with **Refund for**, which closes the return.",
     KeyBinding::returns},
    {"**Partial refunds:** a refund for part of a purchase is linked to the purchase all "
     "the same; the purchase then shows what came back and what was kept, as in \"$80.00 of "
     "$300.00, $220.00 kept\", and a later refund for another item can be linked to it "
     "too."},
    {"Choosing a category with a Schedule C line turns on **Business expense** for the "
     "receipt, and a personal category such as medical turns it off; you can still change "
     "the switch."},
    {"Receipts with a warranty date are listed under **Warranties** in the sidebar; add the "
     "**Warranty Until** column from the column headers' context menu. Expired warranties "
     "are shown in grey."},
    {"Take off fields you don't need (tip, tax, receipt number) with **−** in **Settings > "
     "Fields**, for receipts without a type or for each document type; they are still read, "
     "kept and exported, and come back with **+**."},
    {"**Custom fields:** **+** in **Settings > Fields** adds a field of your own (a "
     "project, a date of service, what insurance paid). A field holds text, a number, an "
     "amount, a date, a checkbox or a choice from a list. Drag fields to change their "
     "order; a **Divider** starts a new group in the inspector, and each document type can "
     "show its own fields. A new field or type opens with its name selected. In a choice "
     "list, click a choice to rename it and use the arrows to move it; receipts and smart "
     "folders keep a renamed choice."},
    {"Make **Document Types**, such as Medical Bill or Invoice, in **Settings > Fields**; "
     "each can have a **Default category** and **Default book**, and giving a receipt that "
     "type files it there unless you already filed it."},
    {"**Give a field another name** on a document type (such as Price instead of Total for "
     "Subscriptions): in **Settings > Fields**, select the type and click the pencil beside "
     "the field. Receipts of that type show the new name in the inspector, and so do the "
     "list's column headers when every receipt in the list is of that type; searches and "
     "exports keep the standard name."},
    {"A **book can have its own type**: choose **Edit Book…** from the book's context menu, "
     "then a **Type for new receipts**; receipts added while that book is open get the type "
     "and its fields."},
    {"**Settings > General > Type for new receipts** gives every new receipt a type; a book "
     "with its own type uses that one instead. A new receipt always stays in the book that "
     "is open when it is added; a type's default book files it only when no book is "
     "open."},
    {"**Bills to pay:** show the **Pay by and paid** field in **Settings > Fields** (for a "
     "type such as Bill, or for all receipts); a bill then has a **Pay By** date and a "
     "**Paid** switch. The **Pay By** column shows overdue bills in orange; searching for "
     "**To Pay** or **Payment Overdue**, or a smart folder, keeps them at hand; choose "
     "**Mark as Paid** from the context menu."},
    {"Renaming a merchant in **Settings > Merchants** renames all its receipts, and the old "
     "name is remembered, so receipts read under it still match; renaming it to another "
     "merchant's name merges the two."},
    {"**Settings > Merchants** lists every merchant of your confirmed receipts; select one to "
     "set its usual category, amount, tax rate and business or personal choice, which fill "
     "in when you type that merchant on a receipt. A merchant you delete there is not added "
     "back by itself."},
    {"File receipts by dragging them onto a category or tag in the sidebar, or with "
     "**Category** or **Move to Book** from the context menu. Select several receipts to "
     "give them a new date, total, notes, category, book, payment method, tags or folders "
     "at once in the inspector; notes can be added on a new line after what each receipt "
     "has, put in its place, or cleared."},
    {"**Settings > Tags** lists every tag with how many receipts have it; rename a tag "
     "there, merge it into another with **Merge Into**, or delete it after Tallyworth asks. "
     "Renaming a tag to another tag's name merges the two, so two tags never share a "
     "name."},
    {"**Folders** gather receipts from any book: create one with **+ > New Folder…** at the "
     "bottom of the sidebar, then drag receipts onto it or choose **Add to Folder**. A "
     "receipt can be in any number of folders and stays in its book; folders can go inside "
     "other folders. A **smart folder** fills itself with the receipts that match a search. "
     "Arrange folders with the **Move** commands of their context menu, or **Sort A to Z** "
     "to put the folders beside one in name order; the context menu of the **Folders** "
     "heading sorts them all."},
    {"**Each list keeps its own columns:** All Receipts, Needs Review, Returns, each book, "
     "folder, category and tag. Choose columns from the column headers' context menu and "
     "move them by dragging a header; a list not yet set up shows the columns of All "
     "Receipts. **View > Columns > Save Columns As…** saves a list's columns under a name "
     "that other lists can choose in **View > Columns**; **Use These Columns Everywhere** "
     "gives every list the same columns again."},
    {"**Double-click a receipt** in the list to open its file in the program that opens "
     "such files; Space shows it with **Quick Look**. **To change a cell:** select the "
     "receipt and press Return, or Alt+double-click the cell, then type a new merchant, "
     "amount or note, or pick a category, book, payment method, type or tag from a menu; "
     "Return or Tab keeps the change and goes on to the next cell (after the last one, the "
     "next receipt), Shift+Tab goes back, Esc takes it back. **Edit > Duplicate** (%1) "
     "copies a receipt with its files.",
     KeyBinding::duplicate},
    {"While a cell is edited, Tab or Return keeps the change and moves to the next cell, "
     "Shift+Tab to the one before. Dates can be changed in the list too (**Date**, **Pay "
     "By**, **Warranty Until** and **Return By**), typed the way this computer writes "
     "dates; a date without a year is in this year. A merchant's name is completed while "
     "you type, from the merchants already in the library."},
    {"In **Settings > Categories**, drag a category to change its place, or choose **Sort A "
     "to Z**; the sidebar and every category menu use that order."},
    {"**Cards:** in **Settings > Cards**, give each card a name and every number it shows up "
     "under (a phone's or watch's wallet uses a number of its own on each device, so one "
     "card often has several). Receipts and exports show the card's name. When a receipt's "
     "digits belong to no card yet, the inspector offers **Add to a Card**; a receipt that "
     "shows no digits gets its card by name with **Choose a Card**, and the card shown is "
     "changed the same way."},
    {"Tallyworth remembers **merchants**: typing a merchant used before fills in its usual "
     "category and details, and the first time you choose a category for a new merchant, "
     "Tallyworth asks whether to use it for that merchant's future receipts. Repeating "
     "bills such as rent or a subscription are listed in Recurring Bills, and **New from "
     "Template** in the toolbar creates their receipt in one click."},
};

// The last paragraph takes the keys for undo. The example for amounts describes a match on the
// beginning of the written total: 31.8 fits 31.80 to 31.89, as those ten amounts begin with the
// same digits, but not 31.08.
const Paragraph searching[] = {
    {"The search field finds receipts by merchant, notes, number, amount or read text. An "
     "amount finds the totals that start with it, so the list narrows while you type: 31.8 "
     "finds 31.80 to 31.89. The total at the bottom of the list always matches exactly what "
     "is shown."},
    {"Filters come from the suggestions under the search field: this month or last month, a "
     "year, business or personal, card or cash, or receipts without a category."},
    {"Click a column's header to sort the list by it, and again for the other way round; "
     "receipts without a value stay at the bottom. **Sort By** in the toolbar has the same "
     "orders, and its **Then By** orders the receipts that are equal, for example each "
     "card's receipts by date."},
    {"**Save Search…** in the toolbar keeps a search as a smart folder in the sidebar, with "
     "the search as its rules; saved searches from earlier versions are smart folders "
     "too."},
    {"Deleted receipts go to **Recently Deleted**, where they stay for 30 days before they "
     "are removed for good; **Undo** (%1) also brings them back.",
     KeyBinding::undo},
};

// The first paragraph takes the keys that show the charts. The "7.5%" further down belongs to a
// paragraph without a key and so reaches the reader untouched.
const Paragraph insights[] = {
    {"**Insights** (%1) in the sidebar shows charts of one year: spending by month compared "
     "with the year before, by category, top merchants and how you paid. Choose a book, a "
     "year, and business or personal at the top; the search field applies too.",
     KeyBinding::insights},
    {"Insights, exports and reports count confirmed receipts; receipts still in **Needs "
     "Review** are left out until you confirm them, unless you choose to include them."},
    {"The **Tax Summary** adds up business receipts by Schedule C line, with each "
     "category's deductible percentage applied. Medical spending from personal receipts is "
     "shown as spending only: medical costs count only above 7.5% of the adjusted gross "
     "income when itemizing, and costs paid from an HSA are not deductible."},
    {"Receipts that the summary cannot place are listed under it: business receipts in a "
     "category without a tax line, personal receipts in a Schedule C category, and business "
     "receipts in a personal category such as medical."},
    {"The tax summary is for your records, not tax advice; ask a tax professional before "
     "you file."},
};

// Here too the opening paragraph carries the one binding. The remaining ones name commands of
// context menus and of the bill lines, which are given without keys.
const Paragraph recurring[] = {
    {"**Recurring Bills** (%1) lists the bills you pay every month, quarter or year (phone, "
     "internet, software subscriptions, rent, insurance) and shows which of their receipts "
     "are there and which are still missing.",
     KeyBinding::recurringBills},
    {"A library that came from Quillbin 2 first lists its templates in Recurring Bills: the "
     "ones you tick as bills you pay regularly become bills, the others ordinary "
     "merchants."},
    {"Add a bill by choosing **Expect Every Month** on one of its receipts; that receipt's "
     "category, book and amount become the bill's usual details. In **Settings > "
     "Merchants** a bill can also repeat every 3 months or every year, say by which day it "
     "usually arrives, and be marked as **Stopped** when you cancel it (its history "
     "stays)."},
    {"Each month, drop the bill's PDF or photo on its line; it becomes a receipt with the "
     "merchant, category and book filled in and is read like any other. **Add Receipt…** "
     "picks a file or types it in, and **Skip** passes a month without a bill. A bill's "
     "context menu offers **Stop After** a month, for a bill you cancelled (its history "
     "stays), and removing the bill from Recurring Bills."},
    {"A receipt counts when it is from the bill's merchant and dated in that month. When a "
     "bill dropped on its line is read under another name, its line asks whether to count "
     "that name as the merchant from now on; for other receipts, choose **Count as Bill "
     "From** from the context menu. Nothing is learned without your answer. Bills of the "
     "three months before that are still missing are listed at the top (**Skip All** clears "
     "them), and their number is shown in the sidebar."},
};

// Three paragraphs take keys: the Excel export, the CSV import and printing. Each has its own %1,
// filled separately, so paragraphs can be moved or added without renumbering. The quotation marks
// around the file ending are escaped because they are part of the shown text.
const Paragraph exporting[] = {
    {"To export one month, choose a **Period** in the export window (this month, last month, "
     "this year or last year), or pick Last Month from the search suggestions first."},
    {"**File > Export** saves the receipts shown (or the selected ones) as an **Excel "
     "Workbook…** (%1) with category and tax summaries, a **CSV…** file with every field, "
     "a **PDF Report…** with or without receipt images, or the **Original Files…**, in a "
     "folder or a ZIP archive, named as chosen in **Settings > General**.",
     KeyBinding::exportExcel},
    {"Choose the PDF report's **Columns**: any field, custom fields too, and **Notes**, "
     "printed in full. A column in which no receipt has a value is left out, and a list of "
     "more than seven columns is printed sideways. Type a **Title** and **Subtitle**, or "
     "keep the ones suggested from what is shown. With **One receipt per page** each "
     "receipt's page shows its picture with those fields and its notes beside it. **File > "
     "Print…** uses the same columns."},
    {"**Drag a receipt** to Files or into an e-mail, and its file goes along, named by date, "
     "merchant and total, by the merchant alone, or with the name it had when it was added, "
     "as chosen in **Settings > General > Name files you drag out or export**."},
    {"**Write amounts as negative numbers** in the CSV export, for finance apps such as "
     "Banktivity and Quicken: spending is written as negative, and a refund entered as a "
     "negative amount as positive."},
    {"**File > Import CSV…** (%1) reads Tallyworth's own CSV files, files exported by "
     "Quillbin 2, and spreadsheets from other programs; a preview comes first, where you say "
     "what each column holds; rows with problems are listed and skipped.",
     KeyBinding::importCSV},
    {"**Coming from Mariner Paperless?** Choose **File > Import Paperless Library…**, then "
     "the library (the file ending in \".paperless\"). Each item comes in with its document, "
     "merchant, date, amount, category, tags, notes and the text Paperless read, into a book "
     "named after the library; document types and custom fields come along, collections "
     "become folders, and items still in Paperless's Inbox go to **Needs Review**. "
     "Importing the same library again adds only what is new; Paperless itself need not be "
     "installed."},
    {"**File > Print…** (%1) prints the selected receipt with its images, or a report of the "
     "receipts shown.",
     KeyBinding::print},
};

// No paragraph names a key, so the texts come out exactly as written here. The number of backups
// kept and the days they cover are plain words, not read from any setting, and need a change by
// hand if the schedule changes.
const Paragraph backups[] = {
    {"The main library is backed up every day, and each library file every day it is open. "
     "One backup is kept for each of the last 7 days and one for each of the 4 weeks "
     "before; backups made with **File > Back Up Now** (of the library whose window is in "
     "front) are kept until you delete them. To see another library's backups, choose it "
     "from the **Library** menu at the top of **Settings > Backups**."},
    {"Every backup is checked before it counts: the data must be complete and every "
     "attachment must be there."},
    {"To restore, select a backup in **Settings > Backups** and choose **Restore…**; "
     "Tallyworth restarts and replaces the library with the backup, after backing up the "
     "current library. **Restore from File…** restores a backup folder copied from another "
     "computer or a disk."},
    {"Backups stay on this computer; against losing it, keep a backup of your own on another "
     "disk as well."},
    {"**Keep Copies in a Folder** in **Settings > Backups** copies each receipt's photos and "
     "PDFs into the folder you choose, in a folder for each year, named by date, merchant "
     "and amount, and keeps them up to date as receipts are added and edited. "
     "\"Receipts.csv\" at the top of the folder lists every receipt with its details and "
     "files; it opens in any spreadsheet program, and **File > Import CSV…** reads it back. "
     "Files you add or change in the folder are left alone, and a receipt's file is removed "
     "only when the receipt is deleted for good; **Stop Keeping Copies** leaves the files "
     "where they are."},
};

// The second paragraph takes the keys for the list of libraries. The file ending appears as plain
// text in escaped quotation marks and is not tied to a constant.
const Paragraph libraries[] = {
    {"Your receipts are in the main library; keep other paperwork apart in another library "
     "made with **File > New Library…**. Each library has its own receipts, categories, "
     "merchants, fields, books and folders, and opens in its own window, so several can be "
     "open side by side."},
    {"**File > Libraries…** (%1) lists your libraries, to open, rename, copy or remove "
     "them. **New Library from This Setup…** makes a library with the same categories, "
     "merchants, fields, folders and rules but no receipts; it and **Save a Copy of "
     "Library…** are also in the File menu, for the library whose window is in front.",
     KeyBinding::libraries},
    {"New libraries are kept on this computer as files ending in \".tallyworth\", in "
     "Tallyworth's own folder unless you choose another. To use a library on another "
     "computer, save a copy with **File > Save a Copy of Library…** and open the copy there; "
     "never open the same library file on two computers at the same time. The main library "
     "lies with Tallyworth's own data; find it with **Show in Files** from its context menu "
     "in **File > Libraries…**."},
    {"Files you open with Tallyworth or scan go to the library whose window is in front. "
     "Settings shows the settings of the library you last worked in; choose another "
     "library's from the **Library** menu at the top of the pane. Each library can have its "
     "own watched folder, watched while that library is open, and its own backups, one a "
     "day while it is open, listed in **Settings > Backups**; **File > Back Up Now** backs "
     "up the library in front. **Keep Copies in a Folder** is for the main library."},
    {"**To move receipts to another library:** drag them from the list onto that library's "
     "window (its list or its sidebar) or onto the library in **File > Libraries…**, or "
     "choose **Move to** or **Copy to** from the context menu; hold Ctrl while dropping to "
     "copy instead of moving. Dropped on a book, category, tag or folder, they are filed "
     "there too (on a book, instead of their own). They keep their details and files, and "
     "their category, book, tags, merchant, type, custom fields and folders are found by "
     "name in the other library, or made there. Moved receipts go to **Recently Deleted** in "
     "the library they came from, and **Edit > Undo** takes the whole move back."},
    {"An imported Paperless library can get a library of its own: choose **A new library "
     "named …** when Tallyworth asks where the items go."},
};

// This page is left out of listed() where the library can't be synced, so its texts may take the
// ability for granted. Asking paragraphs() for it directly still returns both paragraphs, whatever
// the abilities are.
const Paragraph sync[] = {
    {"Turn on **Sync this library** in **Settings > General** on each computer: Tallyworth "
     "restarts and syncs your receipts with their files, books, categories, tags, merchants "
     "and rules; changes made on one computer appear on the others."},
    {"Restoring a backup turns sync off on that computer, so that the older library neither "
     "brings back deleted receipts nor doubles what is synced."},
};

// Shown whatever the abilities are, as listed() makes an exception for the sync topic alone. The
// quoted folder name is part of the instructions and must be kept to the letter, since the reader
// has to find a folder of that name.
const Paragraph upgrading[] = {
    {"The first time Tallyworth opens, it brings over your Quillbin 2 library: books "
     "(accounts), categories, receipts, images and templates; the old library is only read, "
     "never changed."},
    {"When the import finishes, a report compares the number of receipts and the totals of "
     "every book with the old library; the import is used only when everything matches."},
    {"Templates become pinned merchants; receipts that had no account are in a book called "
     "**Unassigned**; images not attached to any receipt can be imported to **Needs "
     "Review** from the report."},
    {"Bring in a Quillbin 2 library from another computer or a backup with **File > Import "
     "Quillbin 2 Library…**, by selecting the folder that contains \"QuillbinData\"."},
};

// No keys and no condition: the four paragraphs are returned in full on every system. The names of
// the three settings in bold are copies of the labels in the settings, kept equal by hand.
const Paragraph agents[] = {
    {"Tallyworth works with AI agents such as Claude Code or Codex: an agent finds receipts "
     "and reads their details and, if you allow it, files and edits them, for example "
     "moving last month's fuel receipts into a book."},
    {"**Settings > Agents** sets what agents can do: **Do Nothing** (the setting at first), "
     "**Only Read the Library**, or **Read and Change the Library**. Copy the setup line for "
     "an agent under **Set Up an Agent** and paste it where the instructions there say. The "
     "agent works through Tallyworth on this computer only, so each command is one Undo "
     "step; it can move receipts to **Recently Deleted** but never delete anything for "
     "good."},
    {"With several libraries, an agent works in the main library unless you name another "
     "one, by its name or by the path of the library file; it can ask Tallyworth which "
     "libraries there are. A library it uses opens without a window and closes when "
     "Tallyworth quits."},
    {"What an agent reads from the library goes to the AI service the agent uses, like "
     "anything else you share with it; **Do Nothing** keeps every agent out."},
};

// The order is part of the code here. The second paragraph, the one about cloud storage, is
// removed by its position where there is no sync, so it has to stay second; a paragraph put in
// before it would be dropped in its place, and the cloud would be mentioned after all.
const Paragraph privacy[] = {
    {"Your receipts stay on your computer; reading happens on it, a language model's "
     "too, and nothing is sent to a server. Tallyworth collects no data and has no "
     "analytics."},
    {"With sync turned on, the library is also kept in your private cloud storage, which "
     "only you can see; Tallyworth has no server of its own and cannot see it."},
    {"**Help > Copy Diagnostics** copies a short technical summary (versions and counts, "
     "never your receipts) to paste into an e-mail when you need support."},
};

// The first keys of a bound command, as the desktop writes them.
QString keysOf(KeyBinding binding)
{
    // Asking with value(0) instead of an index makes a command without keys harmless to read: it
    // gives an empty sequence and so an empty text. Further keys of the command are passed over,
    // to keep a sentence short; the shortcuts table, in contrast, gathers them all.
    return KeyBindings::of(binding).value(0).toString(QKeySequence::NativeText);
}

// Turns a page's table into finished texts. Despite the name nothing is looked up in a
// translation: the texts stay English and only the keys are filled in. Taking the array by
// reference lets the compiler supply its length as N, so no page has to state how many paragraphs
// it has; a plain pointer would not be accepted.
template <size_t N>
QStringList translatedAll(const Paragraph (&texts)[N])
{
    QStringList result;
    // The number of results is known beforehand, one for each paragraph, so the list is allocated
    // once.
    result.reserve(qsizetype(N));
    for (const Paragraph& paragraph : texts) {
        // The literals hold characters beyond ASCII, such as the ellipsis and the curved
        // apostrophe, so they have to be decoded as UTF-8 and not as Latin-1.
        QString text = QString::fromUtf8(paragraph.text);
        // Only texts with a key go through arg(), which would warn about a missing placeholder in
        // the others. If the first keys of the command read Ctrl+V, then "(%1) in the receipt
        // list" becomes "(Ctrl+V) in the receipt list". The keys are read now rather than once at
        // start, so the next call shows a changed binding.
        if (paragraph.key)
            text = text.arg(keysOf(*paragraph.key));
        // Has to come after the first key: by then %1 is gone and %2 is the lowest number left,
        // which is the one arg() replaces.
        if (paragraph.secondKey)
            text = text.arg(keysOf(*paragraph.secondKey));
        // Nothing is skipped, not even a paragraph whose command has no keys, so a position in the
        // result is the same as in the table. The removal on the privacy page counts on this.
        result.append(text);
    }
    return result;
}

} // namespace

// The topics in table order, whatever the system can do. For what the reader is to see, listed()
// is the one to ask, as it takes the abilities into account.
QList<HelpTopic> allCases()
{
    // Made anew for each call, so a caller may change its copy without affecting others.
    QList<HelpTopic> result;
    for (const TopicInfo& entry : infos)
        result.append(entry.topic);
    return result;
}

// The counterpart of fromRaw: the text returned here leads back to the same topic, in any
// language.
QString rawValue(HelpTopic topic)
{
    // The length isn't stored, so the text is read up to its terminating zero and copied into a
    // string of its own.
    return QString::fromUtf16(info(topic).raw);
}

// Goes through the rows until one has exactly this identifier. Capitals count, so "sync" is found
// and "Sync" is not, and an empty text finds nothing because no row has an empty identifier. The
// abilities are not asked: "sync" gives the sync topic even where listed() leaves it out, so a
// caller that must respect them has to check for itself.
std::optional<HelpTopic> fromRaw(QStringView raw)
{
    for (const TopicInfo& entry : infos) {
        // The literal is wrapped in a view so that characters are compared, not pointers, and
        // without making a string for each row.
        if (raw == QStringView(entry.raw))
            return entry.topic;
    }
    // An unknown text is an ordinary outcome, for the caller to handle; no topic is put in its
    // place.
    return std::nullopt;
}

// The topics to offer the reader, in table order. With sync available that is all 16; without it
// 15, and upgrading follows directly after libraries.
QList<HelpTopic> listed(const Abilities& abilities)
{
    QList<HelpTopic> result;
    // Starting from the full set means that a new topic is listed by itself as soon as it has a
    // row, and a condition is needed only for a topic that may be absent.
    for (HelpTopic topic : allCases()) {
        // The cloud is offered only where the library can be mirrored.
        if (topic == HelpTopic::sync && !abilities.canSync)
            continue;
        result.append(topic);
    }
    return result;
}

// Translated at the time of the call, so a caller that keeps the title has to ask again after a
// change of language.
QString title(HelpTopic topic)
{
    return translated(info(topic).title);
}

// Returns a view and copies nothing. That is sound because it points at a literal, which outlives
// every caller; a view of a string made here would be left dangling.
QStringView symbol(HelpTopic topic)
{
    return QStringView(info(topic).symbol);
}

// The page as finished texts, bold markers still in them, in the order they are shown. Two topics
// are special: privacy depends on the abilities and shortcuts has no paragraphs. The other pages
// come out the same whatever the abilities are.
QStringList paragraphs(HelpTopic topic, const Abilities& abilities)
{
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // topic that was added without its page. The order of the cases has no meaning and differs
    // from that of the table.
    switch (topic) {
    case HelpTopic::gettingStarted:
        // The tables bear the names of the enumerators. Without HelpTopic:: in front, the name
        // means the array of paragraphs, here and in the cases below.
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
    case HelpTopic::insights:
        return translatedAll(insights);
    case HelpTopic::recurring:
        return translatedAll(recurring);
    // The abilities are not checked again at this point; leaving the topic out is the task of
    // listed().
    case HelpTopic::sync:
        return translatedAll(sync);
    case HelpTopic::upgrading:
        return translatedAll(upgrading);
    case HelpTopic::agents:
        return translatedAll(agents);
    // The braces give the list declared inside a scope of its own; without them the jump to the
    // next case would pass over its initialization, which the language forbids.
    case HelpTopic::privacy: {
        // A fresh list for this call, so taking a paragraph out leaves the table whole for a later
        // call with other abilities.
        QStringList result = translatedAll(privacy);
        // The cloud is spoken of only where there is one.
        if (!abilities.canSync)
            result.removeAt(1);
        // Three paragraphs with sync, two without: then the one on data staying on the computer is
        // followed directly by the one on diagnostics.
        return result;
    }
    // This page consists of the rows of HelpShortcut::all(), not of paragraphs, so an empty list
    // is its regular answer. Whoever shows or searches it has to fetch the rows separately.
    case HelpTopic::shortcuts:
        return {};
    }
    // Reached only by a value that none of the cases covers, since each of them returns. Such a
    // value yields an empty page, and the function has a result on every path.
    return {};
}

} // namespace qb::ui::HelpTopics
