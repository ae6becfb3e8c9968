#include "ui/settings/number_steps.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/config/forms/setting_ranges.h"
#include "core/util/text.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_model.h"
#include "ui/settings/settings_write_queue.h"

namespace qm {
namespace {

std::optional<double> step_json_number(const Json& field, const char* member) {
    const auto it = field.find(member);
    if (it == field.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// A decimal number with an optional leading sign; nothing for anything else.
std::optional<double> step_parse_decimal(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+'))
            return std::nullopt;
    }
    double value = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc{} || end != last)
        return std::nullopt;
    return value;
}

}  // namespace

double number_field_step(const Json& field) {
    if (const auto step = step_json_number(field, "step"); step && *step > 0)
        return *step;
    const auto min = step_json_number(field, "min");
    const auto max = step_json_number(field, "max");
    if (min && max)
        return *max - *min >= 200 ? 10 : 1;
    const auto value = step_json_number(field, "value");
    return value && *value >= 100 ? 10 : 1;
}

std::optional<double> stepped_field_number(const Json& field, std::string_view text,
                                           double direction) {
    std::optional<double> read = step_parse_decimal(trim_unicode(text));
    if (!read || !std::isfinite(*read))
        return std::nullopt;
    double value = *read;
    if (const auto min = step_json_number(field, "min"))
        value = std::max(value, *min);
    if (const auto max = step_json_number(field, "max"))
        value = std::min(value, *max);
    const double next = value + direction * number_field_step(field);
    if (!std::isfinite(next))
        return std::nullopt;
    return next;
}

void step_number_field(SettingsForm& form, std::string_view key, double direction,
                       uikit::Window& window, uikit::Context<SettingsForm>& cx) {
    if (form.locked)
        return;
    const Json* field = find_form_field(form, key);
    if (field == nullptr || settings_field_editor_kind(*field) != FieldEditorKind::Number)
        return;
    std::string text;
    if (const auto input = form.text_inputs.find(std::string(key));
        input != form.text_inputs.end()) {
        const widgets::SearchInput& shown = input->second.read(cx.app());
        if (shown.composing())
            return;
        text = shown.text();
    } else {
        text = settings_field_value_text(*field);
    }
    const std::optional<double> next = stepped_field_number(*field, text, direction);
    if (!next)
        return;
    set_number_field_value(form, key, *next, window, cx);
    // A typed number outside the range was stepped from the range's end: the field says so.
    const std::string_view typed = trim_unicode(text);
    const std::optional<double> read = step_parse_decimal(typed);
    const auto min = step_json_number(*field, "min");
    const auto max = step_json_number(*field, "max");
    if (read && min && max && (*read < *min || *read > *max)) {
        const FormLanguage language =
            form.language == 2 ? FormLanguage::English : FormLanguage::Chinese;
        form.number_notes.insert_or_assign(
            std::string(key),
            numeric_range_adjustment(field_display_name(*field), *min, *max, typed,
                                     *read < *min ? *min : *max, language));
        cx.notify();
    }
}

}  // namespace qm
