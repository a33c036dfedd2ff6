/*
 * Checks the small widgets and helpers that screens share: reading hex colours, taking typed file
 * names, starting file choosers, styling field names, and drawing the category badge and the
 * progress ring. Drawing is judged by rendering a widget onto a transparent image and looking at
 * its pixels, so sample points and tolerances depend on the widgets' fixed sizes. The chooser
 * tests work on real files in temporary folders and on Qt's own dialog, whose inner parts can be
 * found and driven. Icons are looked up in the theme that the fixture installs before each test.
 */
#include "QBUI/Shared/CategoryBadge.h"
#include "QBUI/Shared/ChosenFiles.h"
#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/FieldNameStyle.h"
#include "QBUI/Shared/ProgressRing.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Vocabulary/DefaultCategories.h"

#include "WidgetApplication.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

using namespace qb::ui;

class SharedComponentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application comes first, because Qt needs it before a widget or pixmap is made; the
        // theme after it is what the badge and icon tests draw from.
        qb::testsupport::widgetApplication();
        Symbols::installTheme();
    }
};

// The widget's own drawing on a transparent image, without the window's
// background.
QImage render(QWidget& widget)
{
    // A widget that was never shown has not been polished, so its style, font and palette are
    // settled here before it draws.
    widget.ensurePolished();
    // One image pixel stands for one widget unit, so the coordinates the tests sample are the
    // widget's own.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background flag; with the default flags the
    // background would fill the image and every alpha check would lose its meaning.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Adds up the differences of the three channels and ignores alpha. The tolerance is for the sum:
// (255, 69, 58) and (250, 67, 58) differ by 5 + 2 = 7, which passes at 40 but not at 6.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <=
           tolerance;
}

TEST_F(SharedComponentsTest, ColorFromHexReadsSixHexDigitsBetweenHashes)
{
    // An empty color means that the text must be refused.
    struct Case {
        QString text;
        std::optional<QRgb> color;
    };
    // Hashes are dropped from both ends only, then exactly six ASCII hex digits must remain.
    // "8E#E93", "+8E8E9" and "0x8E8E" are each six characters long, so a check of the length
    // alone, or a number parser that takes signs and prefixes, would let them through.
    const Case cases[] = {
        {QStringLiteral("#8E8E93"), qRgb(142, 142, 147)},
        {QStringLiteral("8e8e93"), qRgb(142, 142, 147)},
        {QStringLiteral("##8E8E93##"), qRgb(142, 142, 147)},
        {QStringLiteral("8E8E93#"), qRgb(142, 142, 147)},
        {QStringLiteral("#000000"), qRgb(0, 0, 0)},
        {QStringLiteral("#FFffFF"), qRgb(255, 255, 255)},
        {QStringLiteral("#0A84FF"), qRgb(10, 132, 255)},
        {QStringLiteral("#8E8E9"), std::nullopt},
        {QStringLiteral("#8E8E93FF"), std::nullopt},
        {QStringLiteral("#"), std::nullopt},
        {QStringLiteral("###"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("#8E#E93"), std::nullopt},
        {QStringLiteral("#8E8E9G"), std::nullopt},
        {QStringLiteral(" 8E8E93"), std::nullopt},
        {QStringLiteral("#8E8E93 "), std::nullopt},
        {QStringLiteral("+8E8E9"), std::nullopt},
        {QStringLiteral("-8E8E9"), std::nullopt},
        {QStringLiteral("0x8E8E"), std::nullopt},
        // Digits of other scripts are no hexadecimal digits.
        {QStringLiteral("８E8E93"), std::nullopt},
        {QStringLiteral("red"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QColor> color = colorFromHex(c.text);
        // Ends the test on a mismatch, so that the expected colour is never read from an empty
        // optional below.
        ASSERT_EQ(color.has_value(), c.color.has_value());
        if (color) {
            EXPECT_EQ(color->rgba(), *c.color);
            // QColor's comparison includes the colour model, so a colour held as HSV, for
            // instance, would differ from its toRgb() copy even when it looks the same.
            EXPECT_EQ(color->toRgb(), *color) << "kept as plain red, green and blue";
            EXPECT_EQ(color->alpha(), 255);
        }
    }
    const QColor grey = *colorFromHex(u"#8E8E93");
    // The exact fraction is expected, without drift from the conversion: Qt keeps 142 as 142 * 257
    // = 36494 of 65535, which is the same ratio as 142 of 255.
    EXPECT_DOUBLE_EQ(grey.redF(), 142 / 255.0f);
    EXPECT_DOUBLE_EQ(grey.blueF(), 147 / 255.0f);
}

TEST_F(SharedComponentsTest, TypedFileNamesAreEachQuotedExistingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("scans")));
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("scans/b c.jpg")}) {
        // Opening for writing is enough to create the empty file; it is closed at the end of each
        // turn. The space in "b c.jpg" shows that the quotes, not spaces, separate names.
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString a = root.filePath(QStringLiteral("a.jpg"));
    const QString b = root.filePath(QStringLiteral("scans/b c.jpg"));
    // The answer is all or nothing: one missing name or one folder empties the whole list, while
    // an empty pair of quotes is merely skipped. Names keep the order in which they were typed,
    // and relative ones are resolved against the folder passed in.
    const struct {
        QString text;
        QStringList names;
    } cases[] = {
        {QStringLiteral("a.jpg"), {}}, // one unquoted name is the dialog's own to take
        {QStringLiteral("\"a.jpg\""), {a}},
        {QStringLiteral("\"a.jpg\" \"scans/b c.jpg\""), {a, b}},
        {QStringLiteral("\"%1\" \"%2\"").arg(b, a), {b, a}},
        {QStringLiteral("\"a.jpg\" \"missing.jpg\""), {}},
        {QStringLiteral("\"a.jpg\" \"scans\""), {}}, // a folder is not a file
        {QStringLiteral("\"\" \"a.jpg\""), {a}},
    };
    // The folder is passed as dir.path(), so the expected paths, built from the same root, compare
    // equal as plain strings.
    for (const auto& c : cases)
        EXPECT_EQ(typedFileNames(c.text, dir.path()), c.names) << c.text.toStdString();
}

// A home folder of the test's own for as long as it lives: choosers start
// there, and nothing of the person's real home is looked at.
class TestHome {
public:
    TestHome()
        : saved_(qgetenv("HOME"))
    {
        // The home folder has to exist before HOME points to it. The old value was already read in
        // the initializer list, before this line replaces it.
        QDir(dir_.path()).mkpath(QStringLiteral("home"));
        qputenv("HOME", QFile::encodeName(path()));
    }
    // Runs before the members are destroyed, so HOME no longer points into the temporary folder
    // when that folder is removed.
    ~TestHome() { qputenv("HOME", saved_); }
    // Cleaned, as folder() and shownFolder() do, so that paths can be compared as text.
    QString path() const { return QDir::cleanPath(dir_.filePath(QStringLiteral("home"))); }
    // Makes the folder, with its parents, if it is not there yet, so a name such as
    // "Receipts/2026" works in one call.
    QString folder(const QString& name) const
    {
        QDir(path()).mkpath(name);
        return QDir::cleanPath(QDir(path()).filePath(name));
    }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
};

// A chooser as every window makes one: Qt's own, started by startChooser.
std::unique_ptr<QFileDialog> chooser(ChoiceKind kind, qb::foundation::Defaults& defaults,
                                     QFileDialog::FileMode mode = QFileDialog::ExistingFiles,
                                     const QString& named = {})
{
    auto dialog = std::make_unique<QFileDialog>();
    // Set before anything else on the dialog, as Qt asks for this option. Qt's own dialog behaves
    // the same on every desktop and can be accepted without being shown.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(mode);
    // Comes last, once the option and the file mode are in place, so the starting folder is
    // applied to a dialog that is otherwise ready.
    startChooser(*dialog, kind, defaults, named);
    return dialog;
}

QString shownFolder(const QFileDialog& dialog)
{
    return QDir::cleanPath(dialog.directory().absolutePath());
}

TEST_F(SharedComponentsTest, AChooserStartsAtHomeThenWhereTheLastOfItsKindWasConfirmed)
{
    const TestHome home;
    // The settings file lies inside the test's home, so nothing is remembered from an earlier run
    // and nothing outlives this one.
    qb::foundation::Defaults defaults(home.folder(QStringLiteral(".config")) +
                                      QStringLiteral("/Settings.json"));
    // Started somewhere else, as a process started from another folder.
    const QString started = QDir::currentPath();
    // The working directory now differs from home. Without this, a chooser that simply opened in
    // the working directory could not be told from one that chose home.
    ASSERT_TRUE(QDir::setCurrent(home.folder(QStringLiteral("elsewhere"))));

    // With nothing remembered, every kind listed here starts at home.
    for (const ChoiceKind kind : {ChoiceKind::receiptFiles, ChoiceKind::exports, ChoiceKind::backups,
                                  ChoiceKind::imports, ChoiceKind::folders, ChoiceKind::libraries})
        EXPECT_EQ(shownFolder(*chooser(kind, defaults)), home.path()) << int(kind);

    // Files chosen in a folder of receipts.
    const QString receipts = home.folder(QStringLiteral("Receipts/2026"));
    {
        // The file must exist, because a chooser of existing files does not accept a name that is
        // not there.
        QFile file(receipts + QStringLiteral("/bakery.pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto first = chooser(ChoiceKind::receiptFiles, defaults);
    // The folder is set before the file is selected, since the bare name is looked up in the
    // folder shown.
    first->setDirectory(receipts);
    first->selectFile(QStringLiteral("bakery.pdf"));
    // QFileDialog makes accept() protected, so it is called by name through the meta-object. A
    // true return only says that the call was made; the result checked next says whether the
    // dialog took the choice.
    ASSERT_TRUE(QMetaObject::invokeMethod(first.get(), "accept"));
    ASSERT_EQ(first->result(), QDialog::Accepted);
    // A new dialog each time shows that the folder was stored in the defaults and not in the
    // dialog. The other kinds stay at home, because each kind keeps a folder of its own.
    EXPECT_EQ(shownFolder(*chooser(ChoiceKind::receiptFiles, defaults)), receipts);
    EXPECT_EQ(shownFolder(*chooser(ChoiceKind::exports, defaults)), home.path());
    EXPECT_EQ(shownFolder(*chooser(ChoiceKind::imports, defaults)), home.path());

    // A cancelled chooser leaves the last folder as it was.
    auto cancelled = chooser(ChoiceKind::receiptFiles, defaults);
    // The folder is really changed before the cancel, so a chooser that remembered on closing, or
    // on moving about, would be caught.
    cancelled->setDirectory(home.folder(QStringLiteral("Downloads")));
    cancelled->reject();
    EXPECT_EQ(shownFolder(*chooser(ChoiceKind::receiptFiles, defaults)), receipts);

    // A chooser of folders remembers the folder it showed.
    const QString scans = home.folder(QStringLiteral("Scans"));
    auto folders = chooser(ChoiceKind::folders, defaults, QFileDialog::Directory);
    // Nothing is selected here; accepting in Directory mode takes the folder on show.
    folders->setDirectory(scans);
    ASSERT_TRUE(QMetaObject::invokeMethod(folders.get(), "accept"));
    ASSERT_EQ(folders->result(), QDialog::Accepted);
    EXPECT_EQ(shownFolder(*chooser(ChoiceKind::folders, defaults, QFileDialog::Directory)), scans);
    EXPECT_EQ(shownFolder(*chooser(ChoiceKind::backups, defaults, QFileDialog::Directory)), home.path());

    // A folder the window names wins; one that is not there does not.
    const QString documents = home.folder(QStringLiteral("Documents"));
    // The order of preference is the named folder, then the remembered one, then home. Documents
    // is named and exists, so it beats the remembered Scans; the missing "gone" below falls back
    // to Scans.
    EXPECT_EQ(shownFolder(*chooser(ChoiceKind::folders, defaults, QFileDialog::Directory, documents)),
              documents);
    EXPECT_EQ(shownFolder(*chooser(ChoiceKind::folders, defaults, QFileDialog::Directory,
                                   home.path() + QStringLiteral("/gone"))),
              scans);

    // A remembered folder that went is forgotten: home again.
    ASSERT_TRUE(QDir(receipts).removeRecursively());
    // The stored path for receipt files still names the removed folder, so the chooser has to
    // check that it exists before using it.
    EXPECT_EQ(shownFolder(*chooser(ChoiceKind::receiptFiles, defaults)), home.path());
    // The working directory belongs to the whole process, so it is put back for later tests, and
    // before TestHome removes the folder it points to.
    ASSERT_TRUE(QDir::setCurrent(started));
}

TEST_F(SharedComponentsTest, AChooserOfSeveralFilesTakesEveryTypedNameOverAPartialSelection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("here")));
    ASSERT_TRUE(root.mkdir(QStringLiteral("elsewhere")));
    // The two files lie in different folders, so the dialog, which shows only "here", cannot have
    // both in its list.
    const QString one = root.filePath(QStringLiteral("here/one.jpg"));
    const QString two = root.filePath(QStringLiteral("elsewhere/two.jpg"));
    for (const QString& path : {one, two}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(root.filePath(QStringLiteral("here")));
    dialog.selectFile(one);
    // The name is the one Qt gives the line edit inside its own dialog, which is why the native
    // dialog is turned off above.
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    {
        // As Qt leaves it when a typed file's folder was not listed yet.
        const QSignalBlocker quiet(field);
        // With signals blocked, the dialog does not hear of the new text and its selection stays
        // on the one file, which is the state under test.
        field->setText(QStringLiteral("\"%1\" \"%2\"").arg(two, one));
    }
    // Confirms the starting point: Qt reports only the selected file. If this ever fails, the next
    // check no longer proves that chosenFiles adds anything.
    ASSERT_EQ(dialog.selectedFiles(), QStringList{one}) << "the selection alone loses a typed file";
    // Both files come back, in typed order and not with the selected one first.
    EXPECT_EQ(chosenFiles(dialog), (QStringList{two, one}));

    // Names chosen in the list are what the field shows: nothing changes.
    {
        const QSignalBlocker quiet(field);
        field->setText(QStringLiteral("\"one.jpg\""));
    }
    // The short name is resolved against the folder shown, giving the same full path as the
    // selection.
    EXPECT_EQ(chosenFiles(dialog), QStringList{one});
    {
        const QSignalBlocker quiet(field);
        field->setText(QStringLiteral("\"one.jpg\" \"gone.jpg\""));
    }
    // One typed name does not exist, so the typed text is set aside as a whole and the dialog's
    // selection stands.
    EXPECT_EQ(chosenFiles(dialog), QStringList{one});
}

TEST_F(SharedComponentsTest, FieldNameStyleFollowsTheSetting)
{
    // The plain label is the baseline: weight, colour and size are compared with it and not with
    // fixed values, which would change with the desktop's font and palette.
    std::unique_ptr<QLabel> plain(ScreenStyle::plainLabel(QStringLiteral("x")));
    const QFont plainFont = plain->font();
    const QColor plainColor = plain->palette().color(QPalette::WindowText);
    struct Case {
        QString style;
        QFont::Weight weight;
        bool secondary;
    };
    const Case cases[] = {
        {QStringLiteral("standard"), plainFont.weight(), false},
        {QStringLiteral("grey"), plainFont.weight(), true},
        {QStringLiteral("bold"), QFont::DemiBold, false},
        // Anything else leaves the name as it is; the comparison is exact.
        {QStringLiteral("Bold"), plainFont.weight(), false},
        {QStringLiteral("gray"), plainFont.weight(), false},
        {QString(), plainFont.weight(), false},
    };
    // Markup, an ampersand and a place marker in one name: all must reach the label unchanged, as
    // plain text and not as rich text or a pattern to fill in.
    const QString name = QStringLiteral("<b>Paid</b> & %1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.toStdString());
        std::unique_ptr<QLabel> label(fieldNameStyle(name, c.style));
        EXPECT_EQ(label->text(), name);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->font().weight(), c.weight);
        EXPECT_EQ(label->palette().color(QPalette::WindowText),
                  c.secondary ? ScreenStyle::secondaryColor(plain.get()) : plainColor);
        // No style may change the size, so names stay level with one another whatever the setting.
        EXPECT_EQ(label->font().pointSizeF(), plainFont.pointSizeF());
    }
}

TEST_F(SharedComponentsTest, EveryCategorySymbolHasAThemeIcon)
{
    QStringList symbols = {
        QStringLiteral("tag"),          QStringLiteral("fuelpump"),
        QStringLiteral("car"),          QStringLiteral("fork.knife"),
        QStringLiteral("cart"),         QStringLiteral("cross.case"),
        QStringLiteral("bolt"),         QStringLiteral("house"),
        QStringLiteral("building.2"),   QStringLiteral("airplane"),
        QStringLiteral("briefcase"),    QStringLiteral("paperclip"),
        QStringLiteral("shippingbox"),  QStringLiteral("megaphone"),
        QStringLiteral("app.badge"),    QStringLiteral("wrench.and.screwdriver"),
        QStringLiteral("tshirt"),       QStringLiteral("graduationcap"),
        QStringLiteral("theatermasks"), QStringLiteral("heart"),
        QStringLiteral("gift"),         QStringLiteral("pawprint"),
        QStringLiteral("phone"),        QStringLiteral("wifi"),
        QStringLiteral("tray"),
    };
    // The symbols of the default categories are added to the fixed list, so a new default without
    // an icon fails here. A symbol that occurs twice is just checked twice.
    for (const auto& seed : qb::core::DefaultCategories::seeds())
        symbols.append(seed.symbolName);
    for (const QString& symbol : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        const QString name = Symbols::themeName(symbol);
        // An empty name means that the symbol is not mapped, and the checks after it would say
        // nothing useful.
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(QIcon::hasThemeIcon(name)) << name.toStdString();
        CategoryBadge badge(symbol, QStringLiteral("#FF453A"));
        // An unmapped symbol would draw as the tag instead, so equality here shows that no
        // fallback took place.
        EXPECT_EQ(badge.drawnSymbol(), symbol);
        EXPECT_FALSE(Symbols::icon(symbol).pixmap(16).isNull());
    }
}

// The colours of the badge's drawn pixels, which must all be its colour.
int pixelsIn(const QImage& image, QColor color, int* others)
{
    int matching = 0;
    *others = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Skips the empty background and the soft edges, where low alpha leaves the colour
            // channels too coarse to compare.
            if (pixel.alpha() < 200)
                continue;
            // The tolerance of 6 is for all three channels together, which allows for rounding in
            // the blending but not for a different shade.
            if (near(pixel, color, 6))
                ++matching;
            else
                ++*others;
        }
    }
    return matching;
}

TEST_F(SharedComponentsTest, TheBadgeDrawsItsSymbolInItsColourOrFallsBack)
{
    struct Case {
        QString symbol;
        QString colorHex;
        QString drawn;
        bool secondary;
    };
    const Case cases[] = {
        {QStringLiteral("airplane"), QStringLiteral("#0A84FF"), QStringLiteral("airplane"), false},
        {QStringLiteral("cart"), QStringLiteral("30d158"), QStringLiteral("cart"), false},
        // A symbol the map does not know draws as the tag.
        {QStringLiteral("no.such.symbol"), QStringLiteral("#FF453A"), QStringLiteral("tag"), false},
        {QString(), QStringLiteral("#FF453A"), QStringLiteral("tag"), false},
        // Colour text that is no colour: the secondary colour.
        {QStringLiteral("house"), QStringLiteral("#12345"), QStringLiteral("house"), true},
        {QStringLiteral("house"), QString(), QStringLiteral("house"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.symbol + u' ' + c.colorHex).toStdString());
        CategoryBadge badge(c.symbol, c.colorHex);
        EXPECT_EQ(badge.size(), QSize(18, 18));
        EXPECT_EQ(badge.drawnSymbol(), c.drawn);
        // The secondary colour is asked of the badge itself, as it depends on the widget's
        // palette.
        const QColor expected = c.secondary ? ScreenStyle::secondaryColor(&badge) : *colorFromHex(c.colorHex);
        EXPECT_EQ(badge.color(), expected);
        const QImage image = render(badge);
        QColor opaque = expected;
        opaque.setAlpha(255);
        int others = 0;
        // A solid colour must account for every clearly opaque pixel: more than ten match and none
        // differ.
        if (!c.secondary) {
            EXPECT_GT(pixelsIn(image, opaque, &others), 10);
            EXPECT_EQ(others, 0);
        } else {
            // Faded: drawn, but only part opaque.
            int drawn = 0;
            // pixelsIn cannot serve here, since it skips pixels with an alpha below 200 and the
            // secondary colour is fainter than that. Any trace of drawing counts instead, each
            // true adding one.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    drawn += image.pixelColor(x, y).alpha() > 0;
            EXPECT_GT(drawn, 10);
        }
    }

    // The fallback is the tag itself, pixel for pixel.
    CategoryBadge unknown(QStringLiteral("no.such.symbol"), QStringLiteral("#FF453A"));
    CategoryBadge tag(QStringLiteral("tag"), QStringLiteral("#FF453A"));
    EXPECT_EQ(render(unknown), render(tag));
    // The badge keeps the name it was given; only drawnSymbol() tells of the fallback.
    EXPECT_EQ(unknown.symbolName(), QStringLiteral("no.such.symbol"));
}

TEST_F(SharedComponentsTest, TheBadgeOfACategoryOrOfNone)
{
    // The cast makes this a null category pointer, which selects the constructor for a category; a
    // badge for no category is a grey tag.
    CategoryBadge none(static_cast<const qb::core::ReceiptCategory*>(nullptr));
    EXPECT_EQ(none.symbolName(), QStringLiteral("tag"));
    EXPECT_EQ(none.colorHex(), QStringLiteral("#8E8E93"));
    EXPECT_EQ(none.color(), QColor(0x8e, 0x8e, 0x93));

    const auto category = qb::core::ReceiptCategory::make(
        QStringLiteral("Travel"), QStringLiteral("airplane"), QStringLiteral("#0A84FF"));
    CategoryBadge badge(category.get());
    EXPECT_EQ(badge.symbolName(), QStringLiteral("airplane"));
    EXPECT_EQ(badge.color(), QColor(0x0a, 0x84, 0xff));

    // Both setters act on a finished badge, and the render below shows that the drawing follows
    // them, not only the getters.
    badge.setSymbolName(QStringLiteral("heart"));
    badge.setColorHex(QStringLiteral("#FF375F"));
    EXPECT_EQ(badge.drawnSymbol(), QStringLiteral("heart"));
    int others = 0;
    EXPECT_GT(pixelsIn(render(badge), QColor(0xff, 0x37, 0x5f), &others), 10);
}

TEST_F(SharedComponentsTest, BadgeAndRingAreHiddenFromAccessibility)
{
    CategoryBadge badge(QStringLiteral("tag"), QStringLiteral("#8E8E93"));
    ProgressRing ring(0.5);
    QLabel label(QStringLiteral("Total"));
    for (QWidget* widget : {static_cast<QWidget*>(&badge), static_cast<QWidget*>(&ring)}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(face, nullptr);
        // The badge and the ring are decoration beside text, so they are marked invisible and also
        // carry no name that could be read out.
        EXPECT_TRUE(face->state().invisible);
        EXPECT_TRUE(face->text(QAccessible::Name).isEmpty());
    }
    // Other widgets are untouched.
    label.show();
    // The label has to be shown first, because Qt reports a widget that is not on screen as
    // invisible too.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&label)->state().invisible);
}

// Whether the arc covers each quarter of the ring, clockwise from the top.
struct Quarters {
    // In order: top right, bottom right, bottom left, top left.
    bool q1, q2, q3, q4;
    bool operator==(const Quarters&) const = default;
};

Quarters litQuarters(ProgressRing& ring, QColor arc)
{
    const QImage image = render(ring);
    // The arc is opaque and the track is faint, so the alpha check keeps the track from counting
    // as lit even if its hue is close.
    const auto lit = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        return pixel.alpha() > 200 && near(pixel, arc);
    };
    // Each point lies on the ring about 5.7 from the centre (7, 7) of the 14 by 14 widget: pixel
    // (11, 3) has its middle at (11.5, 3.5), an offset of 4.5 and -3.5. Clockwise from the top the
    // points sit at about 52, 128, 232 and 308 degrees. A change to the ring's size or line width
    // means choosing them anew.
    return {lit(11, 3), lit(11, 10), lit(2, 10), lit(2, 3)};
}

TEST_F(SharedComponentsTest, TheRingFillsClockwiseFromTheTop)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double fraction;
        Quarters lit;
        bool green;
    };
    // A fraction of 0.75 sweeps 270 degrees, past the points at 52, 128 and 232 but short of 308,
    // so three quarters are lit. Green starts at exactly 1: 0.999 lights all four points yet keeps
    // the accent colour. NaN draws as nothing and infinity as a full circle.
    const Case cases[] = {
        {0, {false, false, false, false}, false},
        {0.25, {true, false, false, false}, false},
        {0.5, {true, true, false, false}, false},
        {0.75, {true, true, true, false}, false},
        {0.999, {true, true, true, true}, false},
        {1.0, {true, true, true, true}, true},
        // The trim keeps to the circle.
        {2.5, {true, true, true, true}, true},
        {-0.5, {false, false, false, false}, false},
        {nan, {false, false, false, false}, false},
        {std::numeric_limits<double>::infinity(), {true, true, true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        ProgressRing ring(c.fraction);
        EXPECT_EQ(ring.size(), QSize(14, 14));
        // Kept as given, without clamping.
        if (std::isnan(c.fraction))
            EXPECT_TRUE(std::isnan(ring.fraction()));
        else
            EXPECT_EQ(ring.fraction(), c.fraction);
        // The expected colour also goes into litQuarters, so a full ring drawn in the wrong colour
        // counts as unlit.
        const QColor arc = c.green ? ScreenStyle::green() : ScreenStyle::accentColor(&ring);
        EXPECT_EQ(ring.arcColor(c.fraction), arc);
        EXPECT_TRUE(litQuarters(ring, arc) == c.lit);
    }
    // The faint track is always there.
    ProgressRing empty(0);
    const QImage image = render(empty);
    // The point that would be lit first by an arc: something is drawn there at zero, but not in
    // the accent colour.
    EXPECT_GT(image.pixelColor(11, 3).alpha(), 0);
    EXPECT_FALSE(near(image.pixelColor(11, 3), ScreenStyle::accentColor(&empty)));
}

TEST_F(SharedComponentsTest, TheRingAnimatesUnlessMotionIsReduced)
{
    ProgressRing ring(0);
    // Set outright, so the test does not depend on the motion setting of the machine it runs on.
    ring.setReduceMotion(false);
    ring.setFraction(0.6);
    // The value itself changes at once; only shownFraction(), which is what is drawn, travels
    // towards it.
    EXPECT_EQ(ring.fraction(), 0.6);
    EXPECT_EQ(ring.shownFraction(), 0);
    auto* animation = ring.findChild<QVariantAnimation*>();
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    // Moving the animation's clock by hand gives a point midway without waiting for real time to
    // pass.
    animation->setCurrentTime(animation->duration() / 2);
    EXPECT_GT(ring.shownFraction(), 0);
    EXPECT_LT(ring.shownFraction(), 0.6);
    animation->setCurrentTime(animation->duration());
    EXPECT_DOUBLE_EQ(ring.shownFraction(), 0.6);

    // Turning reduce motion on ends a running change at its target.
    ring.setFraction(1);
    ring.setReduceMotion(true);
    // Had the ring only stopped, the shown value would have stayed near 0.6; it must jump to 1.
    EXPECT_EQ(ring.shownFraction(), 1);
    ring.setFraction(0.2);
    EXPECT_EQ(ring.shownFraction(), 0.2);
    EXPECT_NE(animation->state(), QAbstractAnimation::Running);

    // NaN has nowhere to animate to, nor from.
    ring.setReduceMotion(false);
    ring.setFraction(std::numeric_limits<double>::quiet_NaN());
    // With motion allowed, NaN is still taken at once, since every value interpolated towards it
    // would be NaN as well.
    EXPECT_TRUE(std::isnan(ring.shownFraction()));
    ring.setFraction(0.5);
    // The same holds on the way back: the shown value is NaN, so 0.5 appears directly, with no
    // animation that would have to start from it.
    EXPECT_EQ(ring.shownFraction(), 0.5);
}

} // namespace
