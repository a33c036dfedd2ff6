/*
 * Builds the settings pane for one watched folder and keeps its controls in step with the watcher.
 * Input goes straight to the watcher or the login item, and refresh() rewrites the controls from
 * their state whenever the watcher reports a change. Both refresh functions set refreshing_ while
 * they work, so that changes made by code are not written back as if the person had made them.
 * refreshBooks() leaves the picker without the watcher's book selected, so refresh() has to follow
 * it.
 */
#include "WatchedFolderSettings.h"

#include "FolderRow.h"
#include "WatchedFolder.h"

#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/Book.h"

#include "Platform/Desktop/FileManager.h"
#include "Platform/Desktop/LoginItem.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qb::ui {

namespace {

using Kind = WatchedFolder::Kind;
// The position ties three things together: kinds_[i], titles[i] in addBookAndTypesSections() and
// the kind here. Reordering one alone would make a switch control another kind than its title
// says.
constexpr Kind kindOrder[3] = {Kind::pdf, Kind::photo, Kind::email};

} // namespace

WatchedFolderSettings::LoginItem WatchedFolderSettings::LoginItem::standard()
{
    LoginItem item;
    // Asked afresh on each call, as the setting can change outside the application. Any status
    // other than enabled shows as off.
    item.enabled = [] { return desktop::LoginItem::status() == desktop::LoginItem::Status::enabled; };
    item.set = [](bool on) {
        if (on)
            desktop::LoginItem::enable();
        else
            desktop::LoginItem::disable();
    };
    return item;
}

// The watcher and the container are held by reference and must outlive the pane. The sections are
// built before the first refresh, which uses their controls without null checks.
WatchedFolderSettings::WatchedFolderSettings(WatchedFolder& watcher, std::optional<QString> libraryName,
                                             objectstore::ModelContainer& container, LoginItem login,
                                             std::function<void(const QString&)> reveal, QWidget* parent)
    : QWidget(parent)
    , watcher_(watcher)
    , container_(container)
    , loginItem_(std::move(login))
    , reveal_(std::move(reveal))
{
    if (!reveal_)
        reveal_ = [](const QString& folder) { desktop::FileManager::reveal({folder}); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new GroupedForm(this);
    outer->addWidget(form);

    addFolderSection(*form);
    addBookAndTypesSections(*form);
    QVBoxLayout* atLogin = form->addSection();
    login_ = GroupedForm::addSwitch(*atLogin, tr("Open Tallyworth at Login"));
    connect(login_, &QCheckBox::toggled, this, [this](bool on) {
        // refresh() also toggles this switch; without the check that would write the login setting
        // again.
        if (refreshing_ || !loginItem_.set)
            return;
        loginItem_.set(on);
        // Reads the state back, so the switch shows what the login item now reports, even where
        // that differs from the click.
        refresh();
    });
    GroupedForm::addCaption(
        *atLogin, libraryName
                      ? tr("Tallyworth watches the folder while “%1” is open. Files saved while it's closed "
                           "are added the next time you open it.")
                            .arg(*libraryName)
                      : tr("Tallyworth watches the folder while it's open. Files saved while it's closed "
                           "are added the next time it opens."));
    form->finish();

    connect(&watcher_, &WatchedFolder::changed, this, &WatchedFolderSettings::refresh);
    // Books come first: refresh() can only select the watcher's book among entries already in the
    // picker.
    refreshBooks();
    refresh();
}

void WatchedFolderSettings::addFolderSection(GroupedForm& form)
{
    QVBoxLayout* folder = form.addSection(tr("Watched Folder"));
    choose_ = new QPushButton(tr("Choose Folder…"));
    // window() is evaluated at the click, so the panel gets the top-level window the pane is in by
    // then, not the one during construction.
    connect(choose_, &QPushButton::clicked, this, [this] { watcher_.choose(window()); });
    auto* chooseRow = new QHBoxLayout;
    chooseRow->addWidget(choose_);
    chooseRow->addStretch(1);
    folder->addLayout(chooseRow);

    // The row and its two buttons share this container, so refresh() can swap them for the Choose
    // button with one visibility change.
    chosen_ = new QWidget;
    auto* chosenColumn = new QVBoxLayout(chosen_);
    chosenColumn->setContentsMargins(0, 0, 0, 0);
    row_ = new FolderRow(
        [this] {
            // Checked at the click, since the watcher's folder is optional and dereferencing an
            // empty one is undefined.
            if (watcher_.folder())
                reveal_(*watcher_.folder());
        },
        chosen_);
    row_->statusLabel()->setObjectName(QStringLiteral("watchedStatus"));
    chosenColumn->addWidget(row_);
    auto* buttons = new QHBoxLayout;
    auto* change = new QPushButton(tr("Change Folder…"), chosen_);
    connect(change, &QPushButton::clicked, this, [this] { watcher_.choose(window()); });
    auto* stop = new QPushButton(tr("Stop Watching"), chosen_);
    connect(stop, &QPushButton::clicked, this, [this] { watcher_.stopWatching(); });
    buttons->addWidget(change);
    buttons->addStretch(1);
    buttons->addWidget(stop);
    chosenColumn->addLayout(buttons);
    folder->addWidget(chosen_);
    GroupedForm::addCaption(*folder,
                            tr("Files saved to this folder, by your scanner's app for example, become "
                               "receipts and are read. Each file then moves into the folder's Imported "
                               "folder, and files that aren't photos, PDFs or emails into Not Imported. "
                               "Nothing is deleted."));
}

void WatchedFolderSettings::addBookAndTypesSections(GroupedForm& form)
{
    QVBoxLayout* book = form.addSection();
    books_ = new QComboBox;
    books_->setObjectName(QStringLiteral("watchedBook"));
    connect(books_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clearing the picker gives index -1, and adding the first entry to an empty one selects
        // index 0. Without this check, refilling the list would replace the watcher's book with
        // none.
        if (refreshing_ || index < 0)
            return;
        // The "None" entry carries no data, so its invalid QVariant becomes an empty book; the
        // other entries carry the book's id.
        const QVariant id = books_->itemData(index);
        watcher_.setBookID(id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt);
    });
    GroupedForm::addLabelled(*book, tr("Add to Book"), books_);

    QVBoxLayout* types = form.addSection(tr("File Types"));
    const QString titles[3] = {tr("PDFs"), tr("Photos (JPEG, PNG, HEIC, TIFF)"), tr("Emails (.eml)")};
    for (int i = 0; i < 3; ++i) {
        kinds_[i] = GroupedForm::addSwitch(*types, titles[i]);
        connect(kinds_[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (!refreshing_)
                watcher_.setImports(kindOrder[i], on);
        });
    }
    GroupedForm::addCaption(*types, tr("Files of a type that is off stay in the folder, untouched."));
}

// Books may have been added, renamed or archived while the pane was hidden, and no signal reports
// that here, so they are fetched again on each show.
void WatchedFolderSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshBooks();
    refresh();
}

// Refills the picker with "None" at index 0, followed by the books that aren't archived. When the
// fetch fails "None" stands alone, but the watcher keeps its book, because refreshing_ holds back
// the picker's signal.
void WatchedFolderSettings::refreshBooks()
{
    refreshing_ = true;
    books_->clear();
    books_->addItem(tr("None"));
    auto fetched = container_.mainContext().fetch<core::Book>(objectstore::FetchDescriptor::of<core::Book>());
    if (fetched.ok()) {
        QList<std::shared_ptr<core::Book>> books;
        for (const auto& book : *fetched)
            if (!book->isArchived())
                books.append(book);
        QCollator collator;
        // Digits compare as numbers, so "Book 2" comes before "Book 10".
        collator.setNumericMode(true);
        // The books' own order decides first and the name only breaks ties; books equal in both
        // keep the order they were fetched in.
        std::stable_sort(books.begin(), books.end(), [&](const auto& a, const auto& b) {
            if (a->sortOrder() != b->sortOrder())
                return a->sortOrder() < b->sortOrder();
            return collator.compare(a->name(), b->name()) < 0;
        });
        for (const auto& book : std::as_const(books))
            books_->addItem(book->name(), book->id());
    }
    refreshing_ = false;
}

QLabel* WatchedFolderSettings::statusLabel() const
{
    return row_->statusLabel();
}

// Copies the state of the watcher and the login item into the controls, never the other way round.
// It doesn't fetch books, so the picker offers those of the last refreshBooks().
void WatchedFolderSettings::refresh()
{
    refreshing_ = true;
    const bool hasFolder = watcher_.folder().has_value();
    choose_->setVisible(!hasFolder);
    chosen_->setVisible(hasFolder);
    row_->setFolder(hasFolder ? *watcher_.folder() : QString());
    row_->setStatus(
        WatchedFolder::statusText(watcher_.status(), watcher_.added(), watcher_.lastAdded(), locale()));
    int index = 0;
    // findData() gives -1 for a book no longer listed, such as an archived one, and max() turns
    // that into 0, "None". With "None", A and B listed, B gives 2. The watcher's own book is left
    // as it is.
    if (watcher_.bookID())
        index = std::max(0, books_->findData(*watcher_.bookID()));
    books_->setCurrentIndex(index);
    for (int i = 0; i < 3; ++i)
        kinds_[i]->setChecked(watcher_.imports(kindOrder[i]));
    // A login item without an enabled function shows as off.
    login_->setChecked(loginItem_.enabled && loginItem_.enabled());
    refreshing_ = false;
}

} // namespace qb::ui
