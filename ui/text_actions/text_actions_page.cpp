#include "ui/text_actions/text_actions_page.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/text_actions/regex_replace.h"
#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/utf.h"
#include "ui/text_actions/text_actions_view.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using uikit::Context;
using widgets::MultilineInput;
using widgets::MultilineInputEvent;
using widgets::SearchInput;
using widgets::SearchInputEvent;

// The kind of one draft input and, for a multi-line one, its least height.
struct DraftInputSpec {
    std::string_view key;
    bool multiline = false;
    float min_height = 0;
};

// The common inputs every draft has, in their order of creation.
constexpr DraftInputSpec kCommonDraftInputs[] = {
    {"title"}, {"group"}, {"description", true, 64}, {"simulateDelay"}};

// The inputs of a type's parameters (the type compared exactly), in their order of creation.
std::vector<DraftInputSpec> type_draft_inputs(std::string_view type) {
    if (type == "Pair")
        return {{"data:Prefix", true, 64}, {"data:Suffix", true, 64}};
    if (type == "Send")
        return {{"data:Text", true, 156}};
    if (type == "ZExpression")
        return {{"data:Expresstion", true, 130}};
    if (type == "SingleReplace")
        return {{"data:Pattern", true, 92}, {"data:ReplaceMent", true, 92}};
    if (type == "UlvoranAction")
        return {{"data:Id"}};
    return {};
}

std::string draft_string_member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return {};
    const auto found = object.find(std::string(key));
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool draft_non_negative_integer(const Json& value) {
    return value.is_number_unsigned() ||
           (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// The text an input of the draft starts with.
std::string draft_input_text(const Json& value, std::string_view key) {
    if (key == "simulateDelay") {
        const auto found = value.find("simulateDelay");
        if (found == value.end())
            return "0";
        if (found->is_string())
            return found->get<std::string>();
        if (found->is_number_unsigned())
            return std::to_string(found->get<std::uint64_t>());
        if (draft_non_negative_integer(*found))
            return std::to_string(found->get<std::int64_t>());
        return "0";
    }
    if (key.starts_with(kDraftDataKeyPrefix)) {
        const auto data = value.find("data");
        return data == value.end()
                   ? std::string()
                   : draft_string_member(*data, key.substr(kDraftDataKeyPrefix.size()));
    }
    return draft_string_member(value, key);
}

// The six input colours of the theme, in the order the inputs take them.
struct DraftInputColors {
    uikit::Rgba background;
    uikit::Rgba text;
    uikit::Rgba placeholder;
    uikit::Rgba border;
    uikit::Rgba selection;
    uikit::Rgba caret;
};

DraftInputColors draft_input_colors(const ThemeTokens& theme) {
    return DraftInputColors{
        theme_color_hsla(theme.search_background), theme_color_hsla(theme.text),
        theme_color_hsla(theme.text_muted),        theme_color_hsla(theme.border_secondary),
        theme_color_hsla(theme.tab_active),        theme_color_hsla(theme.accent)};
}

void color_line_input(SearchInput& input, const DraftInputColors& colors) {
    input.background_color = colors.background;
    input.text_color = colors.text;
    input.placeholder_color = colors.placeholder;
    input.border_color = colors.border;
    input.selection_color = colors.selection;
    input.caret_color = colors.caret;
    input.last_layout.reset();
}

// The multi-line input has no placeholder and no border colour: it takes the other four.
void color_multiline_input(MultilineInput& input, const DraftInputColors& colors) {
    input.background_color = colors.background;
    input.text_color = colors.text;
    input.selection_color = colors.selection;
    input.caret_color = colors.caret;
    input.layout_current = false;
}

void on_draft_line_input_event(TextActionsPage& page, const std::string& key,
                               const SearchInputEvent& event, Context<TextActionsPage>& cx) {
    if (event.kind == SearchInputEvent::Kind::Changed)
        set_draft_field(page, key, Json(event.text), cx);
}

void on_draft_multiline_input_event(TextActionsPage& page, const std::string& key,
                                    const MultilineInputEvent& event,
                                    Context<TextActionsPage>& cx) {
    if (event.kind == MultilineInputEvent::Kind::Changed) {
        set_draft_field(page, key, Json(event.text), cx);
    } else if (event.kind == MultilineInputEvent::Kind::Submit) {
        submit_text_action_draft(page, cx);
    }
}

void add_draft_line_input(TextActionsPage& page, const std::string& key, const std::string& text,
                          const DraftInputColors& colors, Context<TextActionsPage>& cx) {
    auto input = cx.app().make<SearchInput>([&](Context<SearchInput>& icx) {
        SearchInput field = widgets::new_search_input(icx.app());
        field.placeholder.clear();
        color_line_input(field, colors);
        field.height = kDraftLineInputHeight;
        field.font_size = kDraftInputTextSize;
        field.padding_x = kDraftInputPadding;
        widgets::set_input_text(field, text, icx);
        return field;
    });
    page.input_subscriptions.push_back(cx.subscribe<SearchInputEvent>(
        input,
        [key](TextActionsPage& p, const uikit::Entity<SearchInput>&, const SearchInputEvent& event,
              Context<TextActionsPage>& pcx) { on_draft_line_input_event(p, key, event, pcx); }));
    page.line_inputs.insert_or_assign(key, std::move(input));
}

void add_draft_multiline_input(TextActionsPage& page, const std::string& key,
                               const std::string& text, float min_height,
                               const DraftInputColors& colors, Context<TextActionsPage>& cx) {
    auto input = cx.app().make<MultilineInput>([&](Context<MultilineInput>& icx) {
        MultilineInput field = widgets::new_multiline_input(icx.app());
        color_multiline_input(field, colors);
        field.font_size = kDraftInputTextSize;
        field.padding_x = kDraftInputPadding;
        field.height = std::max(min_height, 1.0f);
        widgets::set_multiline_text(field, text, icx);
        return field;
    });
    page.input_subscriptions.push_back(cx.subscribe<MultilineInputEvent>(
        input, [key](TextActionsPage& p, const uikit::Entity<MultilineInput>&,
                     const MultilineInputEvent& event, Context<TextActionsPage>& pcx) {
            on_draft_multiline_input_event(p, key, event, pcx);
        }));
    page.multiline_inputs.insert_or_assign(key, std::move(input));
}

void drop_draft_inputs(TextActionsPage& page) {
    page.input_subscriptions.clear();
    page.line_inputs.clear();
    page.multiline_inputs.clear();
}

// Where the user was in one input that a type change replaces.
struct ReplacedDraftInput {
    std::string key;
    uikit::FocusId focus = 0;
    widgets::ByteRange selection;
    bool reversed = false;
};

std::vector<ReplacedDraftInput> replaced_draft_inputs(const TextActionsPage& page,
                                                      const uikit::App& app) {
    std::vector<ReplacedDraftInput> replaced;
    for (const auto& [key, input] : page.line_inputs) {
        const SearchInput& field = input.read(app);
        replaced.push_back({key, field.focus_handle.id(), field.edit.selected_range,
                            field.edit.selection_reversed});
    }
    for (const auto& [key, input] : page.multiline_inputs) {
        const MultilineInput& field = input.read(app);
        replaced.push_back({key, field.focus_handle.id(), field.edit.selected_range,
                            field.edit.selection_reversed});
    }
    return replaced;
}

// Gives the new inputs of the replaced ones' fields their selections back (the texts are the
// same: both come from the draft), and notes the replaced focus ids for the next render.
void carry_replaced_draft_inputs(TextActionsPage& page,
                                 const std::vector<ReplacedDraftInput>& replaced,
                                 Context<TextActionsPage>& cx) {
    for (const ReplacedDraftInput& old : replaced) {
        page.left_input_focus.emplace_back(old.focus, old.key);
        if (const auto line = page.line_inputs.find(old.key); line != page.line_inputs.end()) {
            cx.app().update(line->second, [&](SearchInput& field, Context<SearchInput>& icx) {
                const std::string text = field.text();
                widgets::set_input_state(field, text, old.selection, old.reversed, icx);
            });
        } else if (const auto multi = page.multiline_inputs.find(old.key);
                   multi != page.multiline_inputs.end()) {
            cx.app().update(
                multi->second, [&](MultilineInput& field, Context<MultilineInput>& icx) {
                    const std::string text = field.text();
                    widgets::set_multiline_state(field, text, old.selection, old.reversed, icx);
                });
        }
    }
}

// Whether the form draws the draft's input of the key: the delay only for simulated input of a
// type that takes input; every other input exists only while the form shows it.
bool draft_input_drawn(const TextActionsPage& page, std::string_view key) {
    if (key != "simulateDelay")
        return true;
    return page.draft && text_action_flag(page.draft->value, "simulate") &&
           text_action_shows_simulate(page.types, draft_string_member(page.draft->value, "type"));
}

std::vector<Json> page_catalog_list(const Json& catalog, std::string_view key) {
    if (!catalog.is_object())
        return {};
    const auto found = catalog.find(std::string(key));
    if (found == catalog.end() || !found->is_array())
        return {};
    std::vector<Json> list;
    list.reserve(found->size());
    for (const Json& element : *found)
        list.push_back(element);
    return list;
}

}  // namespace

// ----- Route

std::optional<TextActionSelection> parse_text_actions_route(std::string_view route) {
    const std::size_t question = route.find('?');
    if (question == std::string_view::npos)
        return std::nullopt;
    std::string_view query = route.substr(question + 1);
    query = query.substr(0, query.find('#'));
    std::optional<TextActionSelection> create;
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = pair.substr(0, equals);
        const std::string_view raw = pair.substr(equals + 1);
        if (key == "actionId") {
            return TextActionSelection{TextActionSelection::Kind::ActionId,
                                       to_valid_utf8(percent_decode(raw, {.plus_is_space = true}))};
        }
        if (key == "create" && raw == "1" && !create)
            create = TextActionSelection{TextActionSelection::Kind::NewAction, {}};
    }
    return create;
}

// ----- Pieces

Json page_default_text_action_data(std::string_view type) {
    Json data = Json::object();
    if (type == "Pair") {
        data["ObjType"] = 6;
        data["Prefix"] = "";
        data["Suffix"] = "";
        data["MultiLines"] = false;
        data["Trim"] = false;
    } else if (type == "Send") {
        data["ObjType"] = 7;
        data["Text"] = "";
    } else if (type == "Internal") {
        data["ObjType"] = 1;
        data["Type"] = "RemoveEmptyLine";
    } else if (type == "ZExpression") {
        data["ObjType"] = 4;
        data["Expresstion"] = "$={text}";
    } else if (type == "UlvoranAction") {
        data["ObjType"] = 5;
        data["Id"] = "";
        data["WaitResult"] = false;
    } else {
        data["ObjType"] = 2;
        data["Pattern"] = "";
        data["ReplaceMent"] = "";
        data["EscapePattern"] = false;
        data["EscapeReplaceMent"] = true;
        data["UseRegex"] = false;
        data["Options"] = 0;
    }
    return data;
}

std::optional<std::uint32_t> parse_input_delay(const Json& value) {
    if (value.is_number_float() || value.is_boolean())
        return std::nullopt;
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= 100 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(number))
                             : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= 0 && number <= 100
                   ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(number))
                   : std::nullopt;
    }
    if (!value.is_string())
        return std::nullopt;
    const std::string& stored = value.get_ref<const std::string&>();
    std::string_view text = trim_unicode(stored);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    return number <= 100 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(number))
                         : std::nullopt;
}

std::string text_action_message_text(TextActionMessage message) {
    switch (message) {
        case TextActionMessage::None:
            return {};
        case TextActionMessage::NotFound:
            return process_ui_string(kTextActionNotFoundChinese, kTextActionNotFoundEnglish);
        case TextActionMessage::TitleRequired:
            return process_ui_string(kTextActionTitleRequiredChinese,
                                     kTextActionTitleRequiredEnglish);
        case TextActionMessage::DelayInvalid:
            return process_ui_string(kTextActionDelayInvalidChinese,
                                     kTextActionDelayInvalidEnglish);
        case TextActionMessage::Saved:
            return process_ui_string(kTextActionSavedChinese, kTextActionSavedEnglish);
        case TextActionMessage::NewerEdits:
            return process_ui_string(kTextActionNewerEditsChinese, kTextActionNewerEditsEnglish);
        case TextActionMessage::Deleted:
            return process_ui_string(kTextActionDeletedChinese, kTextActionDeletedEnglish);
        case TextActionMessage::EmptyFindText:
            return empty_find_text();
    }
    return {};
}

void renew_text_action_messages(TextActionsPage& page) {
    if (page.notice && page.notice->message != TextActionMessage::None)
        page.notice->text = text_action_message_text(page.notice->message);
    if (page.draft && page.draft->error && page.draft->error_message != TextActionMessage::None)
        page.draft->error = text_action_message_text(page.draft->error_message);
}

void set_text_action_notice(TextActionsPage& page, TextActionNotice::Level level,
                            TextActionMessage message) {
    page.notice = TextActionNotice{level, text_action_message_text(message), message};
}

void set_text_action_draft_error(TextActionDraft& draft, TextActionMessage message) {
    draft.error = text_action_message_text(message);
    draft.error_message = message;
}

const ThemeTokens& text_actions_theme(const TextActionsPage& page) {
    return page.dark ? page.tokens.themes.dark : page.tokens.themes.light;
}

bool text_actions_page_busy(const TextActionsPage& page, const uikit::App& app) {
    return page.deleting || (page.draft && page.draft->saving) ||
           text_action_inputs_composing(page, app);
}

bool text_action_inputs_composing(const TextActionsPage& page, const uikit::App& app) {
    for (const auto& [key, input] : page.line_inputs) {
        if (input.read(app).composing())
            return true;
    }
    for (const auto& [key, input] : page.multiline_inputs) {
        if (input.read(app).composing())
            return true;
    }
    return false;
}

// ----- Creation, route and theme

uikit::Entity<TextActionsPage> new_text_actions_page(uikit::App& app,
                                                     std::shared_ptr<const TextActionsHost> host,
                                                     DesignTokens tokens, bool dark) {
    auto page = app.make<TextActionsPage>([&](Context<TextActionsPage>&) {
        TextActionsPage model;
        model.tokens = std::move(tokens);
        model.dark = dark;
        model.host = std::move(host);
        return model;
    });
    app.update(page, [](TextActionsPage& model, Context<TextActionsPage>& cx) {
        reload_text_actions(model, cx);
    });
    return page;
}

void apply_text_actions_route(TextActionsPage& page, std::string_view route,
                              Context<TextActionsPage>& cx) {
    std::optional<TextActionSelection> request = parse_text_actions_route(route);
    if (!request) {
        page.pending_selection.reset();
        page.routed_selection.reset();
        return;
    }
    if (page.routed_selection == request)
        return;
    page.pending_selection = std::move(request);
    apply_pending_text_action_selection(page, cx);
}

void apply_text_actions_theme(TextActionsPage& page, bool dark, Context<TextActionsPage>& cx) {
    page.dark = dark;
    const DraftInputColors colors = draft_input_colors(text_actions_theme(page));
    for (const auto& [key, input] : page.line_inputs) {
        cx.app().update(input, [&](SearchInput& field, Context<SearchInput>& icx) {
            color_line_input(field, colors);
            icx.notify();
        });
    }
    for (const auto& [key, input] : page.multiline_inputs) {
        cx.app().update(input, [&](MultilineInput& field, Context<MultilineInput>& icx) {
            color_multiline_input(field, colors);
            icx.notify();
        });
    }
    cx.notify();
}

void focus_pending_text_action_input(TextActionsPage& page, uikit::Window& window,
                                     uikit::App& app) {
    std::optional<std::string> key = std::exchange(page.pending_focus_key, std::nullopt);
    const auto replaced = std::exchange(page.left_input_focus, {});
    if (!key) {
        // The window keeps a dropped input's focus id until the frame being drawn ends.
        const std::optional<uikit::FocusId> focused = window.focused_id();
        const auto found = std::ranges::find_if(
            replaced, [&](const auto& entry) { return focused == entry.first; });
        if (found == replaced.end())
            return;
        key = found->second;
    }
    for (const std::string& target : {*key, std::string("title")}) {
        if (!draft_input_drawn(page, target))
            continue;
        if (const auto line = page.line_inputs.find(target); line != page.line_inputs.end()) {
            line->second.read(app).focus_handle.focus(window);
            return;
        }
        if (const auto multi = page.multiline_inputs.find(target);
            multi != page.multiline_inputs.end()) {
            multi->second.read(app).focus_handle.focus(window);
            return;
        }
    }
}

// ----- Loading

Json fetch_text_actions_catalog(const TextActionsHost& host) {
    return host.catalog();
}

void reload_text_actions(TextActionsPage& page, Context<TextActionsPage>& cx) {
    const std::uint64_t generation = ++page.load_generation;
    page.loading = true;
    cx.app()
        .spawn([weak = cx.weak_entity(), generation, host = page.host](uikit::AsyncApp& acx) {
            return load_text_actions_task(weak, generation, host, acx);
        })
        .detach();
    cx.notify();
}

uikit::Task<void> load_text_actions_task(uikit::WeakEntity<TextActionsPage> page,
                                         std::uint64_t generation,
                                         std::shared_ptr<const TextActionsHost> host,
                                         uikit::AsyncApp cx) {
    auto job = [host = std::move(host)] { return fetch_text_actions_catalog(*host); };
    auto pending = cx.app().background().spawn(std::move(job));
    Json catalog = co_await pending;
    (void)page.update(cx.app(), [&](TextActionsPage& model, Context<TextActionsPage>& pcx) {
        apply_text_actions_catalog(model, generation, std::move(catalog), pcx);
    });
}

void apply_text_actions_catalog(TextActionsPage& page, std::uint64_t generation, Json catalog,
                                Context<TextActionsPage>& cx) {
    if (page.load_generation != generation)
        return;  // a newer load is under way and will finish the job
    page.actions = page_catalog_list(catalog, "actions");
    page.types = page_catalog_list(catalog, "types");
    page.internal_types = page_catalog_list(catalog, "internalTypes");
    page.regex_options = page_catalog_list(catalog, "regexOptions");
    page.loaded = true;
    page.loading = false;
    if (page.delete_reload_pending) {
        page.delete_reload_pending = false;
        page.deleting = false;
    }
    apply_pending_text_action_selection(page, cx);
    cx.notify();
}

void apply_pending_text_action_selection(TextActionsPage& page, Context<TextActionsPage>& cx) {
    if (!page.loaded || page.loading || page.deleting)
        return;
    if (!page.pending_selection)
        return;
    TextActionSelection request = std::move(*page.pending_selection);
    page.pending_selection.reset();
    page.routed_selection = request;
    if (request.kind == TextActionSelection::Kind::NewAction) {
        open_text_action_draft(page, nullptr, cx);
        return;
    }
    const auto found = std::ranges::find_if(page.actions, [&](const Json& entry) {
        if (!entry.is_object())
            return false;
        const auto id = entry.find("id");
        return id != entry.end() && id->is_string() &&
               id->get_ref<const std::string&>() == request.id;
    });
    if (found != page.actions.end()) {
        const Json entry = *found;
        open_text_action_draft(page, &entry, cx);
        return;
    }
    set_text_action_notice(page, TextActionNotice::Level::Error, TextActionMessage::NotFound);
}

// ----- The draft

void open_text_action_draft(TextActionsPage& page, const Json* entry,
                            Context<TextActionsPage>& cx) {
    const std::uint64_t generation = ++page.open_counter;
    const bool existing = entry != nullptr && entry->is_object();
    const Json empty = Json::object();
    const Json& source = existing ? *entry : empty;

    std::string type = "SingleReplace";
    if (existing) {
        const auto stored = source.find("type");
        if (stored != source.end() && stored->is_string())
            type = stored->get<std::string>();
    }
    Json data = page_default_text_action_data(type);
    if (const auto stored = source.find("data"); stored != source.end() && stored->is_object()) {
        for (const auto& [key, member] : stored->items())
            data[key] = member;
    }
    std::string group;
    if (existing) {
        group = draft_string_member(source, "group");
    } else if (page.group_filter != "all" && page.group_filter != "ungrouped") {
        group = page.group_filter;
    }

    Json value = Json::object();
    const auto id = source.find("id");
    value["id"] = existing && id != source.end() ? *id : Json(nullptr);
    value["title"] = draft_string_member(source, "title");
    value["description"] = draft_string_member(source, "description");
    value["group"] = group;
    value["type"] = type;
    const auto simulate = source.find("simulate");
    value["simulate"] = simulate != source.end() && simulate->is_boolean() && simulate->get<bool>();
    const auto delay = source.find("simulateDelay");
    value["simulateDelay"] =
        delay != source.end() && draft_non_negative_integer(*delay) ? *delay : Json(0);
    value["data"] = data;

    TextActionDraft draft;
    draft.delay = parse_input_delay(value["simulateDelay"]).value_or(0);
    draft.value = std::move(value);
    draft.data_by_type.insert_or_assign(type, std::move(data));
    draft.generation = generation;
    page.draft = std::move(draft);
    page.notice.reset();
    page.delete_target.reset();
    rebuild_draft_inputs(page, cx);
    page.pending_focus_key = "title";
    page.left_input_focus.clear();
    cx.notify();
}

void set_draft_field(TextActionsPage& page, std::string_view key, Json value,
                     Context<TextActionsPage>& cx) {
    if (!page.draft)
        return;
    TextActionDraft& draft = *page.draft;
    if (key == "simulateDelay") {
        if (auto delay = parse_input_delay(value))
            draft.delay = *delay;
    }
    if (key.starts_with(kDraftDataKeyPrefix)) {
        Json& data = draft.value["data"];
        if (!data.is_object())
            data = Json::object();
        data[std::string(key.substr(kDraftDataKeyPrefix.size()))] = std::move(value);
    } else {
        draft.value[std::string(key)] = std::move(value);
    }
    if (key == "simulate" && !text_action_flag(draft.value, "simulate")) {
        if (const auto delay = page.line_inputs.find("simulateDelay");
            delay != page.line_inputs.end())
            page.left_input_focus.emplace_back(delay->second.read(cx.app()).focus_handle.id(),
                                               "simulateDelay");
    }
    ++draft.edit_count;
    draft.error.reset();
    draft.error_message = TextActionMessage::None;
    cx.notify();
}

void change_draft_type(TextActionsPage& page, std::string_view type, Context<TextActionsPage>& cx) {
    if (text_action_inputs_composing(page, cx.app()) || !page.draft)
        return;
    TextActionDraft& draft = *page.draft;
    const std::string current = draft_string_member(draft.value, "type");
    if (current == type)
        return;
    const auto data = draft.value.find("data");
    draft.data_by_type.insert_or_assign(current, data != draft.value.end() ? *data : Json(nullptr));
    draft.value["type"] = std::string(type);
    const auto kept = draft.data_by_type.find(std::string(type));
    draft.value["data"] =
        kept != draft.data_by_type.end() ? kept->second : page_default_text_action_data(type);
    ++draft.edit_count;
    const std::vector<ReplacedDraftInput> replaced = replaced_draft_inputs(page, cx.app());
    rebuild_draft_inputs(page, cx);
    carry_replaced_draft_inputs(page, replaced, cx);
    cx.notify();
}

void close_text_action_editor(TextActionsPage& page, Context<TextActionsPage>& cx) {
    if (page.deleting || (page.draft && page.draft->saving) ||
        text_action_inputs_composing(page, cx.app()))
        return;
    page.draft.reset();
    page.pending_selection.reset();
    page.routed_selection.reset();
    drop_draft_inputs(page);
    page.pending_focus_key.reset();
    page.left_input_focus.clear();
    cx.notify();
}

void set_text_actions_group_filter(TextActionsPage& page, std::string key,
                                   Context<TextActionsPage>& cx) {
    page.group_filter = std::move(key);
    cx.notify();
}

void set_text_action_delete_target(TextActionsPage& page, const Json& entry,
                                   Context<TextActionsPage>& cx) {
    page.delete_target = entry;
    cx.notify();
}

void clear_text_action_delete_target(TextActionsPage& page, Context<TextActionsPage>& cx) {
    page.delete_target.reset();
    cx.notify();
}

void rebuild_draft_inputs(TextActionsPage& page, Context<TextActionsPage>& cx) {
    drop_draft_inputs(page);
    if (!page.draft)
        return;
    const Json& value = page.draft->value;
    const DraftInputColors colors = draft_input_colors(text_actions_theme(page));
    std::vector<DraftInputSpec> specs(std::begin(kCommonDraftInputs), std::end(kCommonDraftInputs));
    for (const DraftInputSpec& spec : type_draft_inputs(draft_string_member(value, "type")))
        specs.push_back(spec);
    for (const DraftInputSpec& spec : specs) {
        const std::string key(spec.key);
        const std::string text = draft_input_text(value, spec.key);
        if (spec.multiline) {
            add_draft_multiline_input(page, key, text, spec.min_height, colors, cx);
        } else {
            add_draft_line_input(page, key, text, colors, cx);
        }
    }
}

}  // namespace qm
