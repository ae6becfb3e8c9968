#pragma once
// The built-in operations of an Internal text action: JSON compaction and formatting, the
// standard-text conversion and the removal of blank lines. Pure: no clipboard, no window.

#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The operation the data's "Type" names (a text, names compared exactly; "RemoveEmptyLine" when
// the data is no object or "Type" is no text) run on `text`: "ZipJson" (compact, key order kept),
// "FormatJson" (two-space indentation), "StandardText", "RemoveWhiteSpaceLine" or
// "RemoveEmptyLine". Invalid JSON fails with "文本不是有效的 JSON：" / "The text is not valid
// JSON: " (by the UI language) and the reader's message (line and column); any other name with
// "不支持的内置操作：" / "Unsupported internal text action: " and the name.
Expected<std::string, std::string> run_internal_text_action(const Json& data,
                                                            std::string_view text);

}  // namespace qm
