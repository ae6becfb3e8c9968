// The submit of the text-action editor: the page checks only that the action has a title and,
// when the action delivers its result by simulated input, that the input delay is an integer
// from 0 to 100. The type, the data and the id are the save's and the host's to check (the save
// refuses a find text that could never run); their refusals come back as the save's error.

#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "ui/text_actions/text_actions_page.h"

namespace qm {
namespace {

std::string submit_trimmed_member(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    if (found == object.end() || !found->is_string())
        return {};
    return std::string(trim_unicode(found->get_ref<const std::string&>()));
}

// Whether the type delivers its result as input (so its delay is checked): every type but
// those whose catalogue entry says needInput false.
bool submit_type_needs_input(const TextActionsPage& page, std::string_view type) {
    for (const Json& entry : page.types) {
        if (!entry.is_object())
            continue;
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_string() || id->get_ref<const std::string&>() != type)
            continue;
        const auto need = entry.find("needInput");
        return !(need != entry.end() && need->is_boolean() && !need->get<bool>());
    }
    return true;
}

// The text of the delay input, "0" when the draft has none.
std::string submit_delay_input_text(const TextActionsPage& page, const uikit::App& app) {
    const auto found = page.line_inputs.find("simulateDelay");
    return found == page.line_inputs.end() ? std::string("0") : found->second.read(app).text();
}

}  // namespace

Json text_action_save_record(const Json& value, std::uint32_t delay) {
    Json record = value.is_object() ? value : Json::object();
    record["title"] = submit_trimmed_member(record, "title");
    record["group"] = submit_trimmed_member(record, "group");
    record["description"] = submit_trimmed_member(record, "description");
    record["simulateDelay"] = delay;
    const auto type = record.find("type");
    const std::string type_name =
        type != record.end() && type->is_string() ? type->get<std::string>() : std::string();
    Json& data = record["data"];
    if (!data.is_object())
        data = Json::object();
    data["ObjType"] = page_default_text_action_data(type_name)["ObjType"];
    return record;
}

void submit_text_action_draft(TextActionsPage& page, TextActionsPageContext& cx) {
    if (text_action_inputs_composing(page, cx.app()))
        return;
    if (!page.draft || page.draft->saving)
        return;
    TextActionDraft& draft = *page.draft;
    if (submit_trimmed_member(draft.value, "title").empty()) {
        set_text_action_draft_error(draft, TextActionMessage::TitleRequired);
        cx.notify();
        return;
    }
    std::uint32_t delay = draft.delay;
    const auto type = draft.value.find("type");
    const std::string type_name =
        type != draft.value.end() && type->is_string() ? type->get<std::string>() : std::string();
    const auto simulate = draft.value.find("simulate");
    const bool simulated =
        simulate != draft.value.end() && simulate->is_boolean() && simulate->get<bool>();
    if (submit_type_needs_input(page, type_name) && simulated) {
        const auto typed = parse_input_delay(Json(submit_delay_input_text(page, cx.app())));
        if (!typed) {
            set_text_action_draft_error(draft, TextActionMessage::DelayInvalid);
            cx.notify();
            return;
        }
        delay = *typed;
    }
    Json record = text_action_save_record(draft.value, delay);
    draft.saving = true;
    draft.error.reset();
    draft.error_message = TextActionMessage::None;
    cx.app()
        .spawn([weak = cx.weak_entity(), host = page.host, record = std::move(record),
                generation = draft.generation,
                edit_count = draft.edit_count](uikit::AsyncApp& acx) mutable {
            return run_text_action_save(weak, std::move(host), std::move(record), generation,
                                        edit_count, acx);
        })
        .detach();
    cx.notify();
}

}  // namespace qm
