#pragma once
// The bounds of one run of a text action over one input: a deadline for the whole run and a cap
// on the size of what it produces. The replace action's search loop, both engines and the
// directional executor all spend from the run's one budget, so neither a long text with many
// matches nor a replacement that repeats the input (`$_`, `` $`$' ``) can hold the caller or the
// process's memory; a run that exceeds either ends with the budget's error and no output.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

// How long one run may take, and the output cap: the larger of the floor and the factor times
// the input.
inline constexpr std::chrono::seconds kTextActionTimeLimit{5};
inline constexpr std::size_t kTextActionOutputFloor = std::size_t{64} << 20;
inline constexpr std::size_t kTextActionOutputFactor = 16;
// The clock is read once per this many ticks.
inline constexpr std::uint32_t kTextActionClockInterval = 256;

class TextActionBudget {
public:
    using Clock = std::chrono::steady_clock;

    // The budget of a run over `input_bytes` starting now: kTextActionTimeLimit and the output cap
    // of that input.
    static TextActionBudget for_input(std::size_t input_bytes);

    // A run that may take `time` from now and produce at most `output_cap` bytes.
    TextActionBudget(Clock::duration time, std::size_t output_cap);

    // Counts one unit of work (a match of the search loop, a step of the directional executor)
    // and reads the clock once per kTextActionClockInterval of them; true once the deadline has
    // passed, and from then on.
    bool tick() {
        if (expired_) {
            return true;
        }
        if (++ticks_ < kTextActionClockInterval) {
            return false;
        }
        ticks_ = 0;
        expired_ = Clock::now() >= deadline_;
        return expired_;
    }
    // Reads the clock now (the backtracking engine, between stretches of start positions): true
    // once the deadline has passed, and from then on.
    bool check_now() {
        ticks_ = 0;
        expired_ = expired_ || Clock::now() >= deadline_;
        return expired_;
    }
    bool expired() const { return expired_; }

    std::size_t output_cap() const { return output_cap_; }

    // The errors that end a run: in the UI language, naming the bound that was exceeded.
    static std::string time_limit_text();
    std::string output_limit_text() const;

private:
    Clock::time_point deadline_;
    std::size_t output_cap_;
    std::uint32_t ticks_ = 0;
    bool expired_ = false;
};

// The output cap for an input of `input_bytes`: max(kTextActionOutputFloor,
// kTextActionOutputFactor * input_bytes).
std::size_t text_action_output_cap(std::size_t input_bytes);

}  // namespace qm
