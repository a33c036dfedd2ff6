#pragma once

#include "Platform/Desktop/PDFMenuLink.h"
#include "Platform/Foundation/Defaults/Defaults.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace qb::app {

// The desktop's "Open With" entry for Tallyworth (PDF documents, pictures
// and e-mails opened from the file manager reach it through the entry):
// adding it at the person's request, and offering once per broken entry to
// add it again a few seconds after launch.
class OpenWithEntry {
public:
    enum class Answer { primary, secondary };

    // The alerts, so that tests can answer them.
    struct Alerts {
        // A question with two buttons; the first is the default.
        std::function<Answer(QWidget*, const QString& text, const QString& informative,
                             const QString& primary, const QString& secondary)>
            ask;
        std::function<void(QWidget*, const QString& text, const QString& informative)> tell;
        // Whether a modal window is open now.
        std::function<bool()> modalOpen;

        static Alerts standard();
    };

    OpenWithEntry(foundation::Defaults& defaults, desktop::AppLocation location, Alerts alerts);

    // Asks, then adds the entry; true when it was added.
    bool add(QWidget* parent);
    // The check after launch: may ask to add the entry again.
    void checkAfterLaunch(QWidget* parent);

private:
    foundation::Defaults& defaults_;
    desktop::AppLocation location_;
    Alerts alerts_;
};

} // namespace qb::app
