#pragma once
// Awaiting a one-shot UI reply from a test, as a window does: inside a task on the App's UI
// thread. spawn_reply_await starts the task and hands back the slot it fills; await_ui_reply also
// runs the foreground until the reply closes.

#include <memory>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "uikit/app.h"
#include "uikit/task.h"
#include "uikit/ui_reply.h"

namespace qm::test {

// What the task awaiting a reply got: nothing yet, or the reply (none: it closed empty).
template <typename T>
using AwaitedReply = std::shared_ptr<std::optional<std::optional<T>>>;

// Starts a UI task that awaits `receiver`; the slot it fills when the reply closes.
template <typename T>
AwaitedReply<T> spawn_reply_await(uikit::App& app, uikit::UiReplyReceiver<T> receiver) {
    auto out = std::make_shared<std::optional<std::optional<T>>>();
    app.spawn([receiver = std::move(receiver), out](uikit::AsyncApp&) mutable -> uikit::Task<void> {
           *out = co_await receiver;
       })
        .detach();
    return out;
}

// Awaits `receiver` inside a UI task until the reply closes: its value, or none when it closed
// empty (a reply that never closes fails the test).
template <typename T>
std::optional<T> await_ui_reply(uikit::App& app, uikit::UiReplyReceiver<T> receiver) {
    const AwaitedReply<T> out = spawn_reply_await(app, std::move(receiver));
    EXPECT_TRUE(app.foreground().run_until([&] { return out->has_value(); }));
    return out->value_or(std::nullopt);
}

}  // namespace qm::test
