/*
 * Checks how the list of libraries is put together and how the table model presents it. The first
 * tests call LibrariesRows directly with names, known locations and a standard folder, and compare
 * the rows or places that come back. The later ones feed fixed rows to a LibrariesTableModel and
 * read cells, signals and drop decisions through the item model interface. An item model tester
 * stays attached to that model, so changes to its rows are checked for consistent signals too.
 */
#include "Quillbin/Libraries/LibrariesRows.h"
#include "Quillbin/Libraries/LibrariesTableModel.h"

#include "WidgetApplication.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

// Two fixed ids that give the file libraries stable identities. In the row tests the first one is
// the library that cannot be found, and the second is one that can.
const QUuid first = QUuid::fromString(QStringLiteral("{11111111-1111-4111-8111-111111111111}"));
const QUuid second = QUuid::fromString(QStringLiteral("{22222222-2222-4222-8222-222222222222}"));

TEST(LibrariesRowsTest, MainLibraryComesFirstThenKnownFilesInListOrder)
{
    const QString libraries = QStringLiteral("/data/Quillbin3/Libraries");
    // Only the second library has a location. The first must still get its row, in list position,
    // with "Not found" as its place and the missing flag set.
    const QHash<QUuid, QString> locations{{second, libraries + QStringLiteral("/Shop.tallyworth")}};
    const auto rows = LibrariesRows::make(
        QStringLiteral("Home"), false, {{first, QStringLiteral("Archive")}, {second, QStringLiteral("Shop")}},
        locations, libraries);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (LibrariesRow{LibraryRef::main(), QStringLiteral("Home"),
                                     QStringLiteral("On This Computer"), false}));
    EXPECT_EQ(rows[1], (LibrariesRow{LibraryRef::file(first), QStringLiteral("Archive"),
                                     QStringLiteral("Not found"), true}));
    EXPECT_EQ(rows[2], (LibrariesRow{LibraryRef::file(second), QStringLiteral("Shop"),
                                     QStringLiteral("On This Computer"), false}));
}

TEST(LibrariesRowsTest, SyncingMainLibraryReadsICloud)
{
    const auto rows = LibrariesRows::make(QStringLiteral("Tallyworth"), true, {}, {}, std::nullopt);
    // Has to stop the test when the list is empty, because rows[0] below would then be out of
    // range.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].place, QStringLiteral("iCloud"));
}

TEST(LibrariesRowsTest, PlaceNamesTheHoldingFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString libraries = dir.filePath(QStringLiteral("Libraries"));
    // The folder and its display name differ between platforms and languages, so both are asked of
    // Qt instead of being written out.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    struct Case {
        std::optional<QString> package;
        std::optional<QString> librariesFolder;
        QString place;
    };
    // None of these packages is created on disk, so the answer has to come from the paths alone.
    // The second spelling, Libraries/../Libraries/A.tallyworth/, reduces to Libraries/A.tallyworth
    // and counts as the standard folder. A package elsewhere takes the name of the folder that
    // holds it, as with "Shop Books".
    const Case cases[] = {
        {std::nullopt, libraries, QStringLiteral("Not found")},
        {libraries + QStringLiteral("/A.tallyworth"), libraries, QStringLiteral("On This Computer")},
        // Spelled another way, still the standard folder.
        {libraries + QStringLiteral("/../Libraries/A.tallyworth/"), libraries,
         QStringLiteral("On This Computer")},
        // Without a standard folder nothing is "On This Computer".
        {libraries + QStringLiteral("/A.tallyworth"), std::nullopt, QStringLiteral("Libraries")},
        {dir.filePath(QStringLiteral("Shop Books/A.tallyworth")), libraries, QStringLiteral("Shop Books")},
        {documents + QStringLiteral("/A.tallyworth"), libraries,
         QStandardPaths::displayName(QStandardPaths::DocumentsLocation)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibrariesRows::place(c.package, c.librariesFolder), c.place)
            << c.package.value_or(QStringLiteral("none")).toStdString();
}

class LibrariesTableModelTest : public testing::Test {
protected:
    void SetUp() override { testsupport::widgetApplication(); }

    // The tests rely on these positions: row 0 is the main library, row 1 a missing file and row 2
    // a found one. The ampersand in "R&D" must come back unchanged from the model.
    QList<LibrariesRow> rows() const
    {
        return {{LibraryRef::main(), QStringLiteral("Tallyworth"), QStringLiteral("On This Computer"), false},
                {LibraryRef::file(first), QStringLiteral("R&D"), QStringLiteral("Not found"), true},
                {LibraryRef::file(second), QStringLiteral("Shop"), QStringLiteral("Documents"), false}};
    }

    LibrariesTableModel model_;
    // Declared after the model because it takes the model's address, and so destroyed before it.
    // In Fatal mode an inconsistent signal or index ends the run at once instead of being logged.
    QAbstractItemModelTester tester_{&model_, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(LibrariesTableModelTest, ShowsNamePlaceAndGroupedCountWhereKnown)
{
    model_.setRows(rows());
    // Row 1 gets no count and row 2 gets zero. The first must read as an empty cell and the second
    // as "0", so an unknown count is never shown as none.
    model_.setCounts({{LibraryRef::main(), 12345}, {LibraryRef::file(second), 0}});
    ASSERT_EQ(model_.rowCount(), 3);
    ASSERT_EQ(model_.columnCount(), 3);
    const auto text = [this](int row, int column) { return model_.index(row, column).data().toString(); };
    EXPECT_EQ(text(0, LibrariesTableModel::library), QStringLiteral("Tallyworth"));
    // This fixture does not pin the locale, so the grouped number is formed with the default
    // QLocale instead of being written out.
    EXPECT_EQ(text(0, LibrariesTableModel::receipts), QLocale().toString(qint64(12345)));
    EXPECT_EQ(text(1, LibrariesTableModel::library), QStringLiteral("R&D"));
    EXPECT_EQ(text(1, LibrariesTableModel::where), QStringLiteral("Not found"));
    EXPECT_EQ(text(1, LibrariesTableModel::receipts), QString());
    EXPECT_EQ(text(2, LibrariesTableModel::receipts), QStringLiteral("0"));
    EXPECT_EQ(model_.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Library"));
    EXPECT_EQ(model_.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Where"));
    EXPECT_EQ(model_.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Receipts"));
    // A missing library is drawn secondary; a found one's name is not.
    EXPECT_TRUE(model_.index(1, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model_.index(2, 0).data(Qt::ForegroundRole).isValid());
    // Tests the one flag, so the cell is free to combine it with a vertical alignment.
    EXPECT_TRUE(
        model_.index(0, LibrariesTableModel::receipts).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
        Qt::AlignTrailing);
}

TEST_F(LibrariesTableModelTest, RenamedRowChangesInPlaceAndNewListResets)
{
    model_.setRows(rows());
    int resets = 0;
    // Connected after the first setRows, so filling the model is not counted as a reset.
    QObject::connect(&model_, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    auto renamed = rows();
    renamed[2].name = QStringLiteral("Shop 2026");
    // The same libraries in the same order must be updated without a reset, because a reset makes
    // attached views drop their selection.
    model_.setRows(renamed);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(model_.index(2, 0).data().toString(), QStringLiteral("Shop 2026"));
    // Taking out a row changes the set of libraries, so one reset is expected. The second library
    // then moves from row 2 to row 1, and looking up the removed one gives -1.
    renamed.removeAt(1);
    model_.setRows(renamed);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model_.rowOf(LibraryRef::file(second)), 1);
    EXPECT_EQ(model_.rowOf(LibraryRef::file(first)), -1);
}

TEST_F(LibrariesTableModelTest, OnlyAFoundLibrarysNameCellTakesDroppedText)
{
    model_.setRows(rows());
    QList<LibraryRef> dropped;
    // Accepts whatever it is given, so each refusal below has to come from the model and not from
    // the handler.
    model_.dropHandler = [&dropped](const LibrariesRow& row, const QMimeData&) {
        dropped.append(row.ref);
        return true;
    };
    QMimeData text;
    text.setText(QStringLiteral("quillbin-receipts:%1").arg(first.toString(QUuid::WithoutBraces)));
    QMimeData utf8;
    // Carries the charset form of the type and no plain text/plain entry, so a model that looked
    // for text/plain alone would turn it away.
    utf8.setData(QStringLiteral("text/plain;charset=utf-8"), text.text().toUtf8());
    QMimeData files;
    // QMimeData reports URLs as text too, so hasText() alone would not be enough to turn this one
    // away.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    struct Case {
        const QMimeData* data;
        int row;
        int column;
        bool taken;
    };
    const Case cases[] = {
        {&text, 0, LibrariesTableModel::library, true},   // the main library
        {&text, 2, LibrariesTableModel::library, true},   // a found file library
        {&utf8, 2, LibrariesTableModel::library, true},   // UTF-8 text alone
        {&text, 1, LibrariesTableModel::library, false},  // missing
        {&text, 2, LibrariesTableModel::where, false},    // not the name cell
        {&files, 2, LibrariesTableModel::library, false}, // no text
    };
    for (const Case& c : cases) {
        // Row and column -1 with a valid target mean a drop directly on that cell. The question
        // and the drop itself must give the same answer.
        const QModelIndex target = model_.index(c.row, c.column);
        EXPECT_EQ(model_.canDropMimeData(c.data, Qt::MoveAction, -1, -1, target), c.taken)
            << c.row << c.column;
        EXPECT_EQ(model_.dropMimeData(c.data, Qt::MoveAction, -1, -1, target), c.taken) << c.row << c.column;
    }
    // Between rows is never a drop.
    EXPECT_FALSE(model_.canDropMimeData(&text, Qt::MoveAction, 1, 0, {}));
    // Three of the six cases are accepted and the handler ran once for each, in order. Had
    // canDropMimeData called it as well, there would be six entries.
    EXPECT_EQ(dropped,
              (QList<LibraryRef>{LibraryRef::main(), LibraryRef::file(second), LibraryRef::file(second)}));
}

} // namespace
} // namespace qb::app
