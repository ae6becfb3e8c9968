#pragma once
// Expected<T, E>: the return type of every operation that can fail. It is std::expected with
// [[nodiscard]] on the type, so a caller that drops a result (and with it a failure) does not
// compile; a result that is ignored on purpose says so with `(void)` or `std::ignore =`.
// QM_TRY, QM_TRY_ASSIGN and QM_ASSIGN_OR_RETURN pass a failure on to the caller in one line.

#include <expected>
#include <utility>

namespace qm {

template <class T, class E>
class [[nodiscard]] Expected : public std::expected<T, E> {
public:
    using Base = std::expected<T, E>;
    using Base::Base;
    using Base::operator=;

    constexpr Expected() = default;
    // From the standard type, for results that come from code that returns it.
    constexpr Expected(const Base& other) : Base(other) {}
    constexpr Expected(Base&& other) : Base(std::move(other)) {}
};

// Compared as the standard type is; its own operators do not take the derived type on the right.
// Every parameter is deduced, so that no side converts to an Expected implicitly.
template <class T1, class E1, class T2, class E2>
constexpr bool operator==(const Expected<T1, E1>& x, const Expected<T2, E2>& y) {
    return static_cast<const std::expected<T1, E1>&>(x) ==
           static_cast<const std::expected<T2, E2>&>(y);
}
template <class T, class E, class E2>
constexpr bool operator==(const Expected<T, E>& x, const std::unexpected<E2>& e) {
    return static_cast<const std::expected<T, E>&>(x) == e;
}

}  // namespace qm

#define QM_EXPECTED_CONCAT_INNER(a, b) a##b
#define QM_EXPECTED_CONCAT(a, b) QM_EXPECTED_CONCAT_INNER(a, b)

// Returns the failure of `expr` (an Expected) from the enclosing function; its value, if any,
// is dropped.
#define QM_TRY(expr)                                                  \
    do {                                                              \
        if (auto qm_try_result = (expr); !qm_try_result) {            \
            return std::unexpected(std::move(qm_try_result).error()); \
        }                                                             \
    } while (false)

// Evaluates `expr` (an Expected): returns its failure from the enclosing function, or assigns
// its value to `target`, which exists already. One statement, so it fits wherever one does.
#define QM_TRY_ASSIGN(target, expr)                                   \
    do {                                                              \
        auto qm_try_result = (expr);                                  \
        if (!qm_try_result) {                                         \
            return std::unexpected(std::move(qm_try_result).error()); \
        }                                                             \
        target = *std::move(qm_try_result);                           \
    } while (false)

// The same for a variable that it declares (`QM_ASSIGN_OR_RETURN(auto rows, ...)`); the
// variable lives in the enclosing scope, so it cannot stand directly under a case label that
// another follows. One use per line.
#define QM_ASSIGN_OR_RETURN(lhs, expr) \
    QM_ASSIGN_OR_RETURN_IMPL(QM_EXPECTED_CONCAT(qm_assign_or_return_, __LINE__), lhs, expr)
#define QM_ASSIGN_OR_RETURN_IMPL(result, lhs, expr)        \
    auto result = (expr);                                  \
    if (!result) {                                         \
        return std::unexpected(std::move(result).error()); \
    }                                                      \
    lhs = *std::move(result)
