#pragma once
// Named actions: small values (usually empty structs) that key bindings produce and on_action
// listeners receive. Declare empty actions with QM_UIKIT_ACTIONS(ns, Name1, Name2, ...), which
// defines `struct ns::Name1` named "ns::Name1". Actions with data derive from
// ActionBase<Derived>, give `static constexpr std::string_view kActionName` and
// a member `bool operator==(const Derived&) const = default;`, and may give
// `static Expected<Derived, std::string> from_json(const Json&)` to be built from keymaps.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm::uikit {

// Any action, type-erased.
class Action {
public:
    virtual ~Action() = default;
    // The action's registered name ("clip_preview::Next").
    virtual std::string_view name() const = 0;
    // A copy of the action on the heap.
    virtual std::unique_ptr<Action> boxed_clone() const = 0;
    // True when `other` is the same action type with equal data.
    virtual bool equals(const Action& other) const = 0;
    // The concrete type, for on_action<A> dispatch.
    virtual std::type_index type() const = 0;

protected:
    Action() = default;
    Action(const Action&) = default;
    Action& operator=(const Action&) = default;
};

// Two actions are equal when they are the same action with equal data.
inline bool operator==(const Action& a, const Action& b) {
    return a.equals(b);
}

// The concrete action when `action` is an A, else null.
template <class A>
const A* action_cast(const Action& action) {
    return action.type() == std::type_index(typeid(A)) ? static_cast<const A*>(&action) : nullptr;
}

// CRTP base giving an action struct its type-erased interface from Derived::kActionName.
template <class Derived>
class ActionBase : public Action {
public:
    std::string_view name() const override { return Derived::kActionName; }
    std::unique_ptr<Action> boxed_clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    bool equals(const Action& other) const override {
        const Derived* o = action_cast<Derived>(other);
        if (o == nullptr)
            return false;
        if constexpr (requires { &Derived::operator==; }) {
            return *o == static_cast<const Derived&>(*this);
        } else {
            return true;  // an action without its own operator== carries no data
        }
    }
    std::type_index type() const override { return std::type_index(typeid(Derived)); }

    // Lets a member `bool operator==(const Derived&) const = default;` compare the base as equal
    // (and keeps it away from the virtual operator== above, which would recurse).
    friend bool operator==(const ActionBase&, const ActionBase&) { return true; }
};

// Builds an action from the optional JSON value of a keymap entry (null when none was given).
using ActionBuilder = std::function<Expected<std::unique_ptr<Action>, std::string>(const Json&)>;

// Action names to builders, so that keymaps written as text can name actions.
class ActionRegistry {
public:
    // Registers A under A::kActionName. Empty actions ignore any JSON value; an action with a
    // static from_json is built through it; any other is default-constructed.
    template <class A>
    void add() {
        add(std::string(A::kActionName),
            [](const Json& data) -> Expected<std::unique_ptr<Action>, std::string> {
                if constexpr (requires { A::from_json(data); }) {
                    auto built = A::from_json(data);
                    if (!built)
                        return std::unexpected(std::move(built.error()));
                    return std::make_unique<A>(std::move(*built));
                } else {
                    (void)data;
                    return std::make_unique<A>();
                }
            });
    }
    // Registers several action types at once.
    template <class... A>
    void add_all() {
        (add<A>(), ...);
    }
    // Registers (or replaces) a builder under a name.
    void add(std::string name, ActionBuilder builder);

    // Builds the named action; fails with "unknown action \"NAME\"" or the builder's error.
    Expected<std::unique_ptr<Action>, std::string> build(std::string_view name,
                                                         const Json& data = Json()) const;
    bool contains(std::string_view name) const;
    // The registered names, sorted.
    std::vector<std::string> names() const;

private:
    std::map<std::string, ActionBuilder, std::less<>> builders_;
};

}  // namespace qm::uikit

// Defines empty action structs in namespace `ns` (relative to the current namespace), each
// named "ns::Name": QM_UIKIT_ACTIONS(clip_preview, Next, Previous).
#define QM_UIKIT_ACTIONS(ns, ...)                                     \
    namespace ns {                                                    \
    QM_UIKIT_DETAIL_FOR_EACH(QM_UIKIT_DETAIL_ACTION, ns, __VA_ARGS__) \
    }

#define QM_UIKIT_DETAIL_ACTION(ns, Name)                                \
    struct Name final : ::qm::uikit::ActionBase<Name> {                 \
        static constexpr std::string_view kActionName = #ns "::" #Name; \
    };

// A for-each over variadic macro arguments (up to 256), the usual __VA_OPT__ recursion.
#define QM_UIKIT_DETAIL_PARENS ()
#define QM_UIKIT_DETAIL_EXPAND(...) \
    QM_UIKIT_DETAIL_EXPAND3(        \
        QM_UIKIT_DETAIL_EXPAND3(QM_UIKIT_DETAIL_EXPAND3(QM_UIKIT_DETAIL_EXPAND3(__VA_ARGS__))))
#define QM_UIKIT_DETAIL_EXPAND3(...) \
    QM_UIKIT_DETAIL_EXPAND2(         \
        QM_UIKIT_DETAIL_EXPAND2(QM_UIKIT_DETAIL_EXPAND2(QM_UIKIT_DETAIL_EXPAND2(__VA_ARGS__))))
#define QM_UIKIT_DETAIL_EXPAND2(...) \
    QM_UIKIT_DETAIL_EXPAND1(         \
        QM_UIKIT_DETAIL_EXPAND1(QM_UIKIT_DETAIL_EXPAND1(QM_UIKIT_DETAIL_EXPAND1(__VA_ARGS__))))
#define QM_UIKIT_DETAIL_EXPAND1(...) __VA_ARGS__
#define QM_UIKIT_DETAIL_FOR_EACH(macro, arg, ...) \
    __VA_OPT__(QM_UIKIT_DETAIL_EXPAND(QM_UIKIT_DETAIL_FOR_EACH_HELPER(macro, arg, __VA_ARGS__)))
#define QM_UIKIT_DETAIL_FOR_EACH_HELPER(macro, arg, first, ...) \
    macro(arg, first)                                           \
        __VA_OPT__(QM_UIKIT_DETAIL_FOR_EACH_AGAIN QM_UIKIT_DETAIL_PARENS(macro, arg, __VA_ARGS__))
#define QM_UIKIT_DETAIL_FOR_EACH_AGAIN() QM_UIKIT_DETAIL_FOR_EACH_HELPER
