// The LAN context's outbox owns its thread: stopping it (or letting it go) refuses further
// deliveries, raises the thread's stop flag, wakes it and waits until it has ended.
#include "core/lan/context/lan_outbox_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "core/lan/outbox/lan_outbox_queue.h"

namespace qm {
namespace {

// A stand-in for the outbox loop: takes ids until its stop flag is raised, with a wait long
// enough that only the owner's wake-up ends it in time.
struct ScriptedOutboxThread {
    LanCancelFlag stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> received = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

    std::shared_ptr<LanOutboxThread> start(LanOutboxReceiver receiver) {
        LanOutboxWaker waker = receiver.waker();
        std::thread thread([stop = stop, received = received, ended = ended,
                            receiver = std::move(receiver)]() mutable {
            while (!stop->load()) {
                if (std::holds_alternative<std::string>(
                        receiver.receive_for(std::chrono::minutes(10)))) {
                    received->fetch_add(1);
                }
            }
            ended->store(true);
        });
        return std::make_shared<LanOutboxThread>(stop, std::move(waker), std::move(thread));
    }
};

TEST(LanOutboxServiceTest, StoppingRefusesSendsAndJoinsTheThreadItOwns) {
    LanOutboxQueue queue = make_lan_outbox_queue();
    ScriptedOutboxThread script;
    LanOutboxService outbox(std::move(queue.sender));
    outbox.adopt_thread(script.start(std::move(queue.receiver)));
    EXPECT_TRUE(outbox.send("m:p"));

    outbox.stop();
    EXPECT_TRUE(script.stop->load());
    EXPECT_TRUE(script.ended->load());
    EXPECT_FALSE(outbox.send("m:p"));
    outbox.stop();  // a second stop does nothing
}

TEST(LanOutboxServiceTest, TheLastOwnerGoneStopsAndJoinsTheThread) {
    ScriptedOutboxThread script;
    {
        LanOutboxQueue queue = make_lan_outbox_queue();
        auto outbox = std::make_shared<LanOutboxService>(std::move(queue.sender));
        outbox->adopt_thread(script.start(std::move(queue.receiver)));
    }
    EXPECT_TRUE(script.ended->load());
}

TEST(LanOutboxServiceTest, AThreadHandedInAfterTheStopIsStoppedAtOnce) {
    LanOutboxQueue queue = make_lan_outbox_queue();
    ScriptedOutboxThread script;
    LanOutboxService outbox(std::move(queue.sender));
    outbox.stop();
    outbox.adopt_thread(script.start(std::move(queue.receiver)));
    EXPECT_TRUE(script.ended->load());
}

TEST(LanOutboxServiceTest, AnOutboxOfNoQueueDropsWhatItIsGiven) {
    LanOutboxService outbox;
    EXPECT_FALSE(outbox.send("m:p"));
    outbox.adopt_thread(nullptr);
    outbox.stop();
}

}  // namespace
}  // namespace qm
