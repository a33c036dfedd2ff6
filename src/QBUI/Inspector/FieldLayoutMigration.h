#pragma once

namespace qb::foundation {
class Defaults;
} // namespace qb::foundation

namespace qb::ui::FieldLayout {

// Carries the main library's older per-field switches ("showsField." and a
// field's key, false meaning hidden) over into "fieldLayout.hidden" once,
// and hides a field added in a later version once ("fieldLayout.arrived."
// and its key): after that the person's choice stands. Run at start-up,
// before any window reads the layout. GUI thread.
void migrateDefaults(foundation::Defaults& defaults);

} // namespace qb::ui::FieldLayout
