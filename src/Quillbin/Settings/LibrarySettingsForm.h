#pragma once

#include "AppLanguage.h"
#include "LibraryChoice.h"

#include "Quillbin/Libraries/LibraryRef.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;

class QPushButton;
class QVBoxLayout;

namespace qb::core {
class SyncLog;
}

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {
class GroupedForm;
class LibraryModel;
class SyncMonitor;
} // namespace qb::ui

namespace qb::app {

// The General pane: the application's language and look, what opens at
// launch, the chosen library's region, currency and type for new receipts,
// its cloud sync (only where the application may sync), how the receipt
// list and the inspector show receipts, the tracking options, the Open With
// entry, pictures in e-mails and the desktop's search.
//
// Every control writes the moment it changes, never when the form is shown:
// application-wide settings to the settings, the type for new receipts
// under the chosen library's suffix, region and currency to the chosen
// library's settings row (saved at once). A new language or cloud sync asks
// whether to restart now. GUI thread only; the inputs' objects must outlive
// the form.
class LibrarySettingsForm : public QWidget {
    Q_OBJECT

public:
    enum class RestartReason { language, sync };

    // The scanner folder of imported scans, when the application has one.
    struct ScannerFolder {
        std::function<std::optional<QString>()> savedFolder;
        // Asks for the folder; whether one was chosen and stored.
        std::function<bool(QWidget* parent)> chooseFolder;
        std::function<void()> forget;
    };

    struct Inputs {
        // The chosen library.
        ui::LibraryModel* library = nullptr;
        // The main library's sync monitor, only while it is chosen.
        ui::SyncMonitor* syncMonitor = nullptr;
        // The chosen library file's name; none for the main library.
        std::optional<QString> libraryName;
        // The library choice, given while a library file is open.
        std::optional<QList<LibraryChoice::Item>> libraryChoices;
        LibraryRef chosenLibrary;
        std::function<void(const LibraryRef&)> chooseLibrary;
        QString mainName;
        // Whether the application knows library files (the launch row).
        bool knowsLibraryFiles = false;
        // Saves and restarts the application.
        std::function<void()> relaunch;
        // Recounts the sidebar counts of every open library window.
        std::function<void()> refreshCounts;
        // The Open With entry: its broken path, if any, and adding it (whether
        // it was added). Without them the row is left out.
        std::function<std::optional<QString>()> brokenOpenWithEntry;
        std::function<bool(QWidget* parent)> addOpenWithEntry;
        std::optional<ScannerFolder> scannerFolder;
        // Whether this application may sync the main library (the iCloud
        // section shows only then).
        bool hasCloudEntitlement = false;
        core::SyncLog* syncLog = nullptr;
        foundation::Defaults* defaults = nullptr;
    };

    explicit LibrarySettingsForm(Inputs inputs, QWidget* parent = nullptr);
    ~LibrarySettingsForm() override;

    // The currency codes offered: the locale's own first when it is none of
    // the seven fixed ones, then USD, EUR, GBP, CAD, AUD, CHF, JPY.
    static QStringList currencyChoices(const std::optional<QString>& localeCurrency);
    // "EUR (Euro)": the code and the locale's name for it (the code again
    // when it has none).
    static QString currencyTitle(const QString& code);

    QComboBox* languagePicker() const { return language_; }
    QComboBox* appearancePicker() const { return appearance_; }
    QComboBox* launchPicker() const { return launch_; }
    LibraryChoice* libraryChoice() const { return choice_; }
    QComboBox* regionPicker() const { return region_; }
    QComboBox* currencyPicker() const { return currency_; }
    QComboBox* typePicker() const { return type_; }
    QLabel* fileLibraryCaption() const { return fileCaption_; }
    QCheckBox* syncSwitch() const { return sync_; }
    QComboBox* datesPicker() const { return dates_; }
    QCheckBox* attachmentIconSwitch() const { return attachmentIcon_; }
    QCheckBox* countsSwitch() const { return counts_; }
    QCheckBox* compactSidebarSwitch() const { return compactSidebar_; }
    QCheckBox* compactListSwitch() const { return compactList_; }
    QComboBox* fileNamingPicker() const { return fileNaming_; }
    QCheckBox* opensInOtherProgramSwitch() const { return opensInPreview_; }
    QCheckBox* compactInspectorSwitch() const { return compactInspector_; }
    QComboBox* fieldNamesPicker() const { return fieldNames_; }
    QCheckBox* reimbursementsSwitch() const { return reimbursements_; }
    QCheckBox* returnsSwitch() const { return returns_; }
    QCheckBox* bookTargetsSwitch() const { return bookTargets_; }
    QLabel* scannerLabel() const { return scannerText_; }
    QPushButton* scannerStopButton() const { return scannerStop_; }
    QPushButton* scannerChooseButton() const { return scannerChoose_; }
    QLabel* openWithLabel() const { return openWithText_; }
    QPushButton* openWithButton() const { return openWith_; }
    QCheckBox* webImagesSwitch() const { return webImages_; }
    QCheckBox* desktopSearchSwitch() const { return desktopSearch_; }
    // The restart prompt while it is on screen, and why it was raised.
    QMessageBox* restartPrompt() const { return prompt_; }
    RestartReason restartReason() const { return restartReason_; }

    // What the controls do.
    void chooseLanguage(AppLanguage language);
    void chooseAppearance(const QString& value);
    void chooseRegion(int index);
    void chooseCurrency(const QString& code);
    void setSyncsWithCloud(bool on);
    void setDesktopSearch(bool on);
    void chooseScannerFolder();
    void stopScannerFolder();
    void addOpenWith();

private:
    void buildLibrarySection(ui::GroupedForm& form);
    void buildCloudSection(ui::GroupedForm& form);
    void buildListSection(ui::GroupedForm& form);
    void buildInspectorSection(ui::GroupedForm& form);
    void buildTracking(ui::GroupedForm& form);
    void buildServices(ui::GroupedForm& form);
    QCheckBox* bindSwitch(QCheckBox* box, QStringView key);
    QComboBox* bindPicker(QComboBox* picker, QStringView key, const QString& whenUnset);
    void loadLibraryRow();
    void showScanner();
    void showOpenWith();
    void askToRestart(RestartReason reason);

    Inputs inputs_;
    foundation::Defaults& defaults_;
    RestartReason restartReason_ = RestartReason::language;
    bool openWithBroken_ = false;
    std::optional<QString> scannerFolder_;
    QPointer<QMessageBox> prompt_;

    QComboBox* language_ = nullptr;
    QComboBox* appearance_ = nullptr;
    QComboBox* launch_ = nullptr;
    LibraryChoice* choice_ = nullptr;
    QComboBox* region_ = nullptr;
    QComboBox* currency_ = nullptr;
    QComboBox* type_ = nullptr;
    QLabel* fileCaption_ = nullptr;
    QCheckBox* sync_ = nullptr;
    QComboBox* dates_ = nullptr;
    QCheckBox* attachmentIcon_ = nullptr;
    QCheckBox* counts_ = nullptr;
    QCheckBox* compactSidebar_ = nullptr;
    QCheckBox* compactList_ = nullptr;
    QComboBox* fileNaming_ = nullptr;
    QCheckBox* opensInPreview_ = nullptr;
    QCheckBox* compactInspector_ = nullptr;
    QComboBox* fieldNames_ = nullptr;
    QCheckBox* reimbursements_ = nullptr;
    QCheckBox* returns_ = nullptr;
    QCheckBox* bookTargets_ = nullptr;
    QLabel* scannerText_ = nullptr;
    QPushButton* scannerStop_ = nullptr;
    QPushButton* scannerChoose_ = nullptr;
    QLabel* openWithText_ = nullptr;
    QPushButton* openWith_ = nullptr;
    QCheckBox* webImages_ = nullptr;
    QCheckBox* desktopSearch_ = nullptr;
};

} // namespace qb::app
