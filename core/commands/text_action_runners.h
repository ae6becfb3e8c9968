#pragma once
// What a text action asks of the runner that lives elsewhere: the find-and-replace runner over
// the program's regular-expression dialect. The "not available" form fails every call with a
// clear text, so an action of that type ends with that error and writes nothing.

#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class TextActionRunners {
public:
    virtual ~TextActionRunners();

    // The "SingleReplace" runner on `text` with the action's data; the output or the error text.
    virtual Expected<std::string, std::string> run_single_replace_action(
        const Json& data, std::string_view text) const = 0;
};

// No runner in this process: "Running a replace text action is not available in this process.".
class UnavailableTextActionRunners final : public TextActionRunners {
public:
    Expected<std::string, std::string> run_single_replace_action(
        const Json& data, std::string_view text) const override;
};

}  // namespace qm
