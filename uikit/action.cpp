/*
 * Keeps action builders by name and turns a name plus JSON into an action, reporting failures as
 * text.
 */
#include "uikit/action.h"

#include "core/util/expected.h"

namespace qm::uikit {

void ActionRegistry::add(std::string name, ActionBuilder builder) {
    // A second registration under the same name replaces the first.
    builders_.insert_or_assign(std::move(name), std::move(builder));
}

Expected<std::unique_ptr<Action>, std::string> ActionRegistry::build(std::string_view name,
                                                                     const Json& data) const {
    const auto it = builders_.find(name);
    if (it == builders_.end())
        return std::unexpected("unknown action \"" + std::string(name) + "\"");
    auto built = it->second(data);
    // A builder can fail in two ways: with an error, whose text is appended, or by succeeding with
    // a null pointer, caught below. A successful result is therefore never null.
    if (!built) {
        return std::unexpected("cannot build action \"" + std::string(name) +
                               "\": " + built.error());
    }
    if (*built == nullptr)
        return std::unexpected("cannot build action \"" + std::string(name) + "\"");
    return built;
}

bool ActionRegistry::contains(std::string_view name) const {
    return builders_.find(name) != builders_.end();
}

std::vector<std::string> ActionRegistry::names() const {
    std::vector<std::string> names;
    names.reserve(builders_.size());
    // The map iterates in key order, which is what sorts the result.
    for (const auto& [name, builder] : builders_)
        names.push_back(name);
    return names;
}

}  // namespace qm::uikit
