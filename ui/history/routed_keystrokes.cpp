#include "ui/history/routed_keystrokes.h"

#include <utility>
#include <variant>

namespace qm {

void RoutedKeystrokeQueue::push(std::uint64_t presses_before, uikit::KeyDownEvent key,
                                Clock::time_point now) {
    waiting_.push_back(Waiting{presses_before, std::move(key), now});
}

std::vector<uikit::KeyDownEvent> RoutedKeystrokeQueue::take_ready(Clock::time_point now) {
    std::vector<uikit::KeyDownEvent> ready;
    while (!waiting_.empty()) {
        Waiting& front = waiting_.front();
        const auto seen = static_cast<std::int64_t>(front.presses_before);
        const auto handled = static_cast<std::int64_t>(handled_);
        if (seen > handled + skew_ && now - front.came < kRoutedKeystrokeGrace) {
            break;
        }
        skew_ = seen - handled;
        ready.push_back(std::move(front.key));
        waiting_.pop_front();
    }
    return ready;
}

std::optional<RoutedKeystrokeQueue::Clock::time_point> RoutedKeystrokeQueue::next_deadline()
    const {
    if (waiting_.empty()) {
        return std::nullopt;
    }
    return waiting_.front().came + kRoutedKeystrokeGrace;
}

struct RoutedKeystrokes::State {
    RoutedKeystrokeQueue queue;
    uikit::AnyWindowHandle window;
    // The task that applies the front keystroke when its grace ends; none while none waits.
    std::optional<uikit::Task<void>> grace;
};

namespace {

void apply_ready(const std::shared_ptr<RoutedKeystrokes::State>& state, uikit::App& app);

uikit::Task<void> wait_out_grace(std::weak_ptr<RoutedKeystrokes::State> weak,
                                 RoutedKeystrokeQueue::Clock::time_point deadline,
                                 uikit::AsyncApp cx) {
    const auto left = deadline - RoutedKeystrokeQueue::Clock::now();
    auto timer = cx.app().foreground().timer(
        std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1));
    co_await timer;
    if (const std::shared_ptr<RoutedKeystrokes::State> state = weak.lock()) {
        // This task's handle is dropped here; it ends at its end.
        state->grace.reset();
        apply_ready(state, cx.app());
    }
}

// Applies the keystrokes that may go now, each on a later turn of the loop (after the input
// being dispatched, such as the press that moves the focus), and waits for the next deadline.
void apply_ready(const std::shared_ptr<RoutedKeystrokes::State>& state, uikit::App& app) {
    for (uikit::KeyDownEvent& down : state->queue.take_ready(RoutedKeystrokeQueue::Clock::now())) {
        app.defer([window = state->window, down = std::move(down)](uikit::App& a) {
            (void)window.update(a, [&](uikit::Window& w, uikit::App&) {
                (void)w.handle_platform_input(down, 0);
                (void)w.handle_platform_input(uikit::KeyUpEvent{down.keystroke}, 0);
            });
        });
    }
    const std::optional<RoutedKeystrokeQueue::Clock::time_point> deadline =
        state->queue.next_deadline();
    if (!deadline || state->grace) {
        return;
    }
    state->grace = app.spawn([weak = std::weak_ptr(state), at = *deadline](uikit::AsyncApp& cx) {
        return wait_out_grace(weak, at, cx);
    });
}

}  // namespace

RoutedKeystrokes::RoutedKeystrokes(uikit::Window& window, uikit::App& app)
    : state_(std::make_shared<State>()) {
    state_->window = window.handle();
    presses_ = window.observe_window_input(
        [weak = std::weak_ptr(state_), app = &app](const uikit::InputEvent& event, uikit::Window&) {
            const auto* down = std::get_if<uikit::MouseDownEvent>(&event);
            if (down == nullptr || (down->button != uikit::MouseButton::Left &&
                                    down->button != uikit::MouseButton::Right)) {
                return;
            }
            const std::shared_ptr<State> state = weak.lock();
            if (!state) {
                return;
            }
            state->queue.note_press();
            // After the press is dispatched: the keystrokes behind it follow it.
            app->defer([weak](uikit::App& a) {
                if (const std::shared_ptr<State> alive = weak.lock()) {
                    apply_ready(alive, a);
                }
            });
        });
}

void RoutedKeystrokes::submit(std::uint64_t presses_before, uikit::KeyDownEvent down,
                              uikit::App& app) {
    state_->queue.push(presses_before, std::move(down), RoutedKeystrokeQueue::Clock::now());
    apply_ready(state_, app);
}

}  // namespace qm
