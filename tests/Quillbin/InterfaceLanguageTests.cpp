// The interface language chosen in Settings at start: the person's locale
// takes its language and keeps the system's region.

#include "Quillbin/Libraries/LibrariesTableModel.h"
#include "Quillbin/Libraries/LibrariesWindow.h"
#include "Quillbin/Settings/AppLanguage.h"
#include "Quillbin/Settings/SettingsPane.h"
#include "Quillbin/Shell/PaperlessImport.h"
#include "Quillbin/Startup/ImportReportView.h"
#include "Quillbin/Startup/LibraryBootstrap.h"

#include "QBExport/Records/ExportLabels.h"
#include "QBUI/Shared/Translations.h"

#include "QBCore/Storage/StorageError.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Locale.h"

#include "InterfaceLanguage.h"
#include "WidgetApplication.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace qb::app {
namespace {

using ui::Translations::localeFor;

TEST(InterfaceLanguageTest, theChosenLanguageKeepsTheSystemsRegion)
{
    // The language comes from the choice and the region from the system, so "es" on "de_CH" gives
    // "es_CH". "C" and "el" name no region, which leaves the bare language, and an empty choice
    // returns the system's locale unchanged.
    const struct {
        const char* language;
        const char* system;
        const char* locale;
    } cases[] = {
        {"es", "en_US", "es_US"}, {"es", "de_CH", "es_CH"}, {"en", "es_ES", "en_ES"},
        {"es", "C", "es"},        {"es", "el", "es"},       {"", "en_US", "en_US"},
    };
    for (const auto& next : cases) {
        const QString system = QString::fromLatin1(next.system);
        const QString locale = localeFor(QString::fromLatin1(next.language), system);
        EXPECT_EQ(locale, QString::fromLatin1(next.locale)) << next.language << " on " << next.system;
        // What follows from the region, a new library's region and currency
        // among it, does not move with the language.
        EXPECT_EQ(foundation::Locale(locale).regionCode(), foundation::Locale(system).regionCode())
            << next.system;
        // The currency follows from the region, so Swiss German and Swiss Spanish have to agree on
        // it.
        EXPECT_EQ(foundation::Locale(locale).currencyCode(), foundation::Locale(system).currencyCode())
            << next.system;
    }
}

TEST(InterfaceLanguageTest, withSpanishChosenDatesAndNumbersReadInSpanish)
{
    testsupport::widgetApplication();
    // Taken from the system before the language changes, to compare with the region the Spanish
    // locale reports.
    const std::optional<QString> region = foundation::Locale(QLocale::system().name()).regionCode();
    const QString before = QLocale().name();
    // Noon in UTC, formatted in UTC below, keeps the date on the 29th whatever the machine's time
    // zone. December suits the check because its short name differs: "dic" in Spanish, "Dec" in
    // English.
    const QDateTime day(QDate(2026, 12, 29), QTime(12, 0), QTimeZone::utc());
    {
        // The inner block limits the language's lifetime. Its destructor has to put the earlier
        // locale and translations back, which the checks after the block confirm.
        testsupport::InterfaceLanguage spanish(QStringLiteral("es"));
        EXPECT_EQ(QLocale().language(), QLocale::Spanish);
        EXPECT_EQ(foundation::Locale::current().identifier().left(2), QStringLiteral("es"));
        EXPECT_EQ(foundation::Locale::current().regionCode(), region);
        const QString medium =
            foundation::formatDate(day, u"yMMMd", foundation::Locale::current(), QTimeZone::utc());
        // Looks for the month name alone, because the order and punctuation of the parts may vary
        // with the machine's region.
        EXPECT_TRUE(medium.contains(QStringLiteral("dic"))) << medium.toStdString();
        EXPECT_TRUE(
            QLocale().toString(day.date(), QLocale::LongFormat).contains(QStringLiteral("diciembre")));
        // A Spanish region writes a decimal comma; the system's region, when
        // it names one, decides.
        if (!region) {
            EXPECT_EQ(QLocale().toString(1.5, 'f', 1), QStringLiteral("1,5"));
        }
        EXPECT_EQ(QCoreApplication::translate("AppLanguage", "Same as the system"),
                  QStringLiteral("Igual que el sistema"));
    }
    EXPECT_EQ(QLocale().name(), before);
    // On a machine whose own language is Spanish the text outside the block may be Spanish too, so
    // the English wording is expected only elsewhere.
    if (!before.startsWith(QStringLiteral("es"))) {
        EXPECT_EQ(QCoreApplication::translate("AppLanguage", "Same as the system"),
                  QStringLiteral("Same as the system"));
    }
}

// The first line of the report of an import of `count` receipts with
// `count` attachments.
QString importedLine(int count)
{
    legacyimport::ImportReport report;
    report.currencyCode = QStringLiteral("USD");
    report.receiptsImported = count;
    report.attachmentsImported = count;
    ImportReportView view(report, [](bool) {});
    // value(0) gives a null pointer when there are no lines, and the empty string then fails the
    // comparison instead of crashing the test. The text is returned as its own QString because the
    // label dies with the view.
    return view.summaryLines().value(0) ? view.summaryLines().value(0)->text() : QString();
}

TEST(InterfaceLanguageTest, theApplicationsWindowsReadInSpanishWithTheFormOfTheirCounts)
{
    testsupport::widgetApplication();
    // Stays alive to the end of the test, since the texts are produced when they are asked for and
    // not when the table is built.
    const testsupport::InterfaceLanguage spanish(QStringLiteral("es"));
    const struct {
        const char* name;
        // Turns a count into the finished text, so that messages from a widget, a static function,
        // an error and a report can share one loop.
        std::function<QString(int)> text;
        QString forOne;
        QString forThree;
    } cases[] = {
        {"an import's report", importedLine, QStringLiteral("1 recibo y 1 archivo adjunto importados."),
         QStringLiteral("3 recibos y 3 archivos adjuntos importados.")},
        {"moving a library to the Trash", [](int n) { return LibrariesWindow::trashMessage(n); },
         QStringLiteral(
             "Su 1 recibo y sus archivos van con ella a la papelera. Puede recuperarla de la papelera "
             "hasta que la vacíe."),
         QStringLiteral("Sus 3 recibos y sus archivos van con ella a la papelera. Puede recuperarla de la "
                        "papelera hasta que la vacíe.")},
        {"files missing from a backup",
         [](int n) {
             // Goes through the full chain of backup error, storage error and text, so the count
             // has to survive the wrapping. The verb changes with it as well as the noun: "Falta 1
             // archivo" but "Faltan 3 archivos".
             return storageErrorText(
                 core::StorageError(core::LibraryBackup::BackupError::missingAttachmentFiles(n)));
         },
         QStringLiteral("Falta 1 archivo de la copia de seguridad."),
         QStringLiteral("Faltan 3 archivos de la copia de seguridad.")},
        {"a Paperless import's report",
         [](int n) {
             legacyimport::PaperlessImportReport report;
             report.bookName = QStringLiteral("Casa");
             report.imported = n;
             return paperlessReportMessage(report).text;
         },
         QStringLiteral("1 elemento importado en «Casa»"),
         QStringLiteral("3 elementos importados en «Casa»")},
    };
    for (const auto& next : cases) {
        // The same function is called with 1 and with 3, so a translation that has just one of the
        // two forms fails on one of these lines.
        EXPECT_EQ(next.text(1), next.forOne) << next.name;
        EXPECT_EQ(next.text(3), next.forThree) << next.name;
    }

    LibrariesTableModel libraries;
    QStringList headers;
    // Bounded by the model's own column count, so an added or removed column fails the comparison
    // below as well as a wrong word does.
    for (int column = 0; column < libraries.columnCount(); ++column)
        headers.append(libraries.headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Biblioteca"), QStringLiteral("Dónde"),
                                    QStringLiteral("Recibos")}));
    EXPECT_EQ(AppLanguages::shownName(AppLanguage::system), QStringLiteral("Igual que el sistema"));
    EXPECT_EQ(SettingsPanes::title(SettingsPane::watchedFolder), QStringLiteral("Carpeta vigilada"));
    // The exports' own words.
    EXPECT_EQ(exporting::ExportLabels::paymentMethod(core::PaymentMethod::cash), QStringLiteral("Efectivo"));
}

} // namespace
} // namespace qb::app
