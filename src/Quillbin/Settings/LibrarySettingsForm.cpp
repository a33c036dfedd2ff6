/*
 * Builds the settings page in the constructor and keeps its controls in step with two stores. Most
 * choices go to the defaults as soon as a person uses a control; region and currency go to the
 * library's own settings row and are saved through its main context. Sections that depend on an
 * optional input are left out when it is absent, so their widgets may not exist. The handlers
 * listen to clicked and activated, which Qt does not emit when code sets a value, so showing a
 * setting does not write it. Changes of language or iCloud sync end in a prompt to restart.
 */
#include "LibrarySettingsForm.h"

#include "Appearance.h"
#include "SyncViews.h"

#include "Quillbin/Libraries/LibraryRegistry.h"

#include "QBUI/Services/ReceiptSpotlight.h"
#include "QBUI/Services/SpotlightSetting.h"
#include "QBUI/Shared/GroupedForm.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/SaveStatus.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"
#include "QBCore/Storage/CloudSync.h"
#include "QBCore/Transfer/SyncLog.h"
#include "QBCore/Vocabulary/DocumentTypes.h"

#include "Platform/Desktop/PDFMenuLink.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Locale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <unicode/ucurr.h>

namespace qb::app {

namespace {

using core::RegionProfile;

// The keys are string views while the defaults calls here are given a QString, so this makes the
// owned copy.
QString key(QStringView view)
{
    return view.toString();
}

// Row n of the region picker stands for entry n here: row 1, Greece, is RegionProfile::greece. The
// order must match the addItem calls in buildLibrarySection, and the length must match the 4
// written out in loadLibraryRow and chooseRegion, so a new region means a change in four places.
const RegionProfile regions[] = {RegionProfile::unitedStates, RegionProfile::greece, RegionProfile::spain,
                                 RegionProfile::generic};

} // namespace

// The locale's currency comes first when the fixed list lacks it: SEK gives SEK, USD, EUR and so
// on, eight entries, while EUR gives the seven fixed ones in their own order, without a duplicate.
// A missing or empty currency also gives the fixed list.
QStringList LibrarySettingsForm::currencyChoices(const std::optional<QString>& localeCurrency)
{
    const QStringList fixed{QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP"),
                            QStringLiteral("CAD"), QStringLiteral("AUD"), QStringLiteral("CHF"),
                            QStringLiteral("JPY")};
    if (localeCurrency && !localeCurrency->isEmpty() && !fixed.contains(*localeCurrency))
        return QStringList{*localeCurrency} + fixed;
    return fixed;
}

// Puts ICU's long name for the current locale after the code, so USD reads “USD (US Dollar)” in
// American English. The name starts out as the code itself, so a code that is not three units
// long, or a failed lookup, reads like “AB (AB)”.
QString LibrarySettingsForm::currencyTitle(const QString& code)
{
    QString name = code;
    const std::u16string currency = code.toStdU16String();
    if (currency.size() == 3) {
        UErrorCode status = U_ZERO_ERROR;
        UBool isChoiceFormat = false;
        int32_t length = 0;
        // ICU owns the returned text, so it is not freed here, and fromUtf16 makes a copy. The
        // temporary UTF-8 locale name lives until the end of this full expression, so it lasts
        // through the call.
        const UChar* text =
            ucurr_getName(currency.c_str(), foundation::Locale::current().identifier().toUtf8().constData(),
                          UCURR_LONG_NAME, &isChoiceFormat, &length, &status);
        if (U_SUCCESS(status) && text && length > 0)
            name = QString::fromUtf16(text, length);
    }
    return code + QStringLiteral(" (") + name + QStringLiteral(")");
}

// defaults_ is initialised from inputs_, so inputs_ has to be declared before it in the class:
// members are initialised in declaration order, whatever the order written here. The library and
// the defaults are required.
LibrarySettingsForm::LibrarySettingsForm(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
    , defaults_(*inputs_.defaults)
{
    Q_ASSERT(inputs_.library && inputs_.defaults);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new ui::GroupedForm(this);
    outer->addWidget(form);
    QVBoxLayout* top = form->addSection();

    language_ = new QComboBox;
    // Each language travels as the int of its enum value in the item data, and the handler casts
    // it back, so what is chosen does not depend on the order of the rows.
    for (const AppLanguage language : AppLanguages::choices)
        language_->addItem(AppLanguages::shownName(language), static_cast<int>(language));
    language_->setCurrentIndex(language_->findData(static_cast<int>(AppLanguages::current(defaults_))));
    ui::GroupedForm::addLabelled(*top, tr("Language"), language_);
    connect(language_, &QComboBox::activated, this, [this](int index) {
        chooseLanguage(static_cast<AppLanguage>(language_->itemData(index).toInt()));
    });

    appearance_ = new QComboBox;
    appearance_->addItem(tr("Same as the system"), QString());
    appearance_->addItem(tr("Light"), QStringLiteral("light"));
    appearance_->addItem(tr("Dark"), QStringLiteral("dark"));
    const QString stored = defaults_.text(key(Appearance::appearanceKey)).value_or(QString());
    // A stored value that is not among the choices shows the first row. That agrees with
    // Appearance::stored, where a text other than light and dark means the system's look.
    const int shown = appearance_->findData(stored);
    appearance_->setCurrentIndex(shown >= 0 ? shown : 0);
    ui::GroupedForm::addLabelled(*top, tr("Appearance"), appearance_);
    connect(appearance_, &QComboBox::activated, this,
            [this](int index) { chooseAppearance(appearance_->itemData(index).toString()); });

    if (inputs_.knowsLibraryFiles) {
        launch_ = new QComboBox;
        launch_->addItem(tr("The libraries that were open"), QString());
        launch_->addItem(tr("Only the main library"), QStringLiteral("main"));
        bindPicker(launch_, LibraryRegistry::atLaunchKey, QString());
        ui::GroupedForm::addLabelled(*top, tr("At launch, open"), launch_);
    }

    buildLibrarySection(*form);
    // A form given a libraryName gets no iCloud section; buildLibrarySection adds a caption about
    // saving a copy for it instead.
    if (!inputs_.libraryName && inputs_.hasCloudEntitlement)
        buildCloudSection(*form);
    buildListSection(*form);
    buildInspectorSection(*form);
    buildTracking(*form);
    buildServices(*form);
    form->finish();

    // What the form loads each time it is made: the Open With entry, the
    // scanner folder and the library row.
    showOpenWith();
    // Like showOpenWith, this runs after the build methods because it fills labels and buttons
    // made there. Both return early when their section was left out.
    showScanner();
    loadLibraryRow();
}

LibrarySettingsForm::~LibrarySettingsForm()
{
    if (prompt_)
        prompt_->deleteLater();
}

// Shows the stored flag and returns the same box, so a row can be made, bound and kept in one
// expression. The handler holds the key as a QString of its own, because a view would depend on
// its characters outliving the connection.
QCheckBox* LibrarySettingsForm::bindSwitch(QCheckBox* box, QStringView settingKey)
{
    box->setChecked(core::AppSettings::flag(settingKey, defaults_));
    // Written when the person changes it, never when shown.
    connect(box, &QCheckBox::clicked, this,
            [this, stored = settingKey.toString()](bool on) { defaults_.setValue(stored, on); });
    return box;
}

// The picker needs its items before this call, because the stored value is looked up among their
// data. An unset key uses whenUnset, and a value that matches no item shows no choice, since
// findData gives -1. The handler stores the item's data rather than its position, so items can be
// moved or retitled without changing what saved settings mean.
QComboBox* LibrarySettingsForm::bindPicker(QComboBox* picker, QStringView settingKey,
                                           const QString& whenUnset)
{
    const QString value = defaults_.textReading(settingKey.toString()).value_or(whenUnset);
    picker->setCurrentIndex(picker->findData(value));
    connect(picker, &QComboBox::activated, this, [this, picker, stored = settingKey.toString()](int index) {
        defaults_.setValue(stored, picker->itemData(index).toString());
    });
    return picker;
}

void LibrarySettingsForm::buildLibrarySection(ui::GroupedForm& form)
{
    QVBoxLayout* rows = form.addSection(tr("Library"));
    if (inputs_.libraryChoices) {
        choice_ = new LibraryChoice(rows->parentWidget());
        choice_->setItems(*inputs_.libraryChoices, inputs_.chosenLibrary);
        rows->addWidget(choice_, 0, Qt::AlignLeft);
        // The pick is only passed on. The rows below go on showing inputs_.library, which this
        // handler does not replace.
        connect(choice_, &LibraryChoice::chosen, this, [this](const LibraryRef& library) {
            if (inputs_.chooseLibrary)
                inputs_.chooseLibrary(library);
        });
    }
    region_ = new QComboBox;
    region_->addItem(tr("United States"));
    region_->addItem(tr("Greece"));
    region_->addItem(tr("Spain"));
    region_->addItem(tr("Other"));
    ui::GroupedForm::addLabelled(*rows, tr("Region"), region_);
    connect(region_, &QComboBox::activated, this, &LibrarySettingsForm::chooseRegion);

    currency_ = new QComboBox;
    // The static list is worked out when the first form is built and kept for the life of the
    // process, so a later change of the locale's currency does not alter the choices. The titles
    // are made anew for each form.
    static const QStringList codes = currencyChoices(foundation::Locale::current().currencyCode());
    for (const QString& code : codes)
        currency_->addItem(currencyTitle(code), code);
    ui::GroupedForm::addLabelled(*rows, tr("Currency for new receipts"), currency_);
    connect(currency_, &QComboBox::activated, this,
            [this](int index) { chooseCurrency(currency_->itemData(index).toString()); });

    type_ = new QComboBox;
    type_->addItem(tr("Default"), QString());
    // A failed fetch leaves "Default" alone.
    if (auto types = core::DocumentTypes::allTypes(inputs_.library->mainContext())) {
        // Ids are held as upper-case text without braces, and a chosen one is stored in that form.
        // The lookup below uses MatchFixedString, which ignores case unless told otherwise, so an
        // id stored in lower case still finds its row.
        for (const auto& type : std::as_const(*types))
            type_->addItem(type->name(), type->id().toString(QUuid::WithoutBraces).toUpper());
    }
    // The key is paired with the library's suffix, so the setting belongs to this library. The
    // handler below builds a LibraryDefault of its own because this one is gone once the method
    // returns.
    core::LibraryDefault newType(key(core::AppSettings::newReceiptTypeIDKey),
                                 inputs_.library->defaultsSuffix(), defaults_);
    // A stored type that no longer exists matches no choice.
    type_->setCurrentIndex(type_->findData(newType.value(), Qt::UserRole, Qt::MatchFixedString));
    ui::GroupedForm::addLabelled(*rows, tr("Type for new receipts"), type_);
    connect(type_, &QComboBox::activated, this, [this](int index) {
        core::LibraryDefault(key(core::AppSettings::newReceiptTypeIDKey), inputs_.library->defaultsSuffix(),
                             defaults_)
            .setValue(type_->itemData(index).toString());
    });
    ui::GroupedForm::addCaption(*rows,
                                tr("Region decides which fields appear (for example the Greek tax ID). "
                                   "Book targets count receipts in this currency."));
    if (inputs_.libraryName) {
        fileCaption_ = ui::GroupedForm::addCaption(
            *rows,
            tr("“%1” is kept on this computer. To use it on another computer, choose File > Save a Copy "
               "of Library.")
                .arg(*inputs_.libraryName));
    }
}

void LibrarySettingsForm::buildCloudSection(ui::GroupedForm& form)
{
    QVBoxLayout* rows = form.addSection(tr("iCloud"));
    sync_ = ui::GroupedForm::addSwitch(*rows, tr("Sync this library with iCloud"));
    sync_->setChecked(core::CloudSync::syncsWithICloud(defaults_));
    // Not bound through bindSwitch, because a change here also goes to the sync log and asks for a
    // restart.
    connect(sync_, &QCheckBox::clicked, this, &LibrarySettingsForm::setSyncsWithCloud);
    // The status views depend on the switch as it stands while the form is built; clicking it
    // later does not add or remove them. The check view needs the log as well as the monitor.
    if (inputs_.syncMonitor && sync_->isChecked()) {
        rows->addWidget(new SyncStatusView(*inputs_.syncMonitor, rows->parentWidget()));
        if (inputs_.syncLog)
            rows->addWidget(new SyncCheckView(*inputs_.syncMonitor, *inputs_.syncLog, inputs_.relaunch,
                                              rows->parentWidget()));
    }
    ui::GroupedForm::addCaption(
        *rows,
        tr("Receipts, their files and your categories, books, merchants and rules are kept in your private "
           "iCloud database, which only you can see. Turn it on on each Mac that should share the "
           "library; duplicates two Macs created on their own (default categories, a Quillbin 2 import "
           "done on both) are merged. Restoring a backup turns it off on that Mac."));
}

void LibrarySettingsForm::buildListSection(ui::GroupedForm& form)
{
    using core::AppSettings::numericListDatesKey;
    QVBoxLayout* rows = form.addSection(tr("Receipt List"));
    dates_ = new QComboBox;
    // The rows show the current date in both styles as samples, taken once while the form is
    // built. Their order carries meaning: row 0 is false and row 1 is true, both where the flag is
    // shown and where index == 1 is stored, so swapping the rows means changing those places too.
    const QDateTime today = QDateTime::currentDateTime();
    dates_->addItem(core::listDateStyle(false).format(today), false);
    dates_->addItem(core::listDateStyle(true).format(today), true);
    dates_->setCurrentIndex(core::AppSettings::flag(numericListDatesKey, defaults_) ? 1 : 0);
    ui::GroupedForm::addLabelled(*rows, tr("Dates"), dates_);
    connect(dates_, &QComboBox::activated, this,
            [this](int index) { defaults_.setValue(key(numericListDatesKey), index == 1); });
    attachmentIcon_ =
        bindSwitch(ui::GroupedForm::addSwitch(*rows, tr("Show a paperclip beside receipts with files")),
                   core::AppSettings::showsAttachmentIconKey);
    counts_ =
        bindSwitch(ui::GroupedForm::addSwitch(*rows, tr("Show how many receipts each book and folder holds")),
                   core::AppSettings::showsSidebarCountsKey);
    // Every open library window counts again, or drops its counts.
    connect(counts_, &QCheckBox::clicked, this, [this] {
        // bindSwitch connected its handler first, and Qt runs handlers in the order they were
        // connected, so the new flag is already stored when the windows are told to refresh.
        if (inputs_.refreshCounts)
            inputs_.refreshCounts();
    });
    // Unlike the counts switch, the compact ones have no callback here: a click stores the flag
    // and this form does nothing more.
    compactSidebar_ = bindSwitch(
        ui::GroupedForm::addSwitch(
            *rows, tr("Compact sidebar"),
            tr("Smaller rows in the sidebar, so more books, folders and categories fit without scrolling.")),
        core::AppSettings::sidebarCompactKey);
    compactList_ =
        bindSwitch(ui::GroupedForm::addSwitch(
                       *rows, tr("Compact list rows"),
                       tr("Shorter rows in the receipt list, so more receipts fit without scrolling.")),
                   core::AppSettings::listCompactKey);
    fileNaming_ = new QComboBox;
    fileNaming_->addItem(tr("Date, merchant and total"), QStringLiteral("dateMerchantTotal"));
    fileNaming_->addItem(tr("Merchant only"), QStringLiteral("merchant"));
    fileNaming_->addItem(tr("Their original names"), QStringLiteral("originalName"));
    // The fallback has to equal the data of one of the rows above. With nothing stored, the first
    // row, date, merchant and total, is shown.
    bindPicker(fileNaming_, core::AppSettings::outgoingFileNamingKey, QStringLiteral("dateMerchantTotal"));
    ui::GroupedForm::addLabelled(
        *rows, tr("Name files you drag out or export"), fileNaming_,
        tr("When you drag a receipt to the file manager or an e-mail, save a copy of its file, look at it "
           "with "
           "Quick Look or export one receipt with File > Export > Original Files. “2026-07-01 Home Depot "
           "20.62.pdf”, the merchant alone (“Home Depot.pdf”), or the name the file had when it was added, "
           "such "
           "as “Home Depot (1216).pdf”. If the receipt has no merchant, or the file had no name, the date, "
           "merchant and total are used."));
    opensInPreview_ = bindSwitch(
        ui::GroupedForm::addSwitch(
            *rows, tr("Open files in another program"),
            tr("A double-click in the grid or on the inspector’s picture, and Open Attachment in the "
               "right-click menu, open a receipt’s file for editing. Mark it up and save: Tallyworth "
               "keeps the marked-up file, and the original too, so Revert to Original in the "
               "right-click menu brings it back.")),
        core::AppSettings::opensFilesInPreviewKey);
}

void LibrarySettingsForm::buildInspectorSection(ui::GroupedForm& form)
{
    QVBoxLayout* rows = form.addSection(tr("Inspector"));
    compactInspector_ = bindSwitch(ui::GroupedForm::addSwitch(*rows, tr("Compact rows")),
                                   core::AppSettings::inspectorCompactKey);
    fieldNames_ = new QComboBox;
    fieldNames_->addItem(tr("Standard"), QStringLiteral("standard"));
    fieldNames_->addItem(tr("Grey"), QStringLiteral("grey"));
    fieldNames_->addItem(tr("Bold"), QStringLiteral("bold"));
    // What is stored is the data word, such as “grey”, not the translated title, so the setting
    // reads the same after a change of language.
    bindPicker(fieldNames_, core::AppSettings::inspectorFieldNamesKey, QStringLiteral("standard"));
    ui::GroupedForm::addLabelled(*rows, tr("Field names"), fieldNames_);
    ui::GroupedForm::addCaption(*rows,
                                tr("Compact rows put each field’s name beside its value in tight rows, so "
                                   "more fit without scrolling."));
}

void LibrarySettingsForm::buildTracking(ui::GroupedForm& form)
{
    QVBoxLayout* rows = form.addSection();
    // The three switches of this section differ in key and wording alone: a click stores the flag,
    // and the form takes no further step.
    reimbursements_ = bindSwitch(
        ui::GroupedForm::addSwitch(*rows, tr("Track reimbursements"),
                                   tr("For expenses you get paid back for: expense reports, costs billed to "
                                      "clients, HSA claims. Adds To Be Reimbursed to the sidebar and a "
                                      "Reimbursement field to receipts.")),
        core::Reimbursements::showsKey);
    returns_ =
        bindSwitch(ui::GroupedForm::addSwitch(
                       *rows, tr("Track returns"),
                       tr("For purchases you take back to the store or send back. Adds Returns to the "
                          "sidebar, with each return deadline, and a Return field to receipts. A refund "
                          "can be linked to its purchase.")),
                   core::ReturnTracking::showsKey);
    bookTargets_ =
        bindSwitch(ui::GroupedForm::addSwitch(
                       *rows, tr("Show book targets"),
                       tr("A target is an amount you want a book's receipts to reach, such as a "
                          "spending goal. It shows as a ring in the sidebar, above the receipts and "
                          "in Insights.")),
                   core::BookTargets::showsKey);
}

void LibrarySettingsForm::buildServices(ui::GroupedForm& form)
{
    // Without a scannerFolder input these widgets are not made, and showScanner returns on the
    // same test before touching them. The caption and the choose button start without text because
    // showScanner fills both from the saved folder.
    if (inputs_.scannerFolder) {
        QVBoxLayout* rows = form.addSection(tr("Scanner"));
        auto* row = new QHBoxLayout;
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(
            ui::ScreenStyle::plainLabel(tr("Move imported scans to the Trash"), rows->parentWidget()));
        scannerText_ = ui::GroupedForm::caption(QString(), rows->parentWidget());
        text->addWidget(scannerText_);
        // The stretch of 1 gives the text the spare width, while the buttons keep their own size.
        row->addLayout(text, 1);
        scannerStop_ = new QPushButton(tr("Stop"), rows->parentWidget());
        scannerChoose_ = new QPushButton(rows->parentWidget());
        for (QPushButton* button : {scannerStop_, scannerChoose_}) {
            // Push buttons in a QDialog are auto-default, so Enter could press one. With this off,
            // Enter in a dialog does not stop the folder or open the chooser.
            button->setAutoDefault(false);
            row->addWidget(button, 0, Qt::AlignVCenter);
        }
        rows->addLayout(row);
        connect(scannerStop_, &QPushButton::clicked, this, &LibrarySettingsForm::stopScannerFolder);
        connect(scannerChoose_, &QPushButton::clicked, this, &LibrarySettingsForm::chooseScannerFolder);
    }
    // openWith_ is made only when there is an addOpenWithEntry callback, which is why showOpenWith
    // tests the pointer. It also supplies the caption and button texts left out here.
    if (inputs_.addOpenWithEntry) {
        QVBoxLayout* rows = form.addSection(tr("Open With"));
        auto* row = new QHBoxLayout;
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(
            ui::ScreenStyle::plainLabel(tr("Tallyworth in the Open With menu"), rows->parentWidget()));
        openWithText_ = ui::GroupedForm::caption(QString(), rows->parentWidget());
        text->addWidget(openWithText_);
        row->addLayout(text, 1);
        openWith_ = new QPushButton(rows->parentWidget());
        openWith_->setAutoDefault(false);
        row->addWidget(openWith_, 0, Qt::AlignVCenter);
        rows->addLayout(row);
        connect(openWith_, &QPushButton::clicked, this, &LibrarySettingsForm::addOpenWith);
    }
    QVBoxLayout* emails = form.addSection(tr("Emails"));
    webImages_ =
        bindSwitch(ui::GroupedForm::addSwitch(
                       *emails, tr("Load pictures from the web in emails"),
                       tr("Receipt emails often show the shop’s logo and product pictures from the "
                          "internet. Off, an email keeps only the pictures it carries itself, and the "
                          "sender never learns you opened it. On, those pictures are downloaded when "
                          "the email is added, so the sender can tell it was opened, and from which "
                          "network.")),
                   core::AppSettings::emailLoadsWebImagesKey);
    QVBoxLayout* search = form.addSection(tr("Desktop Search"));
    desktopSearch_ = ui::GroupedForm::addSwitch(
        *search, tr("Show receipts in the desktop’s search"),
        tr("Search for a merchant, an amount, a note or any word on a receipt in the desktop’s search, and "
           "choose "
           "the receipt to open it in Tallyworth. What the search knows stays on this computer."));
    // Shown and stored apart from bindSwitch, since a change must also fill or empty the search
    // index, which setDesktopSearch takes care of.
    desktopSearch_->setChecked(ui::SpotlightSetting::isEnabled(defaults_));
    connect(desktopSearch_, &QCheckBox::clicked, this, &LibrarySettingsForm::setDesktopSearch);
}

void LibrarySettingsForm::loadLibraryRow()
{
    // Shown as the United States and USD until the row is read; a row that
    // cannot be read leaves them so.
    region_->setCurrentIndex(0);
    currency_->setCurrentIndex(currency_->findData(QStringLiteral("USD")));
    auto settings =
        core::LibrarySettings::current(inputs_.library->mainContext(), RegionProfile::unitedStates);
    // There are two ways to have no row: the read failed, or it succeeded and holds nothing. The
    // order of the tests matters, as the value is looked at only after ok().
    if (!settings.ok() || !*settings)
        return;
    const RegionProfile region = (*settings)->region();
    // Turns the region back into its row: RegionProfile::spain is found at i = 2, so row 2 is
    // shown. A region that is not in the array leaves row 0 showing.
    for (int i = 0; i < 4; ++i) {
        if (regions[i] == region)
            region_->setCurrentIndex(i);
    }
    // The library's own code is not added to the choices: one outside them
    // shows no choice.
    currency_->setCurrentIndex(currency_->findData((*settings)->baseCurrencyCode()));
}

void LibrarySettingsForm::chooseLanguage(AppLanguage language)
{
    // Has to be read before apply changes the defaults, because the comparison at the end decides
    // whether a restart is needed.
    const AppLanguage before = AppLanguages::current(defaults_);
    // A Greek override of an earlier version already reads as the system's
    // choice: choosing that clears it, and the language stays what it is.
    const bool withdrawn = language == AppLanguage::system && AppLanguages::holdsWithdrawnOverride(defaults_);
    if (language == before && !withdrawn)
        return;
    AppLanguages::apply(language, defaults_);
    // Keeps the picker in step when the call did not come from it. setCurrentIndex does not emit
    // activated, so this does not lead back here.
    language_->setCurrentIndex(language_->findData(static_cast<int>(language)));
    if (language != before)
        askToRestart(RestartReason::language);
}

void LibrarySettingsForm::chooseAppearance(const QString& value)
{
    // Stored first, because Appearance::apply reads the mode back from the defaults; the other way
    // round it would apply the previous choice.
    defaults_.setValue(key(Appearance::appearanceKey), value);
    Appearance::apply(defaults_);
    const int shown = appearance_->findData(value);
    appearance_->setCurrentIndex(shown >= 0 ? shown : 0);
}

void LibrarySettingsForm::chooseRegion(int index)
{
    // The row is used directly as an index into regions, so anything outside 0 to 3 stops here.
    // Qt's index for no choice, -1, would otherwise read before the start of the array.
    if (index < 0 || index >= 4)
        return;
    region_->setCurrentIndex(index);
    objectstore::ModelContext& context = inputs_.library->mainContext();
    // A row that cannot be read or made stores nothing; the picker keeps the
    // choice until the form is shown again.
    auto settings = core::LibrarySettings::current(context, RegionProfile::unitedStates);
    if (!settings.ok() || !*settings)
        return;
    // Only the region: the currency keeps its code.
    (*settings)->setRegion(regions[index]);
    (void)ui::SaveStatus::shared().save(context);
}

void LibrarySettingsForm::chooseCurrency(const QString& code)
{
    // A code outside the choices leaves the picker as it is but is still written to the library's
    // row below.
    const int shown = currency_->findData(code);
    if (shown >= 0)
        currency_->setCurrentIndex(shown);
    objectstore::ModelContext& context = inputs_.library->mainContext();
    auto settings = core::LibrarySettings::current(context, RegionProfile::unitedStates);
    // As in chooseRegion, nothing is stored without a row, though the picker has already moved.
    if (!settings.ok() || !*settings)
        return;
    (*settings)->setBaseCurrencyCode(code);
    (void)ui::SaveStatus::shared().save(context);
}

void LibrarySettingsForm::setSyncsWithCloud(bool on)
{
    // Stored before the prompt, since askToRestart reads the setting back to pick its title. With
    // on true, the log line reads “iCloud sync turned on in Settings” and the prompt asks about
    // starting to sync. Without a log, just that line is left out.
    defaults_.setValue(key(core::CloudSync::syncsWithICloudKey), on);
    if (inputs_.syncLog)
        inputs_.syncLog->append(QStringLiteral("iCloud sync turned ") +
                                    (on ? QStringLiteral("on") : QStringLiteral("off")) +
                                    QStringLiteral(" in Settings"),
                                foundation::Date::now());
    askToRestart(RestartReason::sync);
}

void LibrarySettingsForm::setDesktopSearch(bool on)
{
    // Stored before the announcement, so that whatever answers postTurnedOn can already read the
    // setting as on.
    defaults_.setValue(ui::SpotlightSetting::key.toString(), on);
    // Every open library's indexer fills the index again; off empties it,
    // without waiting.
    if (on)
        ui::SpotlightSetting::shared().postTurnedOn();
    else
        ui::ReceiptSpotlight::removeAllItems();
}

void LibrarySettingsForm::showScanner()
{
    if (!inputs_.scannerFolder)
        return;
    // The folder is asked for again on each call, so choosing and stopping only have to change
    // what is saved and then call this. A missing savedFolder callback counts as no folder.
    scannerFolder_ = inputs_.scannerFolder->savedFolder ? inputs_.scannerFolder->savedFolder() : std::nullopt;
    scannerText_->setText(
        scannerFolder_
            ? *scannerFolder_
            : tr("For a scanner app that sends each scan to Tallyworth. Choose the folder it saves "
                 "scans to, and each scan sent from there goes to the Trash once it is a receipt, so it "
                 "isn’t kept twice. Files you open or drop from anywhere else are never moved."));
    // With a folder saved, its path is shown beside Stop and “Change…”. Without one, the
    // explanation is shown, Stop is hidden and the button reads “Choose Folder…”.
    scannerStop_->setVisible(scannerFolder_.has_value());
    scannerChoose_->setText(scannerFolder_ ? tr("Change…") : tr("Choose Folder…"));
}

void LibrarySettingsForm::chooseScannerFolder()
{
    // The callback can be absent even when the section is there, so both are tested before the
    // call.
    if (!inputs_.scannerFolder || !inputs_.scannerFolder->chooseFolder)
        return;
    // Cancelling leaves everything as it was.
    if (inputs_.scannerFolder->chooseFolder(this))
        showScanner();
}

void LibrarySettingsForm::stopScannerFolder()
{
    if (inputs_.scannerFolder && inputs_.scannerFolder->forget)
        inputs_.scannerFolder->forget();
    // Runs whether or not there was a forget callback, so the row follows what savedFolder reports
    // now.
    showScanner();
}

void LibrarySettingsForm::showOpenWith()
{
    if (!openWith_)
        return;
    // Without a callback to check the entry, it counts as not broken.
    openWithBroken_ = inputs_.brokenOpenWithEntry && inputs_.brokenOpenWithEntry().has_value();
    // This flag is what addOpenWith stored after an earlier success, not a look at the system's
    // menu, and unset reads as false. A broken entry shows the warning even when the flag is true,
    // because that branch is tested first.
    const bool added = defaults_.boolean(desktop::PDFMenuLink::addedKey).value_or(false);
    if (openWithBroken_) {
        openWithText_->setText(
            tr("The Open With entry points at an older or moved copy of Tallyworth, so files "
               "opened with it don’t reach this one. Click Add Again to fix it."));
        ui::ScreenStyle::setTextColor(openWithText_, ui::ScreenStyle::orange());
    } else {
        openWithText_->setText(added ? tr("Added. In the file manager, open a PDF document, picture or "
                                          "e-mail with Tallyworth to keep "
                                          "it as a receipt.")
                                     : tr("Keep a file as a receipt from the file manager: open it with "
                                          "Tallyworth. Add Tallyworth "
                                          "to that menu once."));
        // Puts the usual caption colour back, as the same label may have been turned orange by an
        // earlier call.
        ui::ScreenStyle::setSecondary(openWithText_);
    }
    openWith_->setText(added ? tr("Add Again…") : tr("Add to Open With Menu…"));
}

void LibrarySettingsForm::addOpenWith()
{
    if (!inputs_.addOpenWithEntry)
        return;
    // A refusal or a cancelled question changes nothing here.
    if (inputs_.addOpenWithEntry(this)) {
        defaults_.setValue(desktop::PDFMenuLink::addedKey, true);
        openWithBroken_ = false;
        // Checks the entry anew, so the warning goes once brokenOpenWithEntry reports nothing, and
        // the flag just stored changes the button to “Add Again…”.
        showOpenWith();
    }
}

void LibrarySettingsForm::askToRestart(RestartReason reason)
{
    restartReason_ = reason;
    // Raised again, with the latest reason's title.
    if (QMessageBox* shown = std::exchange(prompt_, nullptr))
        shown->close();
    auto* box = new QMessageBox(this);
    // Stored only after the old box was closed. The old box's finished handler runs inside close()
    // and sets prompt_ to null, so in the other order it would wipe out this new pointer.
    prompt_ = box;
    // The box deletes itself once closed, so the finished handler below lets go of prompt_ at the
    // same time.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    QString title = tr("Restart Tallyworth to use the new language?");
    if (reason == RestartReason::sync)
        title = core::CloudSync::syncsWithICloud(defaults_) ? tr("Restart Tallyworth to start syncing?")
                                                            : tr("Restart Tallyworth to stop syncing?");
    box->setText(title);
    box->setInformativeText(
        tr("Your changes are saved first. The change also takes effect the next time you open "
           "Tallyworth."));
    ui::ScreenStyle::showPlainTexts(*box);
    QPushButton* now = box->addButton(tr("Restart Now"), QMessageBox::AcceptRole);
    QPushButton* later = box->addButton(tr("Later"), QMessageBox::RejectRole);
    // Enter stands for Restart Now, and Escape or closing the box stands for Later. Later needs no
    // handler, because the choice was stored before the prompt appeared.
    box->setDefaultButton(now);
    box->setEscapeButton(later);
    connect(now, &QPushButton::clicked, this, [this] {
        if (inputs_.relaunch)
            inputs_.relaunch();
    });
    connect(box, &QMessageBox::finished, this, [this] { prompt_ = nullptr; });
    // open() returns at once instead of waiting for the answer, so the restart and the clearing of
    // prompt_ depend on signals, which are connected before the box is shown.
    box->open();
}

} // namespace qb::app
