#include "core/menu/context/favor_menu_rules.h"

#include <map>

#include "core/favorites/tree/favorite_tree_snapshot.h"
#include "core/util/text.h"

namespace qm {

WindowRule window_rule_of(const FavorMenuConfigItem& rule) {
    return WindowRule{.process_names = rule.proc_names,
                      .class_pattern = rule.class_name_pattern,
                      .title_pattern = rule.title_pattern,
                      .url_text = rule.url_pattern,
                      .expression = rule.match_expression};
}

const std::string& favor_menu_rule_folder_id(const FavorMenuConfigItem& rule) {
    return rule.favorite_id1;
}

WindowContext window_context_of(const WindowIdentity* identity,
                                const std::optional<std::string>& address) {
    WindowContext window;
    if (identity != nullptr) {
        window.process_name = identity->process_name;
        window.class_name = identity->class_name;
        window.title = identity->title;
    }
    window.tab_url = address;
    return window;
}

WindowContext target_window_context(const MenuBuildContext& context) {
    return window_context_of(context.target_identity.get(), context.target_browser_address);
}

bool favor_menu_rule_fits(const FavorMenuConfigItem& rule, const WindowContext& window) {
    if (!rule.is_enable) {
        return false;
    }
    // The rule's test without its condition and its address text, which then always pass.
    WindowRule fit = window_rule_of(rule);
    fit.expression.clear();
    fit.url_text.clear();
    return match_window_rule(fit, window);
}

bool favor_menu_rules_need_address(const FavorMenuData& data, const WindowContext& window) {
    if (!is_browser_process(window.process_name)) {
        return false;
    }
    for (const FavorMenuConfigItem& rule : data.config_items) {
        if (!rule.url_pattern.empty() && favor_menu_rule_fits(rule, window)) {
            return true;
        }
    }
    return false;
}

void evaluate_favor_menu_conditions(FavorMenuData& data, const WindowContext& window,
                                    const FavorMenuConditionEvaluator& evaluate) {
    const Json variables = build_window_context_json(window);
    std::map<std::string, std::optional<bool>, std::less<>> results;
    for (FavorMenuConfigItem& rule : data.config_items) {
        if (!is_window_rule_expression(rule.match_expression) ||
            !favor_menu_rule_fits(rule, window)) {
            continue;
        }
        auto found = results.find(rule.match_expression);
        if (found == results.end()) {
            found =
                results.emplace(rule.match_expression, evaluate(rule.match_expression, variables))
                    .first;
        }
        if (found->second) {
            rule.match_expression =
                std::string(*found->second ? kConditionTrueText : kConditionFalseText);
        }
    }
}

std::vector<FavorMenuConfigItem> match_favor_menu_rules(const FavorMenuData& data,
                                                        const WindowContext& window,
                                                        std::span<const FavorRecord> favorites) {
    std::vector<FavorMenuConfigItem> matched;
    if (favorites.empty()) {
        return matched;
    }
    const bool has_default_folder = pick_default_favorite_folder(favorites) != nullptr;
    for (const FavorMenuConfigItem& rule : data.config_items) {
        if (!rule.is_enable || !match_window_rule(window_rule_of(rule), window)) {
            continue;
        }
        const std::string& folder_id = favor_menu_rule_folder_id(rule);
        bool names_a_favorite = false;
        if (!is_blank(folder_id)) {
            for (const FavorRecord& favorite : favorites) {
                if (favorite.id == folder_id) {
                    names_a_favorite = true;
                    break;
                }
            }
        }
        if (names_a_favorite || has_default_folder) {
            matched.push_back(rule);
        }
    }
    return matched;
}

}  // namespace qm
