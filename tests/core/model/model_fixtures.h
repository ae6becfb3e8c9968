#pragma once
// Small fixtures shared by the model tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/support/json_keys.h"

namespace qm::test {

inline constexpr std::string_view kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
inline const Instant kCreated{1714550950, 250'000'000};         // 2024-05-01T08:09:10.250Z
inline constexpr std::int64_t kMay1st083015 = 1714552215;       // 2024-05-01T08:30:15Z

// A QQ rich-edit document with an Info element and `text_elements` text elements t0, t1, ...
inline std::string rich_xml(int text_elements) {
    std::string xml = "<QQRichEditFormat><Info version=\"1001\"></Info>";
    for (int i = 0; i < text_elements; ++i) {
        xml += "<EditElement type=\"0\">t" + std::to_string(i) + "</EditElement>";
    }
    return xml + "</QQRichEditFormat>";
}

}  // namespace qm::test
