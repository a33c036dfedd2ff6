#pragma once

#include <QString>
#include <QStringView>

class QLabel;
class QWidget;

namespace qb::ui {

// A field's name as the inspector shows it, in the style the
// "inspectorFieldNames" setting holds: "grey" in the secondary text colour,
// "bold" in semibold weight, and any other text ("standard" included) as the
// label's plain text. The name is shown as written, never as markup.
QLabel* fieldNameStyle(const QString& name, QStringView style, QWidget* parent = nullptr);

} // namespace qb::ui
