/*
 * Checks fonts, labels, symbols and the default button on real Qt objects: measured glyph widths,
 * icons drawn to pixmaps, key presses and grabbed images. SetUp obtains the widget application
 * before it installs the icon theme, and both must be in place before a test asks for a font, a
 * widget or an icon. The two button tests also wait for their window to be shown, since input and
 * drawing depend on it.
 */
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"

#include "WidgetApplication.h"
#include "WidgetTexts.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace qb::ui;

class ScreenStyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qb::testsupport::widgetApplication();
        qb::ui::Symbols::installTheme();
    }
};

TEST_F(ScreenStyleTest, TabularDigitsHaveOneAdvance)
{
    for (const QFont& base :
         {QApplication::font(), ScreenStyle::font(ScreenStyle::TextStyle::callout, QApplication::font())}) {
        // Digits of equal width keep columns of amounts aligned; each of 1 to 9 is measured
        // against 0.
        const QFontMetricsF metrics(ScreenStyle::tabularDigits(base));
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero) << digit;
    }
}

TEST_F(ScreenStyleTest, PlainLabelsShowMarkupAsWritten)
{
    // Holds a tag, two placeholders and an entity. Under QLabel's default automatic format the tag
    // would turn the text into rich text.
    const QString text = QStringLiteral("<b>x</b> %1 %lld &amp;");
    std::unique_ptr<QLabel> label(ScreenStyle::wrappingLabel(text));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), text);
}

TEST_F(ScreenStyleTest, EveryScreenSymbolHasAThemeIcon)
{
    for (const QStringView symbol :
         {u"text.viewfinder", u"checkmark.circle.badge.questionmark", u"calendar.badge.clock",
          u"chart.bar.xaxis", u"lock", u"tray.full", u"shippingbox.and.arrow.backward",
          u"checkmark.seal.fill", u"exclamationmark.triangle.fill", u"exclamationmark.triangle",
          u"checkmark.circle.fill", u"xmark.octagon.fill", u"externaldrive.badge.exclamationmark",
          u"app.icon", u"sidebar.right", u"doc.text.magnifyingglass"}) {
        const QString name = Symbols::themeName(symbol);
        EXPECT_FALSE(name.isEmpty()) << symbol.toString().toStdString();
        EXPECT_TRUE(QIcon::hasThemeIcon(name)) << name.toStdString();
        // Drawing the icon goes a step further than the name lookup: it fails when the theme knows
        // the name but yields no image.
        EXPECT_FALSE(Symbols::icon(symbol).pixmap(32).isNull()) << name.toStdString();
    }
}

TEST_F(ScreenStyleTest, ADisabledDefaultButtonIgnoresReturn)
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    ScreenStyle::makeDefault(button);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The key goes to the window, not to the button. A plain QWidget lacks the default button
    // handling of QDialog, so only what makeDefault sets up can turn Return into a click.
    QTest::keyClick(&window, Qt::Key_Return);
    button->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_Return);

    // The first Return counts, the second finds the button disabled, so one press is left.
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(ScreenStyle::isProminent(button));
}

TEST_F(ScreenStyleTest, ADisabledDefaultButtonLooksDisabled)
{
    QWidget window;
    // A button without the default style serves as the reference for how a disabled one looks.
    auto* plain = new QPushButton(QStringLiteral("Import 60000 Receipts"), &window);
    auto* prominent = new QPushButton(plain->text(), &window);
    ScreenStyle::makeDefault(prominent);
    prominent->move(0, 60);
    window.resize(300, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QImage enabled = prominent->grab().toImage();
    prominent->setEnabled(false);
    plain->setEnabled(false);
    const QImage disabled = prominent->grab().toImage();

    EXPECT_NE(enabled, disabled);
    const QPoint middle(disabled.width() / 2, disabled.height() / 2);
    // Drawn like any other disabled button, not in the selection colour.
    EXPECT_NE(disabled.pixelColor(middle), enabled.pixelColor(middle));
    // The Active group can be read although the button is disabled, as palette groups do not
    // depend on the widget's state.
    const QColor selection = prominent->palette().color(QPalette::Active, QPalette::Button);
    EXPECT_NE(prominent->palette().color(QPalette::Disabled, QPalette::Button), selection);
    EXPECT_EQ(prominent->palette().color(QPalette::Disabled, QPalette::ButtonText),
              plain->palette().color(QPalette::Disabled, QPalette::ButtonText));
}

} // namespace
