#pragma once
// The values a settings form sends back, read leniently (core/util/json_params.h): a member
// counts only when it stands under exactly its key and has the JSON type the field takes;
// anything else is passed over, so the field keeps what it held. `values` that is not an object
// has no members.

#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// Sets the field from the member when it has the field's type; otherwise leaves it.
void assign_form_text(std::string& field, const Json& values, std::string_view key);
void assign_form_bool(bool& field, const Json& values, std::string_view key);

}  // namespace qm
