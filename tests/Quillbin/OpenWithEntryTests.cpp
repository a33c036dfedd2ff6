/*
 * Tests how an Open With entry is added after a question, refused for a copy in the wrong folder,
 * and offered again when its linked program is gone. The fixture gives each test a temporary home
 * with its own settings file and a small script in place of the program. Prompts go to callbacks
 * that take answers from a list and record the texts shown, so a test queues answers, calls the
 * entry, then checks files, settings and recorded texts.
 */
#include "Quillbin/Shell/OpenWithEntry.h"

#include "QtPrinting.h"
#include "WidgetApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

class OpenWithEntryTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApplication();
        ASSERT_TRUE(home_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(home_.filePath(QStringLiteral("Settings.json")));
        location_.homeDirectory = home_.path();
        location_.dataHome = home_.filePath(QStringLiteral(".local/share"));
        location_.executablePath = executable(QStringLiteral(".local/bin"));
        location_.isReadOnlyMount = [](const QString&) { return false; };
        // An empty answer list means secondary, so a test that queues nothing declines each
        // question. Queued answers are used up in order, one per question.
        alerts_.ask = [this](QWidget*, const QString& text, const QString&, const QString&, const QString&) {
            asked_.append(text);
            return answers_.isEmpty() ? OpenWithEntry::Answer::secondary : answers_.takeFirst();
        };
        alerts_.tell = [this](QWidget*, const QString& text, const QString&) { told_.append(text); };
        alerts_.modalOpen = [] { return false; };
    }

    QString executable(const QString& folder)
    {
        QDir().mkpath(home_.filePath(folder));
        const QString path = home_.filePath(folder + QStringLiteral("/tallyworth"));
        QFile file(path);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    QString entryPath() const
    {
        return location_.applicationsFolder() + QStringLiteral("/tallyworth.desktop");
    }

    // Declared first so that it is destroyed last: the folder goes only after the settings object
    // whose file lives in it.
    QTemporaryDir home_;
    std::unique_ptr<foundation::Defaults> defaults_;
    desktop::AppLocation location_;
    OpenWithEntry::Alerts alerts_;
    QList<OpenWithEntry::Answer> answers_;
    QStringList asked_;
    QStringList told_;
};

TEST_F(OpenWithEntryTest, addingAsksFirstAndWritesTheEntryOnlyWhenTheAnswerIsAdd)
{
    OpenWithEntry entry(*defaults_, location_, alerts_);
    EXPECT_FALSE(entry.add(nullptr));
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_FALSE(defaults_->contains(QStringLiteral("pdfMenuAdded")));

    // The callback reads the fixture's list when it is called, so an answer queued after the entry
    // was built still counts. asked_ is not cleared, which is why the question is expected twice.
    answers_ = {OpenWithEntry::Answer::primary};
    EXPECT_TRUE(entry.add(nullptr));
    EXPECT_EQ(asked_, (QStringList{QStringLiteral("Add Tallyworth to the Open With menu?"),
                                   QStringLiteral("Add Tallyworth to the Open With menu?")}));
    ASSERT_TRUE(QFile::exists(entryPath()));
    EXPECT_EQ(defaults_->boolean(QStringLiteral("pdfMenuAdded")), true);
    EXPECT_EQ(defaults_->text(QStringLiteral("pdfMenuLinkedPath")), location_.executablePath);
    EXPECT_TRUE(told_.isEmpty());
}

TEST_F(OpenWithEntryTest, aCopyRunFromDownloadsIsToldToMoveFirst)
{
    location_.executablePath = executable(QStringLiteral("Downloads"));
    location_.installedCopies = {};
    OpenWithEntry entry(*defaults_, location_, alerts_);
    // A yes is queued so that the false result cannot come from a declined question.
    answers_ = {OpenWithEntry::Answer::primary};
    EXPECT_FALSE(entry.add(nullptr));
    EXPECT_EQ(told_, QStringList{QStringLiteral("Move Tallyworth to a folder for programs first")});
    EXPECT_TRUE(asked_.isEmpty());
    EXPECT_FALSE(QFile::exists(entryPath()));
}

TEST_F(OpenWithEntryTest, aBrokenEntryIsOfferedOnceForEachPath)
{
    // The settings claim an earlier entry whose linked program was never created on disk.
    defaults_->setValue(QStringLiteral("pdfMenuAdded"), true);
    defaults_->setValue(QStringLiteral("pdfMenuLinkedPath"),
                        home_.filePath(QStringLiteral("gone/tallyworth")));
    OpenWithEntry entry(*defaults_, location_, alerts_);
    entry.checkAfterLaunch(nullptr);
    EXPECT_EQ(asked_, QStringList{QStringLiteral("Add Tallyworth to the Open With menu again?")});
    entry.checkAfterLaunch(nullptr);
    EXPECT_EQ(asked_.size(), 1) << "Not Now is not asked again for the same path";

    // Add Again… goes on to the ordinary adding, which asks once more.
    defaults_->setValue(QStringLiteral("pdfMenuLinkedPath"),
                        home_.filePath(QStringLiteral("moved/tallyworth")));
    // The first yes accepts the offer and the second the question that adding asks, so the count
    // goes from 1 to 3.
    answers_ = {OpenWithEntry::Answer::primary, OpenWithEntry::Answer::primary};
    entry.checkAfterLaunch(nullptr);
    EXPECT_EQ(asked_.size(), 3);
    EXPECT_TRUE(QFile::exists(entryPath()));
    EXPECT_EQ(defaults_->text(QStringLiteral("pdfMenuLinkedPath")), location_.executablePath);

    // A sound entry is never asked about.
    entry.checkAfterLaunch(nullptr);
    EXPECT_EQ(asked_.size(), 3);
}

} // namespace
} // namespace qb::app
