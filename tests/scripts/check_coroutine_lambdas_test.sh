#!/usr/bin/env bash
# scripts/check-coroutine-lambdas on small trees: each case writes one source and expects the
# check to pass or to name the line of the lambda it refuses. The trees go under the test root.
set -euo pipefail
script="$1"
test_root="${STOWLARK_TEST_ROOT:?}"
work="$(mktemp -d "$test_root/check_coroutine_lambdas.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0

# run_case <name> <expected: pass or the refused line, file:line> <source text>
run_case() {
    local tree="$work/case$((++cases))" output status=0
    mkdir -p "$tree/scripts" "$tree/ui/panel"
    cp "$script" "$tree/scripts/check-coroutine-lambdas"
    printf '%s\n' "$3" >"$tree/ui/panel/job.cpp"
    output="$("$tree/scripts/check-coroutine-lambdas" 2>&1)" || status=$?
    if [[ "$2" == pass ]]; then
        if [[ $status -ne 0 ]]; then
            echo "FAIL $1: expected a pass, got: $output"
            failures=$((failures + 1))
        fi
    elif [[ $status -eq 0 || "$output" != "$2: "* ]]; then
        echo "FAIL $1: expected \"$2: ...\", got (status $status): $output"
        failures=$((failures + 1))
    fi
}
cases=0

run_case "a copying lambda as the awaited call's argument" ui/panel/job.cpp:2 \
'Task<void> f(Pool& pool, std::string i) {
    auto image = co_await pool.spawn([i] { return load(i); });
}'
run_case "an init-capture on the expression's second line" ui/panel/job.cpp:3 \
'Task<void> f(Pool& pool, std::string i) {
    auto image = co_await pool.spawn(
        [path = std::move(i)]() mutable { return load(path); });
}'
run_case "a copy beside references" ui/panel/job.cpp:2 \
'Task<void> f(Pool& pool, int n, std::string s) {
    co_await pool.spawn([&s, n, this] { return n; });
}'
run_case "a named job" pass \
'Task<void> f(Pool& pool, std::string i) {
    auto load_it = [i] { return load(i); };
    auto image = co_await pool.spawn(std::move(load_it));
}'
run_case "references and this only" pass \
'Task<void> f(Pool& pool, int n) {
    co_await pool.spawn([&, this] { return n; });
    co_await pool.spawn([&n, &r = n] { return n + r; });
}'
run_case "no captures, a subscript, an attribute" pass \
'Task<void> f(Pool& pool, std::vector<int> v, int k) {
    co_await pool.spawn(v[k], [] { return 1; });
    [[maybe_unused]] int x = co_await pool.get(v[0]);
}'
run_case "in comments and strings" pass \
'Task<void> f(Pool& pool, std::string i) {
    // co_await pool.spawn([i] { return load(i); });
    /* co_await pool.spawn([i] { return load(i); }); */
    co_await pool.log("co_await pool.spawn([i] { })", R"(co_await x([i] {}))");
}'
run_case "a lambda after the awaited expression ended" pass \
'Task<void> f(Pool& pool, std::string i) {
    co_await pool.wait();
    auto later = [i] { return i; };
}'
run_case "a copying lambda inside an allowed lambda's body" pass \
'Task<void> f(Pool& pool, std::string i) {
    co_await pool.start([this](auto handler) {
        slot.assign([h = std::move(handler)](int) {});
    });
}'
run_case "a lambda of a co_await in a condition" ui/panel/job.cpp:2 \
'Task<void> f(Pool& pool, std::string i) {
    if (co_await pool.check([i] { return i.empty(); })) {
        auto unrelated = [i] { return i; };
    }
}'

if [[ $failures -gt 0 ]]; then
    exit 1
fi
echo "all $cases cases passed"
