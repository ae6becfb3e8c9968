#pragma once
// Small fixtures shared by the model tests.

#include <string>
#include <vector>

#include "core/util/json.h"

namespace qm::test {

// A QQ rich-edit document with an Info element and `text_elements` text elements t0, t1, ...
inline std::string rich_xml(int text_elements) {
    std::string xml = "<QQRichEditFormat><Info version=\"1001\"></Info>";
    for (int i = 0; i < text_elements; ++i) {
        xml += "<EditElement type=\"0\">t" + std::to_string(i) + "</EditElement>";
    }
    return xml + "</QQRichEditFormat>";
}

// The member names of a JSON object in their order.
inline std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

}  // namespace qm::test
