#include "ui/text_prompt/uikit_text_prompt.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "ui/text_prompt/text_prompt_window.h"
#include "uikit/app.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

// The outcome handed from the UI thread to the waiting thread.
struct PromptReply {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    std::optional<std::string> text;

    void set(std::optional<std::string> outcome) {
        {
            std::lock_guard lock(mutex);
            if (done) {
                return;
            }
            done = true;
            text = std::move(outcome);
        }
        ready.notify_all();
    }

    bool is_done() {
        std::lock_guard lock(mutex);
        return done;
    }

    std::optional<std::string> wait() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return done; });
        return std::move(text);
    }
};

// Answers none when the posted call is dropped unrun (the App went away first).
struct UnrunAnswer {
    std::shared_ptr<PromptReply> reply;
    explicit UnrunAnswer(std::shared_ptr<PromptReply> r) : reply(std::move(r)) {}
    UnrunAnswer(UnrunAnswer&&) = default;
    UnrunAnswer& operator=(UnrunAnswer&&) = default;
    ~UnrunAnswer() {
        if (reply) {
            reply->set(std::nullopt);
        }
    }
};

}  // namespace

UikitTextPromptWindow::UikitTextPromptWindow(uikit::Poster ui_thread,
                                             std::thread::id ui_thread_id)
    : ui_thread_(std::move(ui_thread)), ui_thread_id_(ui_thread_id) {}

std::optional<std::string> UikitTextPromptWindow::prompt(std::shared_ptr<const TextPromptHost> host,
                                                         std::string_view initial_text,
                                                         std::uint64_t owner_window) const {
    if (!host->native_dialogs_allowed()) {
        return std::nullopt;
    }
    if (std::this_thread::get_id() == ui_thread_id_) {
        host->warn("Native text prompt refused: asked on the UI thread, which it needs");
        return std::nullopt;
    }

    auto reply = std::make_shared<PromptReply>();
    const bool posted = ui_thread_.post([host, reply, answer = UnrunAnswer(reply),
                                         initial = std::string(initial_text),
                                         owner_window](uikit::App& app) mutable {
        answer.reply.reset();  // from here the window's outcome answers
        auto shown = std::make_shared<std::uint64_t>(0);
        auto opened =
            open_text_prompt_window(app, initial,
                                    owner_window != 0 && owner_window <= 0xffffffffu
                                        ? std::optional<std::uint32_t>(std::uint32_t(owner_window))
                                        : std::nullopt,
                                    [host, reply, shown](std::optional<std::string> outcome) {
                                        host->clear_prompt_window(*shown);
                                        reply->set(std::move(outcome));
                                    });
        if (!opened) {
            host->warn(fmt::format("Native text prompt could not be opened: {}", opened.error()));
            return;
        }
        const auto x11_id = opened->update(app, [](uikit::Window& window, uikit::App&) {
            return window.native().x11_window_id().value_or(0);
        });
        *shown = x11_id.value_or(0);
        if (*shown != 0 && !reply->is_done()) {
            host->set_prompt_window(*shown);
        }
    });
    if (!posted) {
        return std::nullopt;
    }
    return reply->wait();
}

}  // namespace qm
