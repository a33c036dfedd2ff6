// Files handed to the desktop's programs through the real opener (a
// stand-in xdg-open first on PATH, or none at all): Quick Look opens every
// file of the selection, again on every call, and a file no program opens
// is named to the person by the window, the attachment window and "Open in
// Preview" alike.

#include "QBUI/AttachmentDisplay/PreviewEditing.h"
#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/LibraryWindow/LibraryWindow.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/ObjectStore/ModelContext.h"

#include "AttachmentDisplayFixture.h"
#include "FakeOpener.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace qb::ui {
namespace {

namespace Actions = capture::AttachmentActions;
using testsupport::FakeOpener;
using testsupport::ScopedVariable;

// Receipts with photos in a library whose files copies the preview writes
// to a private folder of this test.
class DesktopOpeningTest : public testsupport::AttachmentDisplayFixture {
protected:
    // A saved receipt with one photo per colour, in the window's rows.
    std::shared_ptr<core::Receipt> receipt(const QString& merchant, const QList<QColor>& colours)
    {
        QList<QByteArray> photos;
        for (const QColor& colour : colours)
            photos.append(testsupport::solidPhoto(colour, QSize(24, 32)));
        auto made = add(merchant, photos);
        model_->reload();
        return made;
    }

    static QMessageBox* openAlert(const QWidget& window)
    {
        for (QMessageBox* box : window.findChildren<QMessageBox*>(QStringLiteral("openFailureAlert"))) {
            if (box->isVisible())
                return box;
        }
        return nullptr;
    }

    QTemporaryDir runtime_;
    ScopedVariable runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path()};
};

TEST_F(DesktopOpeningTest, quickLookOpensEveryFileOfTheSelectionAndAgainEveryTime)
{
    FakeOpener opener(true);
    const auto first = receipt(QStringLiteral("Corner Cafe"), {Qt::red, Qt::green});
    const auto second = receipt(QStringLiteral("Fuel Stop"), {Qt::blue});
    model_->setSelection({first->id(), second->id()});

    actions_->quickLookSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions_->isPreparingQuickLook(); }, 10000));
    QStringList files;
    for (const QUrl& item : model_->quickLookItems())
        files.append(item.toLocalFile());
    ASSERT_EQ(files.size(), 3);
    // Each file goes to a program of its own; they may log in any order.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return sorted(opener.opened()) == sorted(files); }, 5000))
        << opener.opened().join(u' ').toStdString();

    // The person closed the viewers (nothing tells the window): asked again,
    // every file opens again.
    actions_->quickLookSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions_->isPreparingQuickLook(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sorted(opener.opened()) == sorted(files + files); }, 5000))
        << opener.opened().join(u' ').toStdString();
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo::exists(file)) << "the viewers read the copies";
}

TEST_F(DesktopOpeningTest, theLibraryWindowNamesAFileNoProgramOpensOnce)
{
    const auto made = receipt(QStringLiteral("Corner Cafe"), {Qt::red, Qt::green});
    CaptureCoordinator capture(*model_);
    LibraryWindow window(*model_, *actions_, &capture);
    window.show();
    model_->setSelection({made->id()});
    int failures = 0;
    QObject::connect(actions_.get(), &ReceiptActions::openFailed, &window, [&failures] { ++failures; });
    for (const auto& c : testsupport::openerFailures) {
        FakeOpener opener(c.installed, c.exitCode);
        failures = 0;
        actions_->quickLookSelection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !actions_->isPreparingQuickLook(); }, 10000));
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = openAlert(window)) != nullptr; }, 5000)) << c.name;
        EXPECT_EQ(alert->text(), QStringLiteral("The file could not be opened"));
        EXPECT_TRUE(alert->informativeText().contains(QString::fromUtf8(c.says))) << c.name;
        EXPECT_TRUE(alert->informativeText().contains(model_->quickLookItems().first().fileName()) ||
                    alert->informativeText().contains(model_->quickLookItems().last().fileName()))
            << alert->informativeText().toStdString();
        // Without an opener the first file says it for both; otherwise both
        // fail, and the person reads about it once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures == (c.installed ? 2 : 1); }, 5000));
        EXPECT_EQ(opener.opened().size(), c.installed ? 2 : 0);
        EXPECT_EQ(window.findChildren<QMessageBox*>(QStringLiteral("openFailureAlert")).size(), 1);
        alert->close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.findChildren<QMessageBox*>(QStringLiteral("openFailureAlert")).isEmpty(); },
            5000));
    }
}

TEST_F(DesktopOpeningTest, openInPreviewWithoutAnOpenerSaysSo)
{
    const auto made = receipt(QStringLiteral("Corner Cafe"), {Qt::red});
    const QUuid id = Actions::orderedAttachments(*made).first()->id();
    QWidget front;
    front.show();
    QApplication::setActiveWindow(&front);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));

    PreviewEditing::Environment environment;
    environment.defaults = defaults_.get();
    environment.baseFolder = dir_.filePath(QStringLiteral("Downloads"));
    ASSERT_TRUE(QDir().mkpath(environment.baseFolder));
    environment.open = PreviewEditing::systemOpener();
    environment.beep = [] {};
    environment.checkInterval = std::chrono::hours(1);
    environment.settleDelay = std::chrono::hours(1);
    SaveStatus saveStatus;
    environment.saveStatus = &saveStatus;
    PreviewEditing editing(std::move(environment));
    editing.setMainContainer(container_);

    FakeOpener none(false);
    std::optional<bool> answer;
    editing.openInPreview(id, [&answer](bool opened) { answer = opened; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_FALSE(*answer);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = openAlert(front)) != nullptr; }, 5000));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("xdg-utils")));
    alert->close();
}

} // namespace
} // namespace qb::ui
