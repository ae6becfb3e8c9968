#pragma once
// The runner every surface hands a find-and-replace text action to: the dialect's replace
// action, run on the caller's thread.

#include "core/commands/text_action_runners.h"

namespace qm {

class DialectTextActionRunners final : public TextActionRunners {
public:
    Expected<std::string, std::string> run_single_replace_action(
        const Json& data, std::string_view text) const override;
};

}  // namespace qm
