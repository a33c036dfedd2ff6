/*
 * Lists the tags beside a detail area that holds one tag's form, a panel for several or a hint for
 * none. tags_ and the list's rows share their positions, so the positions the list reports as
 * visible index straight into tags_. Changes of data, filter or selection end in showDetail and
 * updateButtons, and showDetail commits the name in the old form before replacing it. Deleting and
 * merging take two steps: the asking method stores its tags and opens a box, and the confirming
 * method takes them out, changes the store, saves and reloads.
 */
#include "TagManager.h"

#include "ManagerList.h"
#include "ManagerPieces.h"
#include "TagForm.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/Sheets/SidebarActions.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"
#include "QBCore/Vocabulary/ManagedVocabulary.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace qb::ui {

using core::ReceiptTag;

TagManager::TagManager(LibraryModel& library, QWidget* parent)
    : QWidget(parent)
    , library_(library)
    , filter_(new QLineEdit)
    , list_(new ManagerList(true))
    , detail_(new DetailArea)
{
    filter_->setPlaceholderText(tr("Filter"));
    filter_->setAccessibleName(tr("Filter"));
    filter_->setClearButtonEnabled(true);
    QHBoxLayout* bar = layOutPane(*this, 240, filter_, *list_, *detail_);
    new_ = barButton(u"plus", tr("New Tag"), this);
    delete_ = barButton(u"minus", tr("Delete Tag"), this);
    bar->addWidget(new_);
    bar->addWidget(delete_);
    bar->addStretch(1);

    connect(filter_, &QLineEdit::textChanged, this, &TagManager::setFilter);
    connect(new_, &QToolButton::clicked, this, &TagManager::newTag);
    connect(delete_, &QToolButton::clicked, this, [this] { askToDelete(selectedTags()); });
    connect(list_, &ManagerList::deletePressed, this, [this] { askToDelete(selectedTags()); });
    connect(list_, &ManagerList::selectionChangedByPerson, this, [this] {
        showDetail();
        updateButtons();
    });
    connect(list_, &ManagerList::menuRequested, this, [this](const QUuid& id, const QPoint& global) {
        // Looked up afresh by id; a tag that is no longer in tags_ gets no menu.
        const auto tag = tagWithID(id);
        if (!tag)
            return;
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu has to live on the heap. It deletes itself on
        // closing instead of piling up as a child of the pane.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillRowMenu(*menu, tag);
        menu->popup(global);
    });
    connect(&library_, &LibraryModel::dataVersionChanged, this, &TagManager::reload);
    reload();
}

TagManager::~TagManager()
{
    // The pane closes: a name still in the form is kept, never merged.
    if (TagForm* shown = form())
        shown->commitOnLeaving();
    for (QMessageBox* box : {deleteBox_.data(), mergeBox_.data()}) {
        if (box)
            box->deleteLater();
    }
}

void TagManager::reload()
{
    using objectstore::SortDescriptor;
    auto fetched = library_.mainContext().fetch<ReceiptTag>(objectstore::FetchDescriptor::of<ReceiptTag>(
        std::nullopt, {SortDescriptor{QStringLiteral("name"), true}}));
    // After a failed fetch the pane looks as it does without tags.
    tags_ = fetched.ok() ? *fetched : QList<std::shared_ptr<ReceiptTag>>();
    QList<ManagerRow> rows;
    rows.reserve(tags_.size());
    const QIcon number = Symbols::icon(u"number");
    for (const auto& tag : std::as_const(tags_)) {
        ManagerRow row;
        row.id = tag->id();
        row.title = tag->name();
        row.icon = number;
        row.trailingText = QString::number(core::VocabularyLists::liveReceiptCount(*tag));
        rows.append(std::move(row));
    }
    // Row n has to stand for tags_[n], as visibleTags and selectedTags use the positions without a
    // check. Sorting or skipping rows in the loop above would make them pick the wrong tags.
    list_->setRows(std::move(rows));
    showDetail();
    updateButtons();
}

std::shared_ptr<ReceiptTag> TagManager::tagWithID(const QUuid& id) const
{
    for (const auto& tag : tags_) {
        if (tag->id() == id)
            return tag;
    }
    return nullptr;
}

QList<std::shared_ptr<ReceiptTag>> TagManager::visibleTags() const
{
    // With the tags a, b and c and a filter that hides b, the positions are 0 and 2, giving a and
    // c.
    QList<std::shared_ptr<ReceiptTag>> visible;
    for (int position : list_->rows().visible())
        visible.append(tags_[position]);
    return visible;
}

QList<std::shared_ptr<ReceiptTag>> TagManager::selectedTags() const
{
    // Going through the visible rows leaves out a selected tag that the filter hides, so Delete
    // can't take one that is out of sight. The result is in the list's order.
    QList<std::shared_ptr<ReceiptTag>> selected;
    const QSet<QUuid>& ids = list_->selection();
    for (int position : list_->rows().visible()) {
        if (ids.contains(tags_[position]->id()))
            selected.append(tags_[position]);
    }
    return selected;
}

const QSet<QUuid>& TagManager::selection() const
{
    return list_->selection();
}

void TagManager::setSelection(const QSet<QUuid>& ids)
{
    // The handler connected to the list is for a person's changes, so a selection set from code
    // refreshes the detail and the buttons here.
    list_->setSelection(ids);
    showDetail();
    updateButtons();
}

TagForm* TagManager::form() const
{
    // Null when the detail area holds the hint or the panel for several tags.
    return qobject_cast<TagForm*>(detail_->content());
}

void TagManager::setFilter(const QString& text)
{
    // When called from code, setText emits textChanged and enters this method once more. The texts
    // are equal by then, so it goes no deeper.
    if (filter_->text() != text)
        filter_->setText(text);
    list_->setFilter(text);
    showDetail();
    updateButtons();
}

void TagManager::showDetail()
{
    const auto selected = selectedTags();
    const int count = static_cast<int>(selected.size());
    // No tag and several tags both give a null id; the count tells them apart.
    const QUuid id = count == 1 ? selected.first()->id() : QUuid();
    // Going from two selected tags to three changes the count and rebuilds the panel. Two tags
    // swapped for two others leave it as it is, which is fine because its button asks for
    // selectedTags() when pressed.
    if (detail_->content() && count == shownCount_ && id == shownID_)
        return;
    // The form that goes keeps a name typed into it, without merging.
    if (TagForm* shown = form())
        shown->commitOnLeaving();
    shownCount_ = count;
    shownID_ = id;
    if (count == 1) {
        // added_ holds the id of the tag newTag made last, so its form opens with the focus in the
        // name, ready to be typed over.
        detail_->setContent(new TagForm(
            selected.first(), tags_, added_ == id,
            [this](const std::shared_ptr<ReceiptTag>& source, const std::shared_ptr<ReceiptTag>& target) {
                askToMerge(source, target);
            },
            library_.mainContext()));
    } else if (count == 0) {
        detail_->setContent(emptyDetail(tags_.isEmpty() ? tr("No Tags") : tr("Select a tag"),
                                        tr("Tags mark receipts with a client, a trip or anything else. Make "
                                           "one with + below, or type its "
                                           "name in a receipt's Tags in the inspector."),
                                        nullptr, u"number"));
    } else {
        detail_->setContent(new SeveralSelected(tr("%n tags selected", nullptr, count),
                                                tr("Delete %n Tags…", nullptr, count),
                                                [this] { askToDelete(selectedTags()); }));
    }
}

void TagManager::updateButtons()
{
    delete_->setEnabled(!selectedTags().isEmpty());
}

void TagManager::newTag()
{
    objectstore::ModelContext& context = library_.mainContext();
    // The name has to be a free one: with a name in use, findOrCreateTag would hand back the
    // existing tag instead of making one.
    const QString name = core::VocabularyLists::freeTagName(tr("New Tag"), context);
    const auto made = core::LibraryActions::findOrCreateTag(name, context);
    if (!made.ok() || !*made)
        return;
    const auto tag = *made;
    saveLibrary(context);
    // Cleared first, so that the new tag is listed.
    filter_->clear();
    list_->setFilter(QString());
    // The order counts. showDetail reads added_ when it builds the form, and selectedTags finds
    // the new tag only after reload has put it into tags_.
    added_ = tag->id();
    reload();
    setSelection({tag->id()});
}

QString TagManager::tagsRemovalMessage(const QList<std::shared_ptr<ReceiptTag>>& tags)
{
    const qint64 live = core::VocabularyLists::liveReceiptCount(tags);
    if (tags.size() <= 1)
        return SidebarActions::tagRemovalMessage(live);
    if (live == 0)
        return tr("No receipts have these tags.");
    return tr("They are taken off %n receipts. The receipts themselves stay as they are.", nullptr,
              static_cast<int>(live));
}

void TagManager::askToDelete(const QList<std::shared_ptr<ReceiptTag>>& tags)
{
    // While a box is open a second request is dropped, so confirmingDelete_ keeps matching the
    // question on screen.
    if (tags.isEmpty() || deleteBox_)
        return;
    confirmingDelete_ = tags;
    const int count = static_cast<int>(tags.size());
    auto* box = new QMessageBox(this);
    deleteBox_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // The question contains a tag's name; as plain text a name such as "<b>" shows as typed.
    box->setTextFormat(Qt::PlainText);
    box->setText(count == 1 ? tr("Delete the tag “%1”?").arg(tags.first()->name())
                            : tr("Delete %n tags?", nullptr, count));
    box->setInformativeText(tagsRemovalMessage(tags));
    ScreenStyle::showPlainTexts(*box);
    QPushButton* remove = box->addButton(count == 1 ? tr("Delete Tag") : tr("Delete %n Tags", nullptr, count),
                                         QMessageBox::DestructiveRole);
    SheetSupport::markDestructive(remove);
    box->addButton(QMessageBox::Cancel);
    // Return cancels here, unlike in the merge box, where Merge is the default.
    box->setDefaultButton(QMessageBox::Cancel);
    // The box has closed (and emptied confirmingDelete_) when its button's
    // clicked() reaches the pane: the tags are those asked about.
    connect(remove, &QPushButton::clicked, this, [this, asked = confirmingDelete_] {
        confirmingDelete_ = asked;
        deleteConfirmed();
    });
    // Runs however the box ends, so after Cancel no tags are left waiting for deletion.
    connect(box, &QMessageBox::finished, this, [this] {
        confirmingDelete_.clear();
        deleteBox_ = nullptr;
    });
    box->open();
}

void TagManager::deleteConfirmed()
{
    objectstore::ModelContext& context = library_.mainContext();
    // Starting from the present selection keeps it when the row menu deletes a tag that isn't
    // selected.
    QSet<QUuid> kept = list_->selection();
    // Taken out of the member first, so a repeated call has no tags left to delete.
    const auto deleting = std::exchange(confirmingDelete_, {});
    for (const auto& tag : deleting) {
        kept.remove(tag->id());
        context.deleteObject(tag);
    }
    saveLibrary(context);
    // Set on the list itself, as the pane's setSelection would build the detail from tags_ while
    // it still holds the deleted tags. reload fetches first and then refreshes the detail; a form
    // still open on a deleted tag writes nothing when it commits.
    list_->setSelection(kept);
    reload();
}

void TagManager::askToMerge(const std::shared_ptr<ReceiptTag>& source,
                            const std::shared_ptr<ReceiptTag>& target)
{
    // A tag can't be merged into itself, and a request made while a merge box is open is dropped.
    if (!source || !target || source->id() == target->id() || mergeBox_)
        return;
    merging_ = Pair{source, target};
    auto* box = new QMessageBox(this);
    mergeBox_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    // arg() with both names fills the two places in one pass, so a tag called "%2" isn't replaced
    // by the other name.
    box->setText(tr("Merge “%1” into “%2”?").arg(source->name(), target->name()));
    box->setInformativeText(
        tr("Its receipts get “%1” instead, and smart folders that look for it look for that tag.")
            .arg(target->name()));
    ScreenStyle::showPlainTexts(*box);
    QPushButton* merge = box->addButton(tr("Merge"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(merge);
    // The pair is copied into the handler because finished empties merging_, just as with the tags
    // to delete.
    connect(merge, &QPushButton::clicked, this, [this, asked = *merging_] {
        merging_ = asked;
        mergeConfirmed();
    });
    connect(box, &QMessageBox::finished, this, [this] {
        merging_.reset();
        mergeBox_ = nullptr;
    });
    box->open();
}

void TagManager::mergeConfirmed()
{
    // The local pair keeps both tags alive through the merge, and a second call finds nothing to
    // do.
    const auto pair = std::exchange(merging_, std::nullopt);
    if (!pair)
        return;
    objectstore::ModelContext& context = library_.mainContext();
    // The first tag goes into the second, which is the one selected at the end.
    core::LibraryActions::mergeTags(pair->first, pair->second, context);
    if (foundation::UndoManager* undo = context.undoManager())
        undo->setActionName(tr("Merge Tags"));
    saveLibrary(context);
    // reload comes first so that tags_ and the rows no longer show the state before the merge when
    // the target is selected and its form is built.
    reload();
    setSelection({pair->second->id()});
}

void TagManager::fillRowMenu(QMenu& menu, const std::shared_ptr<ReceiptTag>& tag)
{
    QMenu* merge = menu.addMenu(tr("Merge Into"));
    for (const auto& other : std::as_const(tags_)) {
        if (other->id() == tag->id())
            continue;
        QAction* item = merge->addAction(other->name());
        // The handler holds the two tags themselves, so a reload that replaces tags_ while the
        // menu is open doesn't upset it.
        connect(item, &QAction::triggered, this, [this, tag, other] { askToMerge(tag, other); });
    }
    // With a single tag the submenu is empty and can't be opened.
    merge->menuAction()->setEnabled(tags_.size() >= 2);
    QAction* remove = menu.addAction(tr("Delete…"));
    connect(remove, &QAction::triggered, this, [this, tag] {
        const auto selected = selectedTags();
        // The menu covers the whole selection when its row belongs to two or more selected tags.
        // With a and b selected, Delete on a asks about both, and Delete on c asks about c alone.
        const bool inSelection = list_->selection().contains(tag->id()) && selected.size() >= 2;
        askToDelete(inSelection ? selected : QList<std::shared_ptr<ReceiptTag>>{tag});
    });
}

} // namespace qb::ui
