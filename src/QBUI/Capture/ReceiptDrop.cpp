/*
 * Connects drops and pastes to the capture coordinator. acceptDrop() loads the data and imports
 * files by path, with loaded items afterwards. pasteInto() goes through handlePaste(), which reads
 * pasted files into memory first and joins them with the pasted data. The results arrive after the
 * calls have returned, so the coordinator is held by a guarded pointer that turns null when it is
 * destroyed.
 */
#include "ReceiptDrop.h"

#include <QMimeData>
#include <QPointer>

namespace qb::ui::ReceiptDrop {

namespace {

// Copies field by field because the loader and the coordinator each have their own LoadedFile
// type; order is kept.
QList<CaptureCoordinator::LoadedFile> converted(const QList<ProviderLoader::LoadedFile>& files)
{
    QList<CaptureCoordinator::LoadedFile> out;
    out.reserve(files.size());
    for (const auto& file : files)
        out.append({file.data, file.name});
    return out;
}

} // namespace

bool acceptDrop(const QMimeData& data, CaptureCoordinator* capture, std::shared_ptr<core::Book> book,
                const std::optional<CaptureCoordinator::Bill>& bill)
{
    if (!capture || data.formats().isEmpty())
        return false;
    QPointer<CaptureCoordinator> target(capture);
    // "text/uri-list" need not be listed: without a message in the data, load() collects local
    // file paths whatever the accepted types are. With a message, its bytes arrive as an item and
    // the paths stay empty.
    ProviderLoader::load(data, {mailMessageType(), QStringLiteral("message/rfc822")},
                         [target, book, bill](QStringList paths, QList<ProviderLoader::LoadedFile> items,
                                              QList<ProviderLoader::Refusal> refused) {
                             // The window may have closed while the files were looked at.
                             if (!target)
                                 return;
                             target->reportRefused(refused);
                             if (paths.isEmpty()) {
                                 if (!items.isEmpty())
                                     target->intakeFiles(converted(items), book, bill.has_value(), bill);
                                 return;
                             }
                             // Loaded items follow the files, as they were dropped.
                             target->importFiles(
                                 paths, book, bill.has_value(), bill,
                                 [target, book, bill, items](const CaptureCoordinator::IntakeResult&) {
                                     // The import ends later still, so the coordinator is checked
                                     // a second time before the items are handed over.
                                     if (target && !items.isEmpty())
                                         target->intakeFiles(converted(items), book, bill.has_value(), bill);
                                 });
                         });
    return true;
}

void handlePaste(const QMimeData& data, PasteCompletion perform)
{
    // Two steps: load() sorts out paths and data, then readFiles() reads the paths. The skipped
    // first entry is "text/uri-list", whose files load() delivers as paths anyway.
    ProviderLoader::load(
        data, pasteTypes().mid(1),
        [perform = std::move(perform)](QStringList paths, QList<ProviderLoader::LoadedFile> items,
                                       QList<ProviderLoader::Refusal> unopened) {
            ProviderLoader::readFiles(paths,
                                      [perform, items, unopened](QList<ProviderLoader::LoadedFile> read,
                                                                 QList<ProviderLoader::Refusal> unread) {
                                          QList<CaptureCoordinator::LoadedFile> files = converted(read);
                                          files << converted(items);
                                          // A file can be refused at either step, by the check or
                                          // by the read. Pasting two files of which one is gone
                                          // gives one file and one refusal, and perform still
                                          // runs.
                                          const QList<ProviderLoader::Refusal> refused = unopened + unread;
                                          if (!files.isEmpty() || !refused.isEmpty())
                                              perform(std::move(files), refused);
                                      });
        });
}

void pasteInto(const QMimeData& data, CaptureCoordinator& capture)
{
    QPointer<CaptureCoordinator> target(&capture);
    handlePaste(data, [target](QList<CaptureCoordinator::LoadedFile> files,
                               const QList<ProviderLoader::Refusal>& refused) {
        // The window may have closed while the files were read.
        if (!target)
            return;
        // Refusals are reported before the intake, and also when no file was left to take in.
        target->reportRefused(refused);
        if (!files.isEmpty())
            target->intakeFiles(files);
    });
}

} // namespace qb::ui::ReceiptDrop
