// Fuzz target: the strict JSON reader. Besides not crashing, the three treatments of a repeated
// key must agree wherever the text has none, and whatever is read must come back unchanged
// through the writer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/core_error.h"
#include "core/util/json.h"
#include "fuzz/fuzz_target.h"

namespace qm::fuzz {

std::vector<std::string> generated_inputs() {
    // Nesting far deeper than any record, in both kinds of container and unclosed.
    constexpr std::size_t kDepth = 100000;
    std::string arrays(kDepth, '[');
    std::string objects;
    for (std::size_t i = 0; i < kDepth; ++i) {
        objects += "{\"a\":";
    }
    return {arrays, arrays + std::string(kDepth - 1, ']'), objects};
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::fuzz::fail;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qm::Result<qm::Json> strict = qm::parse_json_strict(text);
    const qm::Result<qm::Json> first = qm::parse_json(text, qm::DuplicateKeys::KeepFirst);
    const qm::Result<qm::Json> last = qm::parse_json(text, qm::DuplicateKeys::KeepLast);
    if (first.has_value() != last.has_value()) {
        fail("KeepFirst and KeepLast disagree on whether the text is JSON");
    }
    if (strict.has_value() && (!first || !last || *first != *strict || *last != *strict)) {
        fail("a text without repeated keys reads differently under another treatment");
    }
    if (!first.has_value()) {
        return 0;
    }
    // The kept value has no repeated key left, so its written form reads strictly as itself.
    for (const qm::Json* value : {&*first, &*last}) {
        const std::string written = qm::dump_json_compact(*value);
        const qm::Result<qm::Json> again = qm::parse_json_strict(written);
        if (!again) {
            fail("the written form of a value does not read back:",
                 qm::display_core_error(again.error()).c_str());
        }
        if (*again != *value) {
            fail("the written form of a value reads back as another value:", written.c_str());
        }
    }
    return 0;
}
