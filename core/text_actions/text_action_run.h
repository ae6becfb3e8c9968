#pragma once
// Running one stored text action on a text. The type and data are read as every reader reads
// them (core/text_actions/text_action_types.h); Pair, Send and Internal run here, the kinds
// that reach further (an expression, a launcher action, the find-and-replace) through the
// runners the caller gives, so that every runner of text actions shares one dispatch.

#include <functional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// How the kinds that reach beyond the text run: a ZExpression's expression (the action's, or
// "$={text}") over the text, an UlvoranAction's launcher action (its non-empty "Id") with the
// text, and the SingleReplace find-and-replace with the action's data.
struct TextActionKindRunners {
    std::function<Expected<std::string, std::string>(std::string_view expression,
                                                     std::string_view text)>
        expression;
    std::function<Expected<void, std::string>(std::string_view action_id, std::string_view text)>
        launcher_action;
    std::function<Expected<std::string, std::string>(const Json& data, std::string_view text)>
        single_replace;
};

// The action's output: Pair the affix transform, Send the data's "Text" (a text, else empty),
// Internal the built-in operation, ZExpression and SingleReplace their runner's result,
// UlvoranAction the text unchanged once its launcher action started (its failure is the
// error; without an id nothing starts). An action that is no object runs as SingleReplace with
// that type's default data.
Expected<std::string, std::string> run_text_action_kind(const Json& action, std::string_view text,
                                                        const TextActionKindRunners& runners);

}  // namespace qm
