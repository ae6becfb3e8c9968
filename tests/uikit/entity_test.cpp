/*
 * Exercises entities, values that an App owns and that callers reach through handles, together
 * with the App's typed globals and its deferred callbacks. Tests change an entity inside an
 * update, where a notification or typed event is queued and then delivered to observers and
 * subscribers after the outermost update or batch has ended. Dropping the last strong handle
 * queues a release, which an effect cycle carries out. Callbacks write to shared vectors or
 * counters that outlive the entities, so tests can check order and number of calls afterwards. The
 * later fixture turns view methods into listeners, and the death tests expect forbidden nesting or
 * a missing global to abort.
 */
#include "uikit/entity.h"

#include <QCoreApplication>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/uikit/view_window_fixture.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/key_dispatch.h"
#include "uikit/keystroke.h"
#include "uikit/list.h"
#include "uikit/window.h"

namespace qm::uikit {
namespace {

// Provides the action type `entity_test::Confirm`, which `Handlers::confirmed` takes as its typed
// argument.
QM_UIKIT_ACTIONS(entity_test, Confirm)

struct EntityCounter {
    int value = 0;
};

// Event payloads. Subscribers are chosen by the C++ type of the payload, so `Changed` and
// `Renamed` from one source go to separate subscriptions.
struct Changed {
    int value;
};
struct Renamed {
    std::string name;
};

// An entity that records what reached it.
struct Log {
    // Filled by callbacks that get the `Log` itself. Many tests leave it empty and use a `Log`
    // just as the living owner of a subscription whose callback writes to a captured pointer.
    std::vector<std::string> lines;
};

TEST(Entity, UpdateChangesTheValueAndReturnsTheResult) {
    App app;
    auto counter =
        app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{41}; });
    // The lambda's result becomes the result of `update`: 41 is incremented first, so 42 is both
    // stored and returned.
    int result =
        counter.update(app, [](EntityCounter& c, Context<EntityCounter>&) { return ++c.value; });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(counter.read(app).value, 42);
    EXPECT_EQ(app.read(counter).value, 42);

    auto other = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    EXPECT_NE(other.id(), counter.id());
}

TEST(Entity, ObserversRunOnceAfterTheOutermostUpdateEnds) {
    App app;
    auto counter = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    auto seen = std::make_shared<std::vector<int>>();
    // The handle has to stay in a variable, since a subscription ends with the entity that made
    // it. `detach()` lets the observer go on without a `Subscription` object to hold it.
    auto watcher = app.make<Log>([&](Context<Log>& cx) {
        cx.observe(counter, [seen](Log&, const Entity<EntityCounter>& c, Context<Log>& lcx) {
              seen->push_back(c.read(lcx).value);
          }).detach();
        return Log{};
    });

    counter.update(app, [&](EntityCounter& c, Context<EntityCounter>& cx) {
        c.value = 1;
        cx.notify();
        c.value = 2;
        cx.notify();  // coalesced with the first
        EXPECT_TRUE(seen->empty()) << "observers must not run inside the update";
    });
    // Two notifications led to one call, made before `update` returned. It read the final value 2,
    // so the intermediate 1 was not seen.
    EXPECT_EQ(*seen, std::vector<int>{2});

    // Nested updates: the effects wait for the outermost one.
    app.batch([&](App& a) {
        counter.update(a, [](EntityCounter& c, Context<EntityCounter>& cx) {
            c.value = 3;
            cx.notify();
        });
        // The inner `update` has returned, yet the size is still 1 from the earlier round: the
        // batch is now the outermost scope, and the observer waits for its end.
        EXPECT_EQ(seen->size(), 1U);
    });
    EXPECT_EQ(*seen, (std::vector<int>{2, 3}));
}

TEST(Entity, DroppingAnObserverSubscriptionStopsIt) {
    App app;
    auto counter = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    int calls = 0;
    // Keeps the subscription inside the entity instead of detaching it, so that its lifetime can
    // be ended by a later update.
    struct Watcher {
        Subscription sub;
    };
    auto watcher = app.make<Watcher>([&](Context<Watcher>& cx) {
        return Watcher{cx.observe(counter, [&calls](Watcher&, const Entity<EntityCounter>&,
                                                    Context<Watcher>&) { ++calls; })};
    });
    auto bump = [&] {
        counter.update(app, [](EntityCounter&, Context<EntityCounter>& cx) { cx.notify(); });
    };
    bump();
    EXPECT_EQ(calls, 1);
    // Assigning an empty `Subscription` destroys the old one, and that is what unsubscribes. The
    // next bump therefore leaves the count at 1.
    watcher.update(app, [](Watcher& w, Context<Watcher>&) { w.sub = Subscription(); });
    bump();
    EXPECT_EQ(calls, 1);
}

TEST(Entity, TypedEventsReachSubscribersOfTheirTypeInOrder) {
    App app;
    auto source = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    // One subscription per event type, so that one can be dropped while the other goes on.
    struct Listener {
        std::vector<std::string> lines;
        Subscription on_changed;
        Subscription on_renamed;
    };
    auto listener = app.make<Listener>([&](Context<Listener>& cx) {
        Listener l;
        // Reading `from` in the callback is allowed because delivery starts after the source's
        // update has ended. During that update the same read would abort.
        l.on_changed =
            cx.subscribe<Changed>(source, [](Listener& self, const Entity<EntityCounter>& from,
                                             const Changed& e, Context<Listener>& lcx) {
                self.lines.push_back("changed " + std::to_string(e.value) + " from " +
                                     std::to_string(from.read(lcx).value));
            });
        l.on_renamed = cx.subscribe<Renamed>(
            source, [](Listener& self, const Entity<EntityCounter>&, const Renamed& e,
                       Context<Listener>&) { self.lines.push_back("renamed " + e.name); });
        return l;
    });

    source.update(app, [](EntityCounter& c, Context<EntityCounter>& cx) {
        c.value = 7;
        cx.emit(Changed{1});
        cx.emit(Renamed{"x"});
        cx.emit(Changed{2});
        cx.emit(EntityCounter{});  // nobody subscribed to this type
    });
    // Events are not coalesced as notifications are: both `Changed` values arrive, with `Renamed`
    // between them as emitted. Each "from 7" shows the source's value at delivery.
    EXPECT_EQ(listener.read(app).lines,
              (std::vector<std::string>{"changed 1 from 7", "renamed x", "changed 2 from 7"}));

    // Unsubscribed: Changed no longer arrives, Renamed still does.
    listener.update(app, [](Listener& l, Context<Listener>&) { l.on_changed = Subscription(); });
    source.update(app, [](EntityCounter&, Context<EntityCounter>& cx) {
        cx.emit(Changed{3});
        cx.emit(Renamed{"y"});
    });
    EXPECT_EQ(listener.read(app).lines.back(), "renamed y");
    // Three lines from the first round plus "renamed y" make four, so `Changed{3}` left no trace.
    EXPECT_EQ(listener.read(app).lines.size(), 4U);
}

TEST(Entity, AReleasedSubscriberReceivesNoMoreEvents) {
    App app;
    auto source = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    // Lives outside the subscriber, so the count can still be read after the `Log` has been
    // released.
    auto calls = std::make_shared<int>(0);
    std::optional<Entity<Log>> subscriber = app.make<Log>([&](Context<Log>& cx) {
        cx.subscribe<Changed>(source, [calls](Log&, const Entity<EntityCounter>&, const Changed&,
                                              Context<Log>&) {
              ++*calls;
          }).detach();
        return Log{};
    });
    auto emit_changed = [&] {
        source.update(app, [](EntityCounter&, Context<EntityCounter>& cx) { cx.emit(Changed{1}); });
    };
    emit_changed();
    EXPECT_EQ(*calls, 1);

    // Taken before the reset to watch the entity without keeping it alive.
    auto weak = subscriber->downgrade();
    subscriber.reset();
    // The handle was dropped outside any update, so the release is still pending. The flush
    // carries it out before the next event is emitted.
    app.flush_effects();
    EXPECT_FALSE(weak.upgrade().has_value());
    // The subscription was detached, yet it ends with its subscriber: the source emits again and
    // the count stays at 1.
    emit_changed();
    EXPECT_EQ(*calls, 1);
}

TEST(Entity, EventsEmittedJustBeforeTheEmitterIsDroppedStillArrive) {
    App app;
    auto got = std::make_shared<int>(0);
    std::optional<Entity<EntityCounter>> source =
        app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    auto listener = app.make<Log>([&](Context<Log>& cx) {
        cx.subscribe<Changed>(*source, [got](Log&, const Entity<EntityCounter>&, const Changed& e,
                                             Context<Log>&) {
              *got = e.value;
          }).detach();
        return Log{};
    });
    // The batch holds back delivery until the lambda returns, which lets the handle be dropped
    // between emitting and delivering. The queued event must still reach the listener, whose
    // callback takes a handle to the emitter.
    app.batch([&](App& a) {
        source->update(a, [](EntityCounter&, Context<EntityCounter>& cx) { cx.emit(Changed{5}); });
        source.reset();  // the last strong handle goes before the event is delivered
    });
    EXPECT_EQ(*got, 5);
}

TEST(Entity, WeakHandleFailsOnceTheLastStrongHandleIsGone) {
    App app;
    std::optional<Entity<EntityCounter>> counter =
        app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{3}; });
    auto weak = counter->downgrade();
    // A second strong handle to the same entity. Resetting the first one therefore releases
    // nothing yet.
    auto copy = *counter;
    counter.reset();
    ASSERT_TRUE(weak.upgrade().has_value()) << "a copy still holds it";
    // Updating through a weak handle can fail, so the lambda's result comes wrapped: either the
    // value, here 3, or an error string.
    auto updated =
        weak.update(app, [](EntityCounter& c, Context<EntityCounter>&) { return c.value; });
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(*updated, 3);

    // Saved now because the next line moves `copy` into a handle that dies at the closing brace,
    // taking the last strong reference with it.
    const EntityId id = copy.id();
    { auto gone = std::move(copy); }
    // No flush comes before this check: a weak handle stops upgrading as soon as the last strong
    // handle is gone, even where the release itself is still to come. The id remains readable.
    EXPECT_FALSE(weak.upgrade().has_value());
    EXPECT_EQ(weak.id(), id);
    auto failed = weak.update(app, [](EntityCounter&, Context<EntityCounter>&) {});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "entity released");
}

TEST(Entity, ReleaseListenersRunOnceWithTheValueBeforeItIsDestroyed) {
    App app;
    auto events = std::make_shared<std::vector<std::string>>();
    // Reports its own destruction, so the test can tell whether the release listener ran before or
    // after the value died.
    struct Tracked {
        int value;
        std::shared_ptr<std::vector<std::string>> events;
        ~Tracked() {
            // A moved-from object has a null `events` and stays silent. Just the object that ends
            // up holding the pointer reports, however often the value is moved on its way into the
            // app.
            if (events)
                events->push_back("destroyed " + std::to_string(value));
        }
        Tracked(int v, std::shared_ptr<std::vector<std::string>> e)
            : value(v), events(std::move(e)) {}
        // Moving the `shared_ptr` leaves the source null, which the destructor relies on. Copying
        // it instead would add a "destroyed 9" line for each temporary.
        Tracked(Tracked&& o) noexcept : value(o.value), events(std::move(o.events)) {}
    };
    std::optional<Entity<Tracked>> tracked = app.make<Tracked>([&](Context<Tracked>& cx) {
        // Registered while the entity is still being built. The listener gets the finished value
        // by reference when the release happens.
        cx.on_release([](Tracked& t, App&) {
              t.events->push_back("released " + std::to_string(t.value));
          }).detach();
        return Tracked{9, events};
    });
    auto observer = app.make<Log>([&](Context<Log>& cx) {
        // The callback gets two values: the observing `Log`, and the `Tracked` about to be
        // destroyed, still intact so that its 9 can be read.
        cx.observe_release(*tracked, [](Log& log, Tracked& t, App&) {
              log.lines.push_back("observer saw " + std::to_string(t.value));
          }).detach();
        return Log{};
    });

    tracked.reset();
    EXPECT_TRUE(events->empty()) << "release waits for the effect cycle";
    app.flush_effects();
    EXPECT_EQ(*events, (std::vector<std::string>{"released 9", "destroyed 9"}));
    EXPECT_EQ(observer.read(app).lines, std::vector<std::string>{"observer saw 9"});

    // A second flush must find nothing left to do: two events and one observer line, as before.
    app.flush_effects();
    EXPECT_EQ(events->size(), 2U);
    EXPECT_EQ(observer.read(app).lines.size(), 1U);
}

TEST(Entity, ADroppedHandleOutsideAnyUpdateIsReleasedOnTheNextTurn) {
    App app;
    auto released = std::make_shared<bool>(false);
    std::optional<Entity<EntityCounter>> counter =
        app.make<EntityCounter>([&](Context<EntityCounter>& cx) {
            cx.on_release([released](EntityCounter&, App&) { *released = true; }).detach();
            return EntityCounter{};
        });
    counter.reset();
    // No explicit flush here. Running the foreground executor is enough to carry out the pending
    // release, and the wait ends when the listener sets the flag.
    EXPECT_TRUE(app.foreground().run_until([&] { return *released; }));
}

TEST(Entity, ReleasingAnEntityReleasesTheEntitiesOnlyItHeld) {
    App app;
    auto released = std::make_shared<std::vector<std::string>>();
    struct Parent {
        Entity<EntityCounter> child;
    };
    auto child = app.make<EntityCounter>([&](Context<EntityCounter>& cx) {
        cx.on_release([released](EntityCounter&, App&) { released->push_back("child"); }).detach();
        return EntityCounter{};
    });
    auto weak_child = child.downgrade();
    std::optional<Entity<Parent>> parent = app.make<Parent>([&](Context<Parent>& cx) {
        cx.on_release([released](Parent&, App&) { released->push_back("parent"); }).detach();
        // Moves the outer handle, captured by reference, into the parent. With a copy, `child` in
        // the test body would keep the entity alive and its release would not happen.
        return Parent{std::move(child)};
    });
    parent.reset();
    app.flush_effects();
    // The parent's listener runs while it still holds the child. Destroying the parent's value
    // then drops the last child handle, and the same flush goes on to release the child too.
    EXPECT_EQ(*released, (std::vector<std::string>{"parent", "child"}));
    EXPECT_FALSE(weak_child.upgrade().has_value());
}

TEST(Entity, AnyEntityDowncastsOnlyToItsType) {
    App app;
    auto counter =
        app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{5}; });
    AnyEntity any = counter;
    EXPECT_EQ(any.id(), counter.id());
    // A downcast to another type gives an empty result instead of aborting, so callers can probe
    // for the type.
    EXPECT_FALSE(any.downcast<Log>().has_value());
    auto back = any.downcast<EntityCounter>();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->read(app).value, 5);
    auto weak = any.downgrade();
    EXPECT_TRUE(weak.upgrade().has_value());
}

TEST(Entity, ContextGivesTheEntityItUpdates) {
    App app;
    auto counter = app.make<EntityCounter>([](Context<EntityCounter>& cx) {
        // The id is already assigned while the builder runs, before there is a value to return.
        EXPECT_NE(cx.entity().id(), 0U);
        return EntityCounter{};
    });
    counter.update(app, [&](EntityCounter&, Context<EntityCounter>& cx) {
        EXPECT_EQ(cx.entity().id(), counter.id());
        EXPECT_EQ(cx.weak_entity().id(), counter.id());
    });
}

TEST(Entity, AnUpdateThatThrowsLeavesTheEntityUsableAndItsEffectsApplied) {
    App app;
    auto counter = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    auto seen = std::make_shared<int>(0);
    auto watcher = app.make<Log>([&](Context<Log>& cx) {
        cx.observe(counter, [seen](Log&, const Entity<EntityCounter>&, Context<Log>&) {
              ++*seen;
          }).detach();
        return Log{};
    });
    // The exception passes through `update` to the caller, but the queued notification is
    // delivered on the way out and the entity is no longer marked as being updated.
    EXPECT_THROW(counter.update(app,
                                [](EntityCounter& c, Context<EntityCounter>& cx) {
                                    c.value = 1;
                                    cx.notify();
                                    throw std::runtime_error("half done");
                                }),
                 std::runtime_error);
    EXPECT_EQ(*seen, 1) << "the change made before the throw is announced";
    EXPECT_FALSE(app.is_updating(counter.id()));
    // Nothing is rolled back: the 1 written before the throw is still there, so the increment
    // gives 2.
    EXPECT_EQ(
        counter.update(app, [](EntityCounter& c, Context<EntityCounter>&) { return ++c.value; }),
        2);

    app.set_global(EntityCounter{});
    // The same rule for globals: a throw must end the update, or the next call would abort as
    // re-entrant. The value was still 0, so the increment gives 1.
    EXPECT_THROW(app.update_global<EntityCounter>(
                     [](EntityCounter&, App&) { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(app.update_global<EntityCounter>([](EntityCounter& c, App&) { return ++c.value; }),
              1);
}

TEST(EntityDeathTest, ReEntrantUpdateAborts) {
    // In this style the child process runs the test from its start in a fresh run of the binary,
    // instead of going on from a fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            App app;
            auto counter =
                app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
            counter.update(app, [&](EntityCounter&, Context<EntityCounter>& cx) {
                // Goes through the inner context but names the entity already being updated. The
                // abort must come before the lambda could get a second mutable reference to the
                // same value.
                counter.update(cx, [](EntityCounter& c, Context<EntityCounter>&) { ++c.value; });
            });
        },
        "re-entrant update of entity");
}

TEST(EntityDeathTest, ReadingAnEntityWhileItIsUpdatedAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Reading is refused as well during an update; code inside the callback uses the reference it
    // was given.
    EXPECT_DEATH(
        {
            App app;
            auto counter =
                app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
            counter.update(
                app, [&](EntityCounter&, Context<EntityCounter>& cx) { (void)counter.read(cx); });
        },
        "while it is being updated");
}

TEST(Entity, EffectsApplyInQueueOrderThenReleasesThenDeferredCallbacks) {
    App app;
    auto order = std::make_shared<std::vector<std::string>>();
    auto counter = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    std::optional<Entity<Log>> doomed = app.make<Log>([&](Context<Log>& cx) {
        cx.on_release([order](Log&, App&) { order->push_back("released"); }).detach();
        return Log{};
    });
    auto watcher = app.make<Log>([&](Context<Log>& cx) {
        cx.observe(counter, [order](Log&, const Entity<EntityCounter>&, Context<Log>&) {
              order->push_back("observer");
          }).detach();
        cx.subscribe<Changed>(counter, [order](Log&, const Entity<EntityCounter>&, const Changed&,
                                               Context<Log>&) {
              order->push_back("event");
          }).detach();
        return Log{};
    });
    // The calls are made in a different order from the one expected, so the result shows the
    // phases: queued effects first, in the order they were queued (event, then notification), then
    // releases, then deferred callbacks.
    counter.update(app, [&](EntityCounter&, Context<EntityCounter>& cx) {
        cx.app().defer([order](App& a) {
            order->push_back("deferred 1");
            // A callback deferred by a deferred one goes to the back of the queue, so "deferred 2"
            // runs before it, still within the same cycle.
            a.defer([order](App&) { order->push_back("deferred from deferred"); });
        });
        cx.app().defer([order](App&) { order->push_back("deferred 2"); });
        doomed.reset();
        cx.emit(Changed{1});
        cx.notify();
        order->push_back("update");
    });
    EXPECT_EQ(*order,
              (std::vector<std::string>{"update", "event", "observer", "released", "deferred 1",
                                        "deferred 2", "deferred from deferred"}));
}

TEST(Entity, AnObserverThatNotifiesAgainRunsOncePerNotificationWithoutRecursion) {
    App app;
    auto counter = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    auto seen = std::make_shared<std::vector<int>>();
    auto depth = std::make_shared<int>(0);
    auto watcher = app.make<Log>([&](Context<Log>& cx) {
        // Each run records the value, then raises it and notifies again while it is below 3. It
        // sees 0 and sets 1, sees 1 and sets 2, sees 2 and sets 3 without notifying, which ends
        // the loop.
        cx.observe(counter, [seen, depth](Log&, const Entity<EntityCounter>& c, Context<Log>& lcx) {
              ++*depth;
              EXPECT_EQ(*depth, 1) << "observers are not re-entered";
              seen->push_back(c.read(lcx).value);
              // This nested notification is queued until the observer has returned, so `depth` is
              // back at 0 before the next run. A direct call would make it 2.
              c.update(lcx, [](EntityCounter& value, Context<EntityCounter>& ccx) {
                  if (++value.value < 3)
                      ccx.notify();
              });
              --*depth;
          }).detach();
        return Log{};
    });
    counter.update(app, [](EntityCounter&, Context<EntityCounter>& cx) { cx.notify(); });
    EXPECT_EQ(*seen, (std::vector<int>{0, 1, 2}));
}

TEST(Entity, ASubscriberThatUnsubscribesDuringDeliveryMissesTheRestOfTheCycle) {
    App app;
    auto source = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    struct Once {
        std::vector<int> got;
        Subscription sub;
    };
    auto once = app.make<Once>([&](Context<Once>& cx) {
        Once o;
        o.sub = cx.subscribe<Changed>(
            source, [](Once& self, const Entity<EntityCounter>&, const Changed& e, Context<Once>&) {
                self.got.push_back(e.value);
                // Drops the subscription from within its own callback. `Changed{2}` is already
                // queued by then, but it is not delivered because the subscription is gone when
                // its turn comes.
                self.sub = Subscription();
            });
        return o;
    });
    source.update(app, [](EntityCounter&, Context<EntityCounter>& cx) {
        cx.emit(Changed{1});
        cx.emit(Changed{2});
    });
    EXPECT_EQ(once.read(app).got, std::vector<int>{1});
}

TEST(Entity, AReleaseListenerRunsOnceAndADroppedOneNever) {
    App app;
    auto calls = std::make_shared<std::vector<std::string>>();
    struct Held {
        Subscription kept;     // held by the value itself: goes with it after the release
        Subscription dropped;  // dropped before the release
    };
    std::optional<Entity<Held>> held = app.make<Held>([&](Context<Held>& cx) {
        Held h;
        // Though stored in the value being released, this subscription still counts: release
        // listeners run before the value and its members are destroyed.
        h.kept = cx.on_release([calls](Held&, App&) { calls->push_back("kept"); });
        h.dropped = cx.on_release([calls](Held&, App&) { calls->push_back("dropped"); });
        return h;
    });
    held->update(app, [](Held& h, Context<Held>&) { h.dropped = Subscription(); });
    held.reset();
    app.flush_effects();
    app.flush_effects();
    EXPECT_EQ(*calls, std::vector<std::string>{"kept"});
}

TEST(Entity, AHandleDroppedOnAnotherThreadIsReleasedOnTheUiThread) {
    App app;
    const auto ui_thread = std::this_thread::get_id();
    // Empty until the release listener runs, so the wait below can tell "not yet released" from
    // any thread id.
    auto released_on = std::make_shared<std::optional<std::thread::id>>();
    std::optional<Entity<EntityCounter>> counter =
        app.make<EntityCounter>([&](Context<EntityCounter>& cx) {
            cx.on_release([released_on](EntityCounter&, App&) {
                  *released_on = std::this_thread::get_id();
              }).detach();
            return EntityCounter{};
        });
    // The new thread owns the strong handle and drops it there. `mutable` allows the move out of
    // the capture, and `join` makes sure the drop has happened before the test goes on.
    std::thread([handle = std::move(*counter)]() mutable { auto gone = std::move(handle); }).join();
    counter.reset();
    // Pumping the foreground executor on this thread runs the release here, so the recorded id
    // must be that of the test's own thread.
    ASSERT_TRUE(app.foreground().run_until([&] { return released_on->has_value(); }));
    EXPECT_EQ(**released_on, ui_thread);
}

TEST(Entity, IsUpdatingTellsWhetherUpdatingNowWouldAbort) {
    App app;
    std::optional<bool> while_built;
    std::optional<bool> while_updated;
    std::optional<bool> other_while_updated;
    auto other = app.make<EntityCounter>([](Context<EntityCounter>&) { return EntityCounter{}; });
    auto counter = app.make<EntityCounter>([&](Context<EntityCounter>& cx) {
        // An entity counts as being updated while its builder runs. The optionals start empty, so
        // a lambda that did not run would fail the comparisons below.
        while_built = cx.app().is_updating(cx.entity().id());
        return EntityCounter{};
    });
    counter.update(app, [&](EntityCounter&, Context<EntityCounter>& cx) {
        while_updated = cx.app().is_updating(counter.id());
        other_while_updated = cx.app().is_updating(other.id());
    });
    EXPECT_EQ(while_built, true);
    EXPECT_EQ(while_updated, true);
    EXPECT_EQ(other_while_updated, false);
    EXPECT_FALSE(app.is_updating(counter.id()));
    // An id that was not obtained from this app gives false and does not abort.
    EXPECT_FALSE(app.is_updating(EntityId{987654}));
}

TEST(Entity, DeferOutsideAnUpdateRunsOnTheNextTurn) {
    App app;
    bool ran = false;
    app.defer([&](App&) { ran = true; });
    // Outside an update there is no cycle whose end could run the callback, so it waits for the
    // foreground executor instead of running inside `defer`.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(app.foreground().run_until([&] { return ran; }));
}

// ---- View methods as listeners

// A view whose methods take what the listeners of elements and windows pass, with the
// Context in place of the App. Each call is logged in `calls` (shared, so that it outlives the
// view) and notifies.
struct Handlers {
    std::shared_ptr<std::vector<std::string>> calls;

    // The common end of the methods below: one line and one notification per call, so tests can
    // compare the two counts.
    void log(std::string line, Context<Handlers>& cx) {
        calls->push_back(std::move(line));
        cx.notify();
    }
    void clicked(const ClickEvent& event, Window&, Context<Handlers>& cx) {
        log("click " + std::to_string(event.click_count()), cx);
    }
    void hovered(bool hovered, Window&, Context<Handlers>& cx) {
        log(hovered ? "hover in" : "hover out", cx);
    }
    void confirmed(const entity_test::Confirm&, Window&, Context<Handlers>& cx) {
        log("confirm", cx);
    }
    void key_event(const InputEvent& event, DispatchPhase phase, Window&, Context<Handlers>& cx) {
        // `std::get` throws if the event holds another alternative, so this method may be given
        // key-down events only.
        log(std::string(phase == DispatchPhase::Capture ? "capture " : "bubble ") +
                std::get<KeyDownEvent>(event).keystroke.key,
            cx);
    }
    void window_changed(Window& window, Context<Handlers>& cx) {
        log("window " + std::to_string(window.id()), cx);
    }
    // Returns a result as well as logging. The id made from "row" and the index lets a test
    // recognise which row came back.
    AnyElement row(std::size_t ix, Window&, Context<Handlers>& cx) {
        log("row " + std::to_string(ix), cx);
        return div().id("row", ix);
    }
};

class ViewMethodListener : public test_support::ViewWindowTest {
protected:
    void SetUp() override {
        calls_ = std::make_shared<std::vector<std::string>>();
        handlers_ = app_.make<Handlers>([&](Context<Handlers>&) { return Handlers{calls_}; });
        // Counts the view's notifications by raising its own value on each observer call. Several
        // notifications within one update would count as one.
        watcher_ = app_.make<EntityCounter>([&](Context<EntityCounter>& cx) {
            cx.observe(*handlers_, [](EntityCounter& c, const Entity<Handlers>&,
                                      Context<EntityCounter>&) {
                  ++c.value;
              }).detach();
            return EntityCounter{};
        });
    }

    // Makes a listener of the view's `method` as the listener type L.
    template <class L, class M>
    L listener(M method) {
        // `cx.listener` needs a context of the view, so an update is opened just to obtain one.
        // The `-> L` converts the adapted method to the wanted type; `Handlers::clicked`, for
        // example, becomes a `ClickListener` taking an `App&`. `handlers_` must still hold the
        // view.
        return handlers_->update(
            app_, [&](Handlers&, Context<Handlers>& cx) -> L { return cx.listener(method); });
    }
    int notifications() { return watcher_->read(app_).value; }

    std::shared_ptr<std::vector<std::string>> calls_;
    // Optional, so that the handle can be made in `SetUp` and a test can drop it early to release
    // the view.
    std::optional<Entity<Handlers>> handlers_;
    std::optional<Entity<EntityCounter>> watcher_;
};

TEST_F(ViewMethodListener, AClickOnTheElementRunsTheViewMethodWithTheEvent) {
    // Made before the window opens and captured by value, so the render callback can hand it to
    // the element whenever it builds one.
    const auto on_click = listener<ClickListener>(&Handlers::clicked);
    open_view(
        [on_click](Window&, App&) -> AnyElement {
            return div().id("target").size(px(50)).on_click(on_click);
        },
        {100, 100});
    draw_window();
    with_window([&](Window& window) {
        // The pointer moves onto the target, then presses and releases at the same point. The 2 in
        // both button events is the click count, so the method runs once with "click 2", not
        // twice.
        window.dispatch_input(MouseMoveEvent{{10, 10}, std::nullopt, {}}, app_);
        window.dispatch_input(MouseDownEvent{MouseButton::Left, {10, 10}, {}, 2, false}, app_);
        window.dispatch_input(MouseUpEvent{MouseButton::Left, {10, 10}, {}, 2}, app_);
    });
    EXPECT_EQ(*calls_, std::vector<std::string>{"click 2"});
    EXPECT_EQ(notifications(), 1);
}

// Every shape of listener uikit has: an event, a flag, a typed action, a window-level event
// with its phase, none (window observers), and a result (a list row).
TEST_F(ViewMethodListener, AdaptsEveryListenerShapeAndPassesItsArguments) {
    const auto hover = listener<HoverListener>(&Handlers::hovered);
    const auto confirm = listener<std::function<void(const entity_test::Confirm&, Window&, App&)>>(
        &Handlers::confirmed);
    const auto key = listener<KeyListener>(&Handlers::key_event);
    const auto window_changed =
        listener<std::function<void(Window&, App&)>>(&Handlers::window_changed);
    const auto row = listener<ListRenderItem>(&Handlers::row);
    // The content does not matter: the listeners are called directly, and the window is needed
    // only as their argument.
    open_view([](Window&, App&) -> AnyElement { return div(); }, {100, 100});

    std::optional<ElementId> row_id;
    const WindowId window_id = with_window([&](Window& window) {
        hover(true, window, app_);
        hover(false, window, app_);
        confirm(entity_test::Confirm{}, window, app_);
        key(KeyDownEvent{*parse_keystroke("x"), false}, DispatchPhase::Capture, window, app_);
        window_changed(window, app_);
        row_id = row(7, window, app_).id();
        // Passes the window's id out of the lambda, because the expected "window" line can be put
        // together only once it is known.
        return window.id();
    });
    EXPECT_EQ(*calls_, (std::vector<std::string>{"hover in", "hover out", "confirm", "capture x",
                                                 "window " + std::to_string(window_id), "row 7"}));
    EXPECT_EQ(row_id, element_id("row", 7));
}

TEST_F(ViewMethodListener, DoesNothingOnceTheViewIsReleased) {
    const auto on_click = listener<ClickListener>(&Handlers::clicked);
    const auto hover = listener<HoverListener>(&Handlers::hovered);
    const auto row = listener<ListRenderItem>(&Handlers::row);
    open_view([](Window&, App&) -> AnyElement { return div(); }, {100, 100});
    // Drops the view's strong handle while three listeners still exist. They must not keep the
    // view alive, or the calls below would be logged.
    handlers_.reset();
    app_.flush_effects();

    const bool row_empty = with_window([&](Window& window) {
        on_click(ClickEvent{}, window, app_);
        hover(true, window, app_);
        // A listener that has to return something gives an empty element once its view is gone.
        return row(0, window, app_).is_empty();
    });
    EXPECT_TRUE(calls_->empty());
    EXPECT_TRUE(row_empty);
}

// Two distinct types, since the type is the key under which a global is stored.
struct Theme {
    std::string name;
};
struct Settings {
    int font_size = 12;
};

TEST(Globals, AreKeyedByType) {
    App app;
    EXPECT_FALSE(app.has_global<Theme>());
    app.set_global(Theme{"dark"});
    app.set_global(Settings{14});
    EXPECT_TRUE(app.has_global<Theme>());
    EXPECT_EQ(app.global<Theme>().name, "dark");
    EXPECT_EQ(app.global<Settings>().font_size, 14);

    app.set_global(Theme{"light"});  // replaces
    EXPECT_EQ(app.global<Theme>().name, "light");

    // The lambda's result is passed on here too: 14 + 2 gives 16, and the stored settings keep it.
    int size = app.update_global<Settings>([](Settings& s, App&) { return s.font_size += 2; });
    EXPECT_EQ(size, 16);
    EXPECT_EQ(app.global<Settings>().font_size, 16);
}

TEST(GlobalsDeathTest, MissingGlobalAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Reading a global that was not set aborts and gives no default, so `has_global` is the way to
    // ask first.
    EXPECT_DEATH(
        {
            App app;
            (void)app.global<Theme>();
        },
        "no global of type");
}

TEST(GlobalsDeathTest, ReEntrantGlobalUpdateAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The nested call names the same type, hence the same global. The global is set first so that
    // the abort comes from the nesting and not from a missing value.
    EXPECT_DEATH(
        {
            App app;
            app.set_global(Settings{});
            app.update_global<Settings>(
                [](Settings&, App& a) { a.update_global<Settings>([](Settings&, App&) {}); });
        },
        "re-entrant update of the global");
}

}  // namespace
}  // namespace qm::uikit
