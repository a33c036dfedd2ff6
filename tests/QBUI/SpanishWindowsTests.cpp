// The windows read in Spanish once the Spanish tables are installed: the
// list's headers and footer, the inspector's labels and empty state, and the
// titles made by free functions, whose tables are looked up under the very
// context lupdate files their texts in.

#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/Inspector/ReceiptInspector.h"
#include "QBUI/ReceiptList/ListFooter.h"
#include "QBUI/ReceiptList/ReceiptColumn.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/OpenFailureAlert.h"
#include "QBUI/Shared/StateTitles.h"
#include "QBUI/Shared/Translations.h"
#include "QBUI/Sheets/SidebarActions.h"
#include "QBUI/Toolbar/TokenTitles.h"

#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Queries/ReceiptFilter.h"

#include "InterfaceLanguage.h"
#include "SheetFixture.h"
#include "WidgetTexts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

namespace qb::ui {
namespace {

using namespace Qt::StringLiterals;
using Token = core::ReceiptFilter::Token;

// Only the inspector test needs a library and a model, so it alone builds on this fixture. The
// title tests below are plain ones that set up just the application and the language.
class SpanishWindowsTest : public testsupport::SheetFixture {
protected:
    // Puts a receipt of 12 EUR dated today into the context without saving it. The caller saves
    // and reloads the model before expecting to see it there.
    std::shared_ptr<core::Receipt> added(const QString& merchant)
    {
        auto made = core::Receipt::make(foundation::Decimal(12), u"EUR"_s);
        made->setMerchantName(merchant);
        made->setPurchaseDate(foundation::Date::now());
        context().insert(made);
        return made;
    }
};

TEST(SpanishTitlesTest, theListsHeadersReadInSpanish)
{
    // The application comes first, because Qt keeps installed translators on the application
    // object. The language is held in a named variable, since a temporary would be gone at the end
    // of its own statement.
    testsupport::widgetApplication();
    const testsupport::InterfaceLanguage spanish(u"es"_s);
    QStringList titles;
    for (const ReceiptColumn& column : ReceiptColumn::catalogue({}, false))
        titles << column.defaultTitle;
    // The nine titles are looked for one by one, so neither their order nor further columns matter
    // here.
    for (const QString& expected : {u"Comercio"_s, u"Fecha"_s, u"Categoría"_s, u"Libro"_s, u"Pagado con"_s,
                                    u"Impuesto"_s, u"Notas"_s, u"Etiquetas"_s, u"Total"_s})
        EXPECT_TRUE(titles.contains(expected))
            << expected.toStdString() << " in " << titles.join(u", "_s).toStdString();
    EXPECT_FALSE(titles.contains(u"Merchant"_s));
}

TEST(SpanishTitlesTest, theFootersCountsTakeTheSpanishFormOfTheirCount)
{
    testsupport::widgetApplication();
    const testsupport::InterfaceLanguage spanish(u"es"_s);
    ListFooter footer;
    // Feeds one footer again and again, so each call also shows that new values replace the old
    // text. It runs a second time when a failure message is written, which is harmless because the
    // same values give the same text.
    const auto texts = [&](qint64 count, qint64 selected) {
        ListFooter::Values values;
        values.count = count;
        values.selected = core::ReceiptTotals{selected, {}};
        footer.setValues(values);
        return footer.accessibleText();
    };
    // Each part follows its own number: 1 and 1 give "recibo" and "seleccionado", 3 and 2 give
    // both plurals. Only the start is compared, which leaves open what the footer says after the
    // counts.
    EXPECT_TRUE(texts(1, 1).startsWith(u"1 recibo, 1 seleccionado"_s)) << texts(1, 1).toStdString();
    EXPECT_TRUE(texts(3, 2).startsWith(u"3 recibos, 2 seleccionados"_s)) << texts(3, 2).toStdString();

    // Here the whole text is compared: with no receipts and nothing selected the counts are left
    // out, and only the running work is told, in this order.
    footer.setValues({0, {}, std::nullopt, 2, std::pair<qint64, qint64>{1, 4}, true});
    EXPECT_EQ(footer.accessibleText(), u"Buscando…, Leyendo 2, Importando 1 de 4"_s);
}

// Titles made outside a class: each is found in the Spanish table, so the
// context its code asks for is the one its text was filed under.
TEST(SpanishTitlesTest, titlesMadeOutsideClassesReadInSpanish)
{
    testsupport::widgetApplication();
    const testsupport::InterfaceLanguage spanish(u"es"_s);
    // Each row holds a call instead of a finished text, made in the loop below. The rows cover
    // forms that depend on a number: one day reads "Hoy" but 30 read "Últimos 30 días", one rule
    // and three rules differ, and a tag on no receipt has a sentence of its own.
    const struct {
        const char* name;
        std::function<QString()> text;
        QString expected;
    } cases[] = {
        {"a way of paying", [] { return StateTitles::paymentMethod(core::PaymentMethod::cash); },
         u"Efectivo"_s},
        {"a way of paying", [] { return StateTitles::paymentMethod(core::PaymentMethod::other); }, u"Otro"_s},
        {"a token's title", [] { return TokenTitles::title(Token::yesterday()); }, u"Ayer"_s},
        {"a token of one day", [] { return TokenTitles::title(Token::lastDays(1)); }, u"Hoy"_s},
        {"a token of days", [] { return TokenTitles::title(Token::lastDays(30)); }, u"Últimos 30 días"_s},
        {"a token of one rule",
         [] { return TokenTitles::title(Token::anyOf(QList<Token>(1, Token::yesterday()))); },
         u"Cualquiera de 1 regla"_s},
        {"a token of rules",
         [] { return TokenTitles::title(Token::anyOf(QList<Token>(3, Token::yesterday()))); },
         u"Cualquiera de 3 reglas"_s},
        {"an alert's title", [] { return OpenFailureAlert::title(); }, u"No se ha podido abrir el archivo"_s},
        {"an alert's text", [] { return OpenFailureAlert::folderTitle(); },
         u"No se ha podido mostrar la carpeta"_s},
        {"a tag's removal", [] { return SidebarActions::tagRemovalMessage(0); },
         u"Ningún recibo tiene esta etiqueta."_s},
        {"a tag's removal from receipts", [] { return SidebarActions::tagRemovalMessage(2); },
         u"Se quita de 2 recibos. Los recibos en sí quedan como están."_s},
    };
    for (const auto& next : cases)
        EXPECT_EQ(next.text(), next.expected) << next.name;
}

TEST_F(SpanishWindowsTest, theInspectorReadsInSpanish)
{
    // The language is on before the inspector is built, so texts set in its constructor are
    // Spanish too.
    const testsupport::InterfaceLanguage spanish(u"es"_s);
    const auto receipt = added(u"Panadería"_s);
    saveSetUp();
    model().reload();
    settle();
    ReceiptInspector inspector(model(), actions(), nullptr);
    inspector.resize(360, 700);
    // Qt counts a child widget as visible only while its parents are shown, so the inspector is
    // shown before its labels are read.
    inspector.show();

    const QStringList empty = testsupport::visibleLabelTexts(*inspector.emptyState());
    EXPECT_TRUE(empty.contains(u"Nada seleccionado"_s)) << empty.join(u" | "_s).toStdString();
    EXPECT_TRUE(empty.contains(u"Seleccione un recibo para verlo y editarlo."_s));

    // The editor is looked at only after the selection has settled, and the assertion stops the
    // test before a null editor would be dereferenced.
    model().setSelection({receipt->id()});
    settle();
    ASSERT_NE(inspector.editor(), nullptr);
    const QStringList labels = testsupport::visibleLabelTexts(*inspector.editor());
    for (const QString& expected : {u"Comercio"_s, u"Fecha"_s, u"Total"_s, u"Categoría"_s, u"Etiquetas"_s})
        EXPECT_TRUE(labels.contains(expected))
            << expected.toStdString() << " in " << labels.join(u" | "_s).toStdString();
    // "Total" is left out of the English words because it is spelled the same in Spanish.
    for (const QString& english : {u"Merchant"_s, u"Date"_s, u"Category"_s, u"Tags"_s, u"Notes"_s})
        EXPECT_FALSE(labels.contains(english)) << english.toStdString();
}

} // namespace
} // namespace qb::ui
