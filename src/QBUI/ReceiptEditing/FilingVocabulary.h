#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace qb::objectstore {
struct SaveInfo;
}

namespace qb::core {
class Book;
class CustomField;
class DocumentType;
class PaymentCard;
class ReceiptCategory;
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The library's filing vocabulary as the inspector and the list's cells
// offer it: categories, books, document types, tags, payment cards and
// custom fields, archived ones included, each read from the window's main
// context on first use and kept while nothing it holds may have changed, so
// that showing another receipt reads none of them again.
//
// A list is read afresh:
//  - after a save of the library, in any context and thread, that wrote a
//    record of one of its kinds; a save of other records (receipts, their
//    attachments) keeps it;
//  - after a change of more than receipts told by the model
//    (LibraryModel::dataVersionChanged) that is none of the library's
//    saves: another device's, another library's;
//  - whenever the main context holds unsaved changes: a category made in a
//    sheet shows at once, and is read from the context as before.
// A fetch that fails gives an empty list and is tried again on the next use.
//
// One per LibraryModel (of()), which owns it. GUI thread only; the saves of
// other threads are heard as they commit.
class FilingVocabulary : public QObject {
    Q_OBJECT

public:
    static FilingVocabulary& of(LibraryModel& model);
    ~FilingVocabulary() override;

    // By sortOrder, then name in the localised standard order.
    QList<std::shared_ptr<core::ReceiptCategory>> categories();
    QList<std::shared_ptr<core::Book>> books();
    // By sortOrder, then createdAt.
    QList<std::shared_ptr<core::DocumentType>> documentTypes();
    QList<std::shared_ptr<core::PaymentCard>> cards();
    QList<std::shared_ptr<core::CustomField>> customFields();
    // By name.
    QList<std::shared_ptr<core::ReceiptTag>> tags();

    // How many lists were read from the store so far.
    int fetches() const { return fetches_; }

private:
    explicit FilingVocabulary(LibraryModel& model);

    template <typename Model>
    using Kept = std::optional<QList<std::shared_ptr<Model>>>;
    template <typename Model, typename Read>
    QList<std::shared_ptr<Model>> kept(Kept<Model>& list, Read read);
    void drop();
    void judgeDataChange();

    // Shared with the saving threads, which may outlive this object's
    // connection for the length of one notice.
    struct Heard {
        std::atomic<bool> vocabularySaved{false};
        // This library's saves of more than receipts.
        std::atomic<qint64> savesOfMore{0};
    };

    LibraryModel& model_;
    const QSet<QString> entities_;
    std::shared_ptr<Heard> heard_;
    QMetaObject::Connection savesHeard_;
    // The model's notices of changes of more than receipts that were this
    // library's saves, and whether one since the last read was not.
    qint64 savesExplained_ = 0;
    bool unexplained_ = false;
    int fetches_ = 0;
    Kept<core::ReceiptCategory> categories_;
    Kept<core::Book> books_;
    Kept<core::DocumentType> documentTypes_;
    Kept<core::PaymentCard> cards_;
    Kept<core::CustomField> customFields_;
    Kept<core::ReceiptTag> tags_;
};

} // namespace qb::ui
