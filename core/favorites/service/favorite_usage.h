#pragma once
// The use of a favorite, recorded under its usage key ("favor_item_" + id) after a paste or an
// open of it.

#include <string_view>

namespace qm {

struct FavoritesContext;

// One use of the favorite now; a store that cannot take it is passed over without a word (the
// use is a nicety and never fails what was done).
void record_favor_item_usage(const FavoritesContext& favorites, std::string_view favorite_id);

}  // namespace qm
