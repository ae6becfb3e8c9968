#include "ui/lists/panel_rows.h"

#include <blake3.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/util/hex.h"
#include "core/util/json_params.h"
#include "core/util/utf.h"
#include "ui/preview/layout_tokens.h"
#include "uikit/window.h"

namespace qm {
namespace {

// An appearance size: a finite number clamped to 1..1024, else nothing.
std::optional<double> appearance_size(const Json& appearance, std::string_view key) {
    if (!appearance.is_object())
        return std::nullopt;
    const auto found = appearance.find(key);
    if (found == appearance.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value))
        return std::nullopt;
    return std::clamp(value, 1.0, 1024.0);
}

std::string item_id(const Json& item) {
    const Json* id = json_member(item, "id");
    return id != nullptr && id->is_string() ? id->get<std::string>() : std::string();
}

Json typography_json(const TypographyTokens& typography) {
    Json object = Json::object();
    object["fontFamily"] = typography.font_family;
    object["fallbackFontFamily"] = typography.fallback_font_family;
    object["fontSize"] = finite_number_or_null(typography.font_size);
    object["smallFontSize"] = finite_number_or_null(typography.small_font_size);
    object["titleFontSize"] = finite_number_or_null(typography.title_font_size);
    object["categoryFontSize"] = finite_number_or_null(typography.category_font_size);
    object["lineHeight"] = finite_number_or_null(typography.line_height);
    object["textWeight"] = typography.text_weight;
    return object;
}

// Everything of the look that every row shows: a change of it changes every row's digest.
std::string panel_header_text(const PanelRowsModel& model, PanelStyle style,
                              float available_width) {
    const Json* appearance = json_member(model.panel_settings, "appearance");
    const Json* font_family = json_member(model.clip_config, "fontFamilyString");
    Json header = Json::array();
    header.push_back(std::string(panel_style_name(style)));
    header.push_back(finite_number_or_null(available_width));
    header.push_back(appearance != nullptr ? *appearance : Json(nullptr));
    header.push_back(layout_tokens_to_json(model.tokens.layout));
    header.push_back(typography_json(model.tokens.typography));
    header.push_back(font_family != nullptr ? *font_family : Json(nullptr));
    return dump_json_compact(header);
}

// The favorites tree's child count of an item, as JSON text ("null" when any step is missing).
std::string child_count_text(const Json& tree, const std::string& id) {
    const Json* items = json_member(tree, "items");
    const Json* node = items != nullptr ? json_member(*items, id) : nullptr;
    const Json* count = node != nullptr ? json_member(*node, "childrenCount") : nullptr;
    return count != nullptr ? dump_json_compact(*count) : std::string("null");
}

using ItemRef = std::pair<std::string, std::size_t>;
struct ItemRefHash {
    std::size_t operator()(const ItemRef& ref) const {
        return std::hash<std::string>{}(ref.first) ^ (ref.second * 0x9e3779b97f4a7c15ULL);
    }
};

// Where the top of the panel lands: the new row of the first old top item that survived,
// looking down from the old top row first, then up.
uikit::ListOffset panel_scroll_anchor(std::span<const PanelRowKey> old_keys,
                                      std::span<const PanelRowKey> new_keys,
                                      uikit::ListOffset top) {
    if (new_keys.empty())
        return {0, 0};
    if (top.item_ix == 0 && !(top.offset_in_item > 0))
        return {0, 0};
    std::unordered_map<ItemRef, std::size_t, ItemRefHash> new_row_of;
    for (std::size_t row = 0; row < new_keys.size(); ++row) {
        for (const ItemRef& ref : new_keys[row].items)
            new_row_of.emplace(ref, row);
    }
    const auto find = [&](const ItemRef& ref) -> std::optional<std::size_t> {
        const auto found = new_row_of.find(ref);
        if (found == new_row_of.end())
            return std::nullopt;
        return found->second;
    };
    const std::size_t i = top.item_ix;
    const std::size_t a = i == 0 ? 0 : std::min(i, old_keys.size());
    if (a < old_keys.size()) {
        for (const ItemRef& ref : old_keys[a].items) {
            if (const auto row = find(ref))
                return {*row, top.offset_in_item};
        }
    }
    for (std::size_t row = a + 1; row < old_keys.size(); ++row) {
        for (const ItemRef& ref : old_keys[row].items) {
            if (const auto found = find(ref))
                return {*found, 0};
        }
    }
    for (std::size_t row = a; row-- > 0;) {
        const auto& items = old_keys[row].items;
        for (auto ref = items.rbegin(); ref != items.rend(); ++ref) {
            if (const auto found = find(*ref))
                return {*found, 0};
        }
    }
    return {std::min(new_keys.size() - 1, i), 0};
}

}  // namespace

std::string_view panel_style_name(PanelStyle style) {
    switch (style) {
        case PanelStyle::Big:
            return "Big";
        case PanelStyle::List:
            return "List";
        case PanelStyle::Chips:
            return "Chips";
        case PanelStyle::Icons:
            return "Icons";
    }
    return "List";
}

PanelStyle panel_style(const Json& panel_settings) {
    const Json* appearance = json_member(panel_settings, "appearance");
    const Json* value = appearance != nullptr ? json_member(*appearance, "panelStyle") : nullptr;
    if (value == nullptr || !value->is_string())
        return PanelStyle::List;
    const auto& text = value->get_ref<const std::string&>();
    if (text == "1" || text == "PanelStyle1")
        return PanelStyle::Big;
    if (text == "3" || text == "PanelStyle3")
        return PanelStyle::Chips;
    if (text == "4" || text == "PanelStyle4")
        return PanelStyle::Icons;
    return PanelStyle::List;
}

float panel_tile_width(const Json& item, PanelStyle style, const Json& appearance,
                       float available_width) {
    const double available = available_width;
    switch (style) {
        case PanelStyle::List:
            return available_width;
        case PanelStyle::Big:
            return static_cast<float>(
                std::min(appearance_size(appearance, "bigIconWidth").value_or(60), available));
        case PanelStyle::Icons:
            return static_cast<float>(
                std::min(appearance_size(appearance, "onlyIconSize").value_or(30), available));
        case PanelStyle::Chips:
            break;
    }
    const double font = appearance_size(appearance, "smallIconFontSize").value_or(15);
    double units = 0;
    const Json* title = json_member(item, "title");
    if (title != nullptr && title->is_string()) {
        const std::string_view text = title->get_ref<const std::string&>();
        for (std::size_t at = 0; at < text.size();) {
            const Utf8Char c = decode_utf8_at(text, at);
            units += c.code_point < 128 ? 0.58 : 1.0;
            at += c.length;
        }
    }
    const double text_width = std::max(font * units + 44, 44.0);
    const auto small_width = appearance_size(appearance, "smallWidth");
    const double cap = std::max(small_width ? *small_width * 2.5 : 200.0, 320.0);
    return static_cast<float>(std::min({text_width, cap, available}));
}

std::size_t PanelRowKeyHash::operator()(const PanelRowKey& key) const {
    return std::hash<std::string>{}(key.digest);
}

float panel_available_width(const PanelRowsModel& model, PanelStyle style) {
    const LayoutTokens& layout = model.tokens.layout;
    float width = kPanelFallbackWidth;
    if (model.window_size) {
        // A scale of 0 would give no finite width: such a size counts as unknown.
        const float logical = model.window_size->pixel_width / model.window_size->scale;
        if (std::isfinite(logical))
            width = logical;
    }
    const float content = width - 2 * layout.content_padding_x;
    const float sidebar = model.folder_sidebar_shown
                              ? std::clamp(width * 0.25f, 96.0f, 120.0f) + layout.toolbar_gap
                              : 0.0f;
    const float inset = style == PanelStyle::List ? 2 * layout.row_inset_x : 0.0f;
    return std::max(content - sidebar - inset, 30.0f);
}

std::vector<PanelVisualRow> break_panel_rows(const Json& items, PanelStyle style,
                                             const Json& appearance, float available_width) {
    std::vector<PanelVisualRow> rows;
    if (!items.is_array())
        return rows;
    const std::size_t count = items.size();
    if (style == PanelStyle::List) {
        rows.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back({i, i + 1});
        return rows;
    }
    const float gap = style == PanelStyle::Icons ? 4.0f : 6.0f;
    std::size_t start = 0;
    float width = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float tile = panel_tile_width(items[i], style, appearance, available_width);
        if (i > start && width + gap + tile > available_width) {
            rows.push_back({start, i});
            start = i;
            width = 0;
        }
        width += tile + (width > 0 ? gap : 0.0f);
    }
    if (start < count)
        rows.push_back({start, count});
    return rows;
}

std::vector<PanelRowKey> panel_row_keys(const PanelRowsModel& model,
                                        std::span<const PanelVisualRow> rows, PanelStyle style,
                                        float available_width) {
    std::vector<PanelRowKey> keys;
    keys.reserve(rows.size());
    if (rows.empty())
        return keys;
    const Json& items = model.items;
    // Occurrences count over the whole list, so that an item shown twice stays two items.
    std::vector<ItemRef> refs;
    refs.reserve(items.size());
    std::unordered_map<std::string, std::size_t> seen;
    for (const Json& item : items) {
        std::string id = item_id(item);
        const std::size_t occurrence = seen[id]++;
        refs.emplace_back(std::move(id), occurrence);
    }
    const std::string header = panel_header_text(model, style, available_width);
    blake3_hasher base;
    blake3_hasher_init(&base);
    blake3_hasher_update(&base, header.data(), header.size());
    for (const PanelVisualRow& row : rows) {
        PanelRowKey key;
        blake3_hasher hasher = base;
        for (std::size_t i = row.start; i < row.end && i < refs.size(); ++i) {
            key.items.push_back(refs[i]);
            const std::string item_text = dump_json_compact(items[i]);
            blake3_hasher_update(&hasher, item_text.data(), item_text.size());
            const std::string count_text = child_count_text(model.favorites_tree, refs[i].first);
            blake3_hasher_update(&hasher, count_text.data(), count_text.size());
        }
        std::array<std::uint8_t, 32> digest{};
        blake3_hasher_finalize(&hasher, digest.data(), digest.size());
        key.digest = hex_lower(
            std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
        keys.push_back(std::move(key));
    }
    return keys;
}

ReconcileReport reconcile_panel_rows(PanelRowsModel& model, uikit::Window* window) {
    const PanelStyle style = panel_style(model.panel_settings);
    const float available = panel_available_width(model, style);
    model.available_row_width = available;
    const Json* appearance = json_member(model.panel_settings, "appearance");
    std::vector<PanelVisualRow> rows = break_panel_rows(
        model.items, style, appearance != nullptr ? *appearance : Json(nullptr), available);
    std::vector<PanelRowKey> keys = panel_row_keys(model, rows, style, available);

    const uikit::ListOffset anchor =
        panel_scroll_anchor(model.row_keys, keys, model.list_state.logical_scroll_top());
    ReconcileReport report;
    if (model.list_state.item_count() != model.row_keys.size()) {
        model.list_state.reset(keys.size());
        model.list_state.scroll_to(anchor);
        report.action = ReconcileAction::Reset;
    } else if (model.row_keys == keys) {
        report.action = ReconcileAction::Unchanged;
    } else {
        report.splices = plan_row_splices_by(std::span<const PanelRowKey>(model.row_keys),
                                             std::span<const PanelRowKey>(keys), PanelRowKeyHash{});
        apply_row_splices(model.list_state, report.splices);
        if (!report.splices.empty())
            model.list_state.scroll_to(anchor);
        report.action = ReconcileAction::Spliced;
    }
    model.visual_rows = std::move(rows);
    model.row_keys = std::move(keys);
    if (window != nullptr)
        window->refresh();
    return report;
}

}  // namespace qm
