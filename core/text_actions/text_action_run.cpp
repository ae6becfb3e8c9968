/*
 * Dispatches one stored action by its type. The type and the data are resolved first, with
 * defaults for absent members; then the text goes either to a transform called here or to one of
 * the caller's runners. Runner errors come back to the caller unchanged.
 */
#include "core/text_actions/text_action_run.h"

#include <utility>

#include "core/text_actions/internal_text_actions.h"
#include "core/text_actions/regex_replace.h"
#include "core/text_actions/text_action_types.h"

namespace qm {
namespace {

// The action's data: its "Data" (else "data") member, or the type's default data.
Json text_action_data(const Json& action, std::string_view type) {
    // A member that is present wins even when it is null or no object, so the branches below must
    // cope with data of any JSON type.
    if (const Json* stored = first_member(action, "Data", "data")) {
        return *stored;
    }
    return default_text_action_data(type);
}

// The data's "Id" when it is a non-empty text.
std::optional<std::string_view> launcher_action_id(const Json& data) {
    if (!data.is_object()) {
        return std::nullopt;
    }
    const auto id = data.find("Id");
    if (id == data.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    // The view points into the data, which must outlive it.
    return std::string_view(id->get_ref<const std::string&>());
}

}  // namespace

Expected<std::string, std::string> run_text_action_kind(const Json& action, std::string_view text,
                                                        const TextActionKindRunners& runners) {
    const std::string_view type = text_action_type_of(action);
    // This local copy lives for the whole run, which keeps the launcher id viewed below valid.
    const Json data = text_action_data(action, type);
    if (type == kTextActionPair) {
        return apply_affix_text_action(data, text);
    }
    if (type == kTextActionSend) {
        const auto send = data.is_object() ? data.find("Text") : data.end();
        return data.is_object() && send != data.end() && send->is_string()
                   ? send->get<std::string>()
                   : std::string();
    }
    if (type == kTextActionInternal) {
        return run_internal_text_action(data, text);
    }
    if (type == kTextActionZExpression) {
        return runners.expression(text_action_expression(data), text);
    }
    if (type == kTextActionUlvoranAction) {
        if (const std::optional<std::string_view> id = launcher_action_id(data)) {
            // A failed launch returns its error here, so the text is handed back only after a
            // successful start or when there is no id.
            QM_TRY(runners.launcher_action(*id, text));
        }
        return std::string(text);
    }
    // Unknown types arrive here too, because the type lookup maps them to SingleReplace.
    return runners.single_replace(data, text);
}

}  // namespace qm
