#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qb::ui {

class LibraryModel;

// Takes files into one library: each file becomes a new receipt in Needs
// Review with the file attached, waiting to be read. This holds the intake
// the application shell needs (opened files, pasted data) and the reading
// settings; the reading queue and the richer intake are added to it later.
//
// GUI thread only; lives as long as its library window model.
class CaptureCoordinator : public QObject {
    Q_OBJECT

public:
    // Files above this size are refused before they are read.
    static constexpr qint64 maximumFileBytes = 100LL * 1024 * 1024;

    struct IntakeItem {
        QByteArray data;
        std::optional<QString> fileName;
    };

    struct IntakeResult {
        QList<QUuid> created;
        int emails = 0;
        // The names of the files left out, with why.
        QStringList rejected;
    };

    explicit CaptureCoordinator(LibraryModel& model, QObject* parent = nullptr);

    LibraryModel& model() const { return m_model; }

    bool readsAutomatically = true;
    bool usesAppleIntelligence = true;

    // Files named by local paths: regular files only (links resolved), at
    // most maximumFileBytes each; one receipt per file. Saved at once.
    IntakeResult importFiles(const QStringList& paths);
    // Data already in hand (a paste, a scan), one receipt per item.
    IntakeResult intakeFiles(const QList<IntakeItem>& items);

    // Receipts whose reading was under way go back to waiting (at quit).
    void returnReadingToPending();
    // Receipts left waiting are taken up again when reading exists.
    void resumeReading();

Q_SIGNALS:
    // After every intake that made at least one receipt or refused a file.
    void intakeFinished(const qb::ui::CaptureCoordinator::IntakeResult& result);

private:
    std::optional<QUuid> makeReceipt(QByteArray data, const QString& fileName, QString* refusal);
    // One receipt per item, saved at once; `result` already names the
    // files refused before they were read.
    IntakeResult take(const QList<IntakeItem>& items, IntakeResult result);

    LibraryModel& m_model;
};

} // namespace qb::ui
