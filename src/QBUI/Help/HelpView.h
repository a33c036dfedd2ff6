#pragma once

#include "HelpTopic.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace qb::ui {

class HelpPage;

// The help window's content: the topics with a search field on the left,
// the selected topic's page on the right. It reads nothing of any library.
// GUI thread only.
class HelpView : public QWidget {
    Q_OBJECT

public:
    explicit HelpView(HelpTopics::Abilities abilities, QWidget* parent = nullptr);

    std::optional<HelpTopic> topic() const { return topic_; }
    // Selects `topic` as a click on its row would; none clears the selection.
    void selectTopic(std::optional<HelpTopic> topic);
    QString query() const { return query_; }
    // Types `query` into the search field.
    void setQuery(const QString& query);

    // The topics of the list, in order.
    QList<HelpTopic> listedTopics() const;
    // The page shown, none while the no-results text or nothing is shown.
    HelpPage* page() const;
    bool showsNoResults() const;

    QLineEdit* searchField() const { return search_; }
    QListWidget* topicList() const { return list_; }

private:
    void queryChanged(const QString& query);
    void rebuildList();
    void showDetail();

    HelpTopics::Abilities abilities_;
    std::optional<HelpTopic> topic_ = HelpTopic::gettingStarted;
    QString query_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* noResults_ = nullptr;
    HelpPage* page_ = nullptr;
    bool rebuilding_ = false;
};

} // namespace qb::ui
