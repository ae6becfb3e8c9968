/*
 * Gives the journal interface's virtual destructor its one out-of-line definition.
 */
#include "core/favorites/drag/favorite_drag_journal.h"

namespace qm {

FavoriteDragJournal::~FavoriteDragJournal() = default;

}  // namespace qm
