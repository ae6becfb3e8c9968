/*
 * Shows a yes/no question in a window and brings the answer to a callback, or to a thread that
 * blocks for it. The blocking thread posts a call that opens the window; key, button and close
 * handlers end in a QuestionCompletion, whose callback fills the AnswerHandOver the thread waits
 * on. Both objects keep the first answer and ignore later ones, so the NotAnswered fallbacks may
 * come late without effect. Every way out has to reach the AnswerHandOver, or the thread would
 * wait forever.
 */
#include "ui/text_prompt/question_box_window.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/text_prompt/text_prompt_window.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Window;

constexpr uikit::Size kQuestionClientSize{420, 150};

// Hands the answer over exactly once; a box that goes without one answers NotAnswered.
class QuestionCompletion {
public:
    explicit QuestionCompletion(QuestionBoxDone done) : done_(std::move(done)) {}
    ~QuestionCompletion() { finish(DialogAnswer::NotAnswered); }
    QuestionCompletion(const QuestionCompletion&) = delete;
    QuestionCompletion& operator=(const QuestionCompletion&) = delete;

    void finish(DialogAnswer answer) {
        if (!done_)
            return;
        // done_ is emptied before the call, so a callback that leads back here, or to the
        // destructor, finds nothing left to call.
        QuestionBoxDone done = std::exchange(done_, nullptr);
        done(answer);
    }

private:
    QuestionBoxDone done_;
};

struct QuestionBoxView {
    std::string text;
    std::shared_ptr<QuestionCompletion> completion;
    uikit::Subscription close_subscription;

    void answer(DialogAnswer given, Window& window) {
        // The answer goes first: once the window is being removed, the close handler and the
        // completion's destructor can only report NotAnswered.
        completion->finish(given);
        window.remove_window();
    }

    void on_key(const uikit::KeyDownEvent& event, Window& window, Context<QuestionBoxView>&) {
        const uikit::Modifiers& m = event.keystroke.modifiers;
        // Shift+Enter and the like are no answer; such events travel on, as do keys other than the
        // two below.
        if (m.control || m.alt || m.shift || m.platform)
            return;
        if (event.keystroke.key == "enter") {
            answer(DialogAnswer::Yes, window);
            window.stop_propagation();
        } else if (event.keystroke.key == "escape") {
            answer(DialogAnswer::No, window);
            window.stop_propagation();
        }
    }

    AnyElement button(std::string id, std::string label, DialogAnswer given,
                      Context<QuestionBoxView>& cx) {
        return uikit::div()
            .id(std::move(id))
            .w(uikit::px(80))
            .h(uikit::px(26))
            .flex()
            .items_center()
            .justify_center()
            .bg(uikit::rgb(0xe1e1e1))
            .hover([](uikit::Style& s) {
                s.background = uikit::solid_background(uikit::rgb(0xe5f1fb));
            })
            .border(1.0f)
            .border_color(uikit::rgb(0xadadad))
            .cursor(uikit::CursorStyle::PointingHand)
            .on_click(
                cx.listener([given](QuestionBoxView& view, const uikit::ClickEvent&, Window& w,
                                    Context<QuestionBoxView>&) { view.answer(given, w); }))
            .child(uikit::text(std::move(label)));
    }

    // The button labels are looked up at each render and so follow a language switch, while the
    // question text stays as it was given.
    AnyElement render(Window&, Context<QuestionBoxView>& cx) {
        return uikit::div()
            .id("question-box")
            .key_context("QuestionBox")
            .size_full()
            .flex()
            .flex_col()
            .justify_between()
            .p(uikit::px(14))
            .bg(uikit::rgb(0xf0f0f0))
            .text_color(uikit::rgb(0x000000))
            .text_size(12)
            .font_family("Noto Sans CJK SC")
            .on_key_down(cx.listener(&QuestionBoxView::on_key))
            .child(uikit::div().id("question-text").child(uikit::text(text)))
            .child(uikit::div()
                       .flex()
                       .flex_row()
                       .justify_end()
                       .gap(uikit::px(8))
                       .child(button("yes", std::string(process_ui_text("是", "Yes")),
                                     DialogAnswer::Yes, cx))
                       .child(button("no", std::string(process_ui_text("否", "No")),
                                     DialogAnswer::No, cx)));
    }
};

// The answer handed from the UI thread to the waiting thread.
struct AnswerHandOver {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<DialogAnswer> answer;

    void set(DialogAnswer given) {
        {
            const std::lock_guard lock(mutex);
            if (answer)
                return;
            answer = given;
        }
        // Callers reach this object through a shared_ptr of their own, because the waiter may
        // return and drop its reference before notify_all has finished.
        ready.notify_all();
    }
    DialogAnswer wait() {
        std::unique_lock lock(mutex);
        // The predicate covers an answer set before the wait began as well as spurious wake-ups.
        ready.wait(lock, [this] { return answer.has_value(); });
        return *answer;
    }
};

// Answers NotAnswered when the posted call is dropped unrun (the App went away first).
struct QuestionUnrunAnswer {
    std::shared_ptr<AnswerHandOver> hand_over;
    explicit QuestionUnrunAnswer(std::shared_ptr<AnswerHandOver> h) : hand_over(std::move(h)) {}
    // The declared destructor would suppress implicit moves, so they are requested here. A move
    // leaves the source's pointer null, so only the last holder answers; a copy would answer as
    // soon as it was destroyed.
    QuestionUnrunAnswer(QuestionUnrunAnswer&&) = default;
    QuestionUnrunAnswer& operator=(QuestionUnrunAnswer&&) = default;
    ~QuestionUnrunAnswer() {
        if (hand_over)
            hand_over->set(DialogAnswer::NotAnswered);
    }
};

}  // namespace

Expected<uikit::AnyWindowHandle, std::string> open_question_box_window(App& app,
                                                                       const QuestionBox& box,
                                                                       QuestionBoxDone done) {
    auto completion = std::make_shared<QuestionCompletion>(std::move(done));
    uikit::WindowOptions options;
    options.centered_size = kQuestionClientSize;
    options.title = box.caption;
    options.app_id = std::string(kQuestionBoxWindowClass);
    options.is_resizable = false;
    options.is_minimizable = false;
    if (box.owner_window != 0) {
        // An id that belongs to none of this App's windows yields no owner, and the box then opens
        // as an ordinary window.
        options.owner = own_window_with_x11_id(app, box.owner_window);
        options.tool_window = options.owner.has_value();
    }
    auto opened = app.open_window<QuestionBoxView>(options, [&](Window& window, App& owner) {
        auto view = owner.make<QuestionBoxView>([&](Context<QuestionBoxView>&) {
            return QuestionBoxView{box.text, completion, {}};
        });
        view.update(owner, [&](QuestionBoxView& question, Context<QuestionBoxView>&) {
            // The handler shares the completion instead of reaching for the view, and does nothing
            // once a button or key has answered.
            question.close_subscription =
                window.on_window_should_close([completion](Window&, App&) {
                    completion->finish(DialogAnswer::NotAnswered);
                    return true;
                });
        });
        return view;
    });
    if (!opened)
        return std::unexpected(opened.error());
    return uikit::AnyWindowHandle(*opened);
}

UikitMessageBoxes::UikitMessageBoxes(uikit::Poster ui_thread, std::thread::id ui_thread_id)
    : ui_thread_(std::move(ui_thread)), ui_thread_id_(ui_thread_id) {}

DialogAnswer UikitMessageBoxes::ask_yes_no(const QuestionBox& box) {
    if (std::this_thread::get_id() == ui_thread_id_)
        return DialogAnswer::NotAnswered;
    auto hand_over = std::make_shared<AnswerHandOver>();
    const bool posted = ui_thread_.post(
        [hand_over, unrun = QuestionUnrunAnswer(hand_over), box](uikit::App& app) mutable {
            // If this pointer were kept, destroying the finished call would answer NotAnswered
            // while the box is still open.
            unrun.hand_over.reset();  // from here the window answers
            auto opened = open_question_box_window(
                app, box, [hand_over](DialogAnswer given) { hand_over->set(given); });
            // The completion's destructor may already have reported this; set keeps the first
            // answer, so the repeat has no effect.
            if (!opened)
                hand_over->set(DialogAnswer::NotAnswered);
        });
    if (!posted)
        return DialogAnswer::NotAnswered;
    // There is no timeout, so the caller must not hold a lock that the UI thread needs before the
    // user answers.
    return hand_over->wait();
}

}  // namespace qm
