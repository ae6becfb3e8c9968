#pragma once
// Two small helpers of the menu actions: copying a text with a "Done" toast, and the non-empty
// strings of a JSON array (the "paths" and text arguments the actions receive).

#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// Writes the text to the clipboard and shows it in a "success" toast titled "完成" or "Done" by
// the UI language (no duration, the configured placement). A failed write is answered with its
// error text as it stands, and no toast is shown.
Expected<void, std::string> copy_text_with_done_toast(const HostCore& host, std::string_view text);

// The string elements of the array that are not empty, in order; every other element (and
// everything when `values` is not an array) is passed over.
std::vector<std::string> non_empty_json_strings(const Json& values);

}  // namespace qm
