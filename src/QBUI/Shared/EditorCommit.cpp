/*
 * Holds the one sender, made on first use, behind every post().
 */
#include "EditorCommit.h"

namespace qb::ui {

EditorCommit& EditorCommit::shared()
{
    static EditorCommit commit;
    return commit;
}

} // namespace qb::ui
