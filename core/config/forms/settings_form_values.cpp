#include "core/config/forms/settings_form_values.h"

#include <utility>

#include "core/util/json_params.h"

namespace qm {

void assign_form_text(std::string& field, const Json& values, std::string_view key) {
    if (auto text = string_member(values, key)) {
        field = std::move(*text);
    }
}

void assign_form_bool(bool& field, const Json& values, std::string_view key) {
    if (auto flag = bool_member(values, key)) {
        field = *flag;
    }
}

}  // namespace qm
