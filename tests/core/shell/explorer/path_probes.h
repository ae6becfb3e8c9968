#pragma once
// A path probe that answers from a table, for the listing and history tests.

#include <map>
#include <string>
#include <string_view>

#include "core/shell/explorer/tracked_explorer_windows.h"

namespace qm::test {

// Answers from `answers`; a path it does not know is present.
inline PathProbe probe_from(std::map<std::string, PathPresence> answers) {
    return [answers = std::move(answers)](std::string_view path) {
        const auto found = answers.find(std::string(path));
        return found == answers.end() ? PathPresence::Present : found->second;
    };
}

}  // namespace qm::test
