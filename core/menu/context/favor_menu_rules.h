#pragma once
// The favorites-menu rules as the super menu applies them to the window it acts on: which rules
// fit the window, which need the browser's current address, their conditions evaluated once per
// menu, and the rules that lead to a favorites folder. Pure: the launcher is reached only
// through the evaluator the caller hands in.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/favor_menu.h"
#include "core/launcher/window_rules.h"
#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/windows/window_list.h"
#include "core/model/favor_record.h"
#include "core/util/json.h"

namespace qm {

// The launcher method that describes the browser's current tab (called without a payload).
inline constexpr std::string_view kCurrentBrowserTabMethod = "ulvoran.getCurrentBrowserTab";
// The condition texts an evaluated condition is replaced by.
inline constexpr std::string_view kConditionTrueText = "$=true";
inline constexpr std::string_view kConditionFalseText = "$=false";

// The window-rule fields of a favorites-menu rule.
WindowRule window_rule_of(const FavorMenuConfigItem& rule);
// The favorites folder a rule shows: the text id the rule stores (FavoriteId1; the older
// integer FavoriteId names no record of this store). May be blank.
const std::string& favor_menu_rule_folder_id(const FavorMenuConfigItem& rule);

// The window a menu acts on as the rules see it: the identity's process, class and title (all
// empty without one) and the browser address.
WindowContext window_context_of(const WindowIdentity* identity,
                                const std::optional<std::string>& address);
// The same for a context: its target identity and browser address.
WindowContext target_window_context(const MenuBuildContext& context);

// Whether the rule is enabled and its process list, class pattern and title pattern fit the
// window (the condition and the address are not looked at).
bool favor_menu_rule_fits(const FavorMenuConfigItem& rule, const WindowContext& window);

// Whether the browser's current address is to be asked for: the window's process is a browser
// and the first rule that fits it (favor_menu_rule_fits) with a non-empty UrlPattern exists.
bool favor_menu_rules_need_address(const FavorMenuData& data, const WindowContext& window);

// The value of one condition: true or false, none when it is undecided (an error or a value
// that is no boolean).
using FavorMenuConditionEvaluator =
    std::function<std::optional<bool>(std::string_view expression, const Json& variables)>;

// Evaluates the condition of every rule that fits the window and holds one
// (is_window_rule_expression), each distinct text once, with the window's variables
// (build_window_context_json); true replaces the rule's MatchExpression by "$=true", false by
// "$=false", undecided leaves it. Rules that do not fit cause no evaluation.
void evaluate_favor_menu_conditions(FavorMenuData& data, const WindowContext& window,
                                    const FavorMenuConditionEvaluator& evaluate);

// The rules, in rule order, that are enabled, match the window (match_window_rule) and lead to
// a folder: with favorites, one whose folder id (not blank) is the id of a stored favorite, or
// any rule when pick_default_favorite_folder finds a folder. None without favorites.
std::vector<FavorMenuConfigItem> match_favor_menu_rules(const FavorMenuData& data,
                                                        const WindowContext& window,
                                                        std::span<const FavorRecord> favorites);

}  // namespace qm
