// The registry of accepted drop writes, on registries of the tests' own (and once on the
// program's): refusal while the quit waits, what success and failure leave in the list, a
// worker that goes without an outcome, the quit's report of failed writes, and writes finished
// from other threads while the quit reads.

#include "core/drop/accepted_drop_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm {
namespace {

using State = AcceptedWriteOutcome::State;

// EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function with a
// result. On a refusal the test is marked failed and goes on with an empty ticket instead of
// dereferencing an error.
AcceptedWriteTicket begin_on(AcceptedWriteRegistry& registry) {
    auto ticket = registry.begin();
    EXPECT_TRUE(ticket.has_value());
    return ticket ? std::move(*ticket) : AcceptedWriteTicket{};
}

TEST(AcceptedDropWrites, ExitPendingRefusesNewWritesUntilLifted) {
    AcceptedWriteRegistry registry;
    registry.set_exit_pending(true);
    auto refused = registry.begin();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The application is waiting for accepted writes before exiting.");
    // A refused begin adds no entry, so the quit has nothing extra to wait for.
    EXPECT_TRUE(registry.writes().empty());

    registry.set_exit_pending(false);
    auto again = registry.begin();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(registry.writes().size(), 1u);
    // The empty braces are the success value of the result argument; a failure passes
    // std::unexpected with a message.
    finish_accepted_drop_write(std::move(*again), {});
}

TEST(AcceptedDropWrites, SuccessLeavesTheListAsBeforeAndFailureStays) {
    AcceptedWriteRegistry registry;
    AcceptedWriteTicket first = begin_on(registry);
    // Holds just the first write, still pending. The vectors compare shared pointers, so the later
    // checks are about the identity and order of entries, not equal contents.
    const auto before = registry.writes();
    AcceptedWriteTicket ok = begin_on(registry);
    AcceptedWriteTicket bad = begin_on(registry);
    // Taken before the finish, since the ticket gives up its reference there and the outcome could
    // not be read through it afterwards.
    const std::shared_ptr<AcceptedDropWrite> bad_write = bad.write();

    finish_accepted_drop_write(std::move(ok), {});
    finish_accepted_drop_write(std::move(bad), std::unexpected(std::string("disk full")));

    // The list was first, ok, bad; success takes out ok from the middle, which leaves first and
    // bad in their old order.
    std::vector<std::shared_ptr<AcceptedDropWrite>> expected = before;
    expected.push_back(bad_write);
    EXPECT_EQ(registry.writes(), expected);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(bad_write->outcome(), (AcceptedWriteOutcome{State::Failed, "disk full"}));
    EXPECT_FALSE(bad.write());  // the worker's reference is gone

    finish_accepted_drop_write(std::move(first), {});
    EXPECT_EQ(registry.writes(), std::vector{bad_write});
}

TEST(AcceptedDropWrites, AWorkerThatGoesWithoutAnOutcomeFailsAsInterrupted) {
    AcceptedWriteRegistry registry;
    // Declared outside the block so that the writes can still be examined once the tickets are
    // destroyed.
    std::shared_ptr<AcceptedDropWrite> released;
    std::shared_ptr<AcceptedDropWrite> dropped;
    std::shared_ptr<AcceptedDropWrite> replaced;
    {
        AcceptedWriteTicket a = begin_on(registry);
        released = a.write();
        release_accepted_drop_write(std::move(a));

        AcceptedWriteTicket b = begin_on(registry);
        dropped = b.write();  // b goes out of scope unfinished

        AcceptedWriteTicket c = begin_on(registry);
        replaced = c.write();
        // The right side begins a fourth write before the assignment drops the third. The fourth
        // then succeeds and leaves the list, so three entries remain for the last check.
        c = begin_on(registry);  // assigning over an unfinished ticket releases it
        finish_accepted_drop_write(std::move(c), {});
    }
    const AcceptedWriteOutcome interrupted{State::Failed,
                                           "The native drop write worker was interrupted."};
    EXPECT_EQ(released->outcome(), interrupted);
    EXPECT_EQ(dropped->outcome(), interrupted);
    EXPECT_EQ(replaced->outcome(), interrupted);
    // Interrupted writes stay listed for the quit to report.
    EXPECT_EQ(registry.writes(), (std::vector{released, dropped, replaced}));
}

TEST(AcceptedDropWrites, AnOutcomeIsFinalAndReleaseAfterFinishChangesNothing) {
    AcceptedDropWrite write;
    // settle returns whether this call set the outcome: the first does, and the late failure is
    // turned away without changing the state.
    EXPECT_TRUE(write.settle({}));
    EXPECT_FALSE(write.settle(std::unexpected(std::string("late"))));
    EXPECT_EQ(write.outcome().state, State::Succeeded);

    AcceptedWriteRegistry registry;
    AcceptedWriteTicket ticket = begin_on(registry);
    const auto kept = ticket.write();
    finish_accepted_drop_write(std::move(ticket), std::unexpected(std::string("first")));
    release_accepted_drop_write(std::move(ticket));  // moved-from: nothing left to release
    EXPECT_EQ(kept->outcome(), (AcceptedWriteOutcome{State::Failed, "first"}));
}

TEST(AcceptedDropWrites, TheQuitReportsFailedWritesInListOrderAndRemovesThem) {
    AcceptedWriteRegistry registry;
    AcceptedWriteTicket one = begin_on(registry);
    AcceptedWriteTicket two = begin_on(registry);
    AcceptedWriteTicket three = begin_on(registry);
    // The second write finishes before the first, so the report below can only match if it follows
    // the order of beginning, not of finishing.
    finish_accepted_drop_write(std::move(two), std::unexpected(std::string("second failed")));
    finish_accepted_drop_write(std::move(one), std::unexpected(std::string("first failed")));
    finish_accepted_drop_write(std::move(three), {});

    // Only the two failures are in this copy, as the third write succeeded and has left the list.
    const auto waited = registry.writes();
    EXPECT_EQ(join_failed_drop_writes(waited), "first failed\nsecond failed");

    // A write begun after the quit copied the list is not removed with the others.
    AcceptedWriteTicket later = begin_on(registry);
    // Takes out exactly the writes handed in, so the pending later one stays listed until its own
    // finish.
    registry.remove(waited);
    EXPECT_EQ(registry.writes(), std::vector{later.write()});
    finish_accepted_drop_write(std::move(later), {});
    EXPECT_TRUE(registry.writes().empty());
    // With no failures the result is nullopt, not an empty string, so a caller can tell that there
    // is nothing to report.
    EXPECT_EQ(join_failed_drop_writes(registry.writes()), std::nullopt);
}

TEST(AcceptedDropWrites, WritesFinishedOnWorkersAreAllSeenByTheQuit) {
    AcceptedWriteRegistry registry;
    constexpr int kWorkers = 8;
    std::vector<AcceptedWriteTicket> tickets;
    for (int i = 0; i < kWorkers; ++i)
        tickets.push_back(begin_on(registry));
    // Copied before any worker starts, so it holds all eight writes and keeps the successful ones
    // readable after they leave the registry.
    const auto waited = registry.writes();
    // The flag stops only new writes; tickets already handed out must still be able to finish.
    registry.set_exit_pending(true);

    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        // The ticket moves into the closure, and mutable is needed because finishing moves it out
        // again. The index is captured by value since the loop variable changes while the threads
        // run.
        workers.emplace_back([i, ticket = std::move(tickets[i])]() mutable {
            if (i % 2 == 0) {
                finish_accepted_drop_write(std::move(ticket), {});
            } else {
                finish_accepted_drop_write(std::move(ticket),
                                           std::unexpected("failed " + std::to_string(i)));
            }
        });
    }
    // Every outcome is settled once the joins return, so the checks below do not depend on thread
    // timing.
    for (std::thread& worker : workers)
        worker.join();

    for (const auto& write : waited)
        EXPECT_NE(write->outcome().state, State::Pending);
    // Odd indexes fail, and the text follows list order, so it is the same whichever worker
    // finishes first.
    EXPECT_EQ(join_failed_drop_writes(waited), "failed 1\nfailed 3\nfailed 5\nfailed 7");
    EXPECT_EQ(registry.writes().size(), 4u);
    EXPECT_FALSE(registry.begin().has_value());
}

TEST(AcceptedDropWrites, TheProgramRegistryFollowsTheExitFlag) {
    set_drop_writes_exit_pending(true);
    EXPECT_FALSE(begin_accepted_drop_write().has_value());
    // Lowered before the first ASSERT that could leave the test, because the flag belongs to the
    // whole process and would refuse writes in later tests.
    set_drop_writes_exit_pending(false);
    auto ticket = begin_accepted_drop_write();
    ASSERT_TRUE(ticket.has_value());
    const auto write = ticket->write();
    finish_accepted_drop_write(std::move(*ticket), {});
    const auto listed = accepted_drop_writes().writes();
    // Looks only for this test's write instead of expecting an empty list, since the shared
    // registry may hold entries from elsewhere in the process.
    EXPECT_EQ(std::find(listed.begin(), listed.end(), write), listed.end());
}

}  // namespace
}  // namespace qm
