/*
 * Owns the Qt application, the entities, their listeners and the UI services, and runs the effect
 * loop that ties them together. Updates lease an entity, and changes made meanwhile are queued as
 * effects. When the outermost update ends, the queue is flushed: listeners run, windows learn
 * which entities changed, dropped entities are released and deferred functions are called.
 * Construction and destruction follow a strict order, because windows, entities and subscriptions
 * can call back into the App.
 */
#include "uikit/app.h"

#include <cxxabi.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>

#include "uikit/action.h"
#include "uikit/clipboard.h"
#include "uikit/drag_drop.h"
#include "uikit/image.h"
#include "uikit/keymap.h"
#include "uikit/text_system.h"
#include "uikit/window.h"

namespace qm::uikit {

namespace detail {

// The Qt application the App runs on; owned only when the App created it (then with the
// argc/argv storage Qt keeps referring to).
struct AppQt {
    // QGuiApplication takes argc by reference, so it has to live as long as the application.
    int argc = 0;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    std::unique_ptr<QGuiApplication> owned;
};

void fail_fast(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    // abort does not promise to flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail

namespace {

std::string type_name(std::type_index type) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence free as the deleter. If it fails, the raw
    // type name is used.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

std::string entity_text(EntityId id, std::type_index type) {
    return "entity " + std::to_string(id) + " (" + type_name(type) + ")";
}

}  // namespace

App::App(AppOptions options) : qt_(std::make_unique<detail::AppQt>()) {
    if (QCoreApplication::instance() == nullptr) {
        qt_->arguments = std::move(options.arguments);
        // Qt expects a program name in argv[0], so the application name stands in when no
        // arguments were given.
        if (qt_->arguments.empty())
            qt_->arguments.push_back(options.application_name);
        // These pointers lead into the strings in arguments, so that vector must be complete
        // before the loop and left unchanged afterwards.
        for (auto& argument : qt_->arguments)
            qt_->argv.push_back(argument.data());
        qt_->argv.push_back(nullptr);
        qt_->argc = static_cast<int>(qt_->arguments.size());
        qt_->owned = std::make_unique<QGuiApplication>(qt_->argc, qt_->argv.data());
        if (!options.application_name.empty()) {
            QCoreApplication::setApplicationName(QString::fromStdString(options.application_name));
        }
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        detail::fail_fast(
            "uikit: the App needs a QGuiApplication, but a non-GUI Qt application exists");
    }
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        detail::fail_fast("uikit: the App must be created on the Qt application's thread");
    }
    QGuiApplication::setQuitOnLastWindowClosed(options.quit_on_last_window_closed);

    // Subscriptions keep a weak reference to this flag, and resetting it in the destructor turns
    // their later cancellation into a no-op.
    alive_ = std::make_shared<bool>(true);
    refs_ = std::make_shared<detail::EntityRefs>();
    foreground_ = std::make_unique<ForegroundExecutor>(*this);
    // A handle dropped outside any update still gets its entity released soon.
    refs_->set_wake(
        [poster = foreground_->poster()] { poster.post([](App& app) { app.flush_effects(); }); });
    background_ = std::make_unique<BackgroundExecutor>(foreground_->poster());
    text_system_ = std::make_unique<TextSystem>();
    image_cache_ = std::make_unique<ImageCache>();
    keymap_ = std::make_unique<Keymap>();
    actions_ = std::make_unique<ActionRegistry>();
    clipboard_ = std::make_unique<PlatformClipboard>();
    active_drag_ = std::make_unique<std::optional<AnyDrag>>();
    windows_ = std::make_unique<WindowRegistry>();
}

App::~App() {
    // Windows first: they hold views and call back into the App while closing.
    windows_->clear();
    // This has to run while alive_ is still set, since flush_effects returns at once without it.
    // It delivers what closing the windows queued.
    flush_effects();
    windows_.reset();
    active_drag_.reset();
    // From here on, dropped subscriptions and handles no longer reach the App; release
    // listeners do not run at shutdown.
    alive_.reset();
    refs_->close();
    foreground_->shut_down();
    {
        // Moved into a local so that destructors of globals that look up a global find an empty
        // map, not one being torn down.
        auto globals = std::move(globals_);
        globals_.clear();
    }
    // Destroying values may add entities again, so this repeats until the map stays empty.
    while (!entities_.empty()) {
        auto entities = std::move(entities_);
        entities_.clear();
    }
    listeners_.clear();
    listener_emitter_.clear();
    owned_listeners_.clear();
    effects_.clear();
    deferred_.clear();
    background_.reset();  // joins the pool; late results are dropped by the closed poster
    foreground_.reset();
    clipboard_.reset();
    actions_.reset();
    keymap_.reset();
    image_cache_.reset();
    text_system_.reset();
    // The Qt application goes last, after the services that were created on top of it.
    qt_.reset();
}

int App::run() {
    // Handles effects queued before the event loop starts.
    flush_effects();
    return QCoreApplication::exec();
}

void App::quit() {
    // Not QCoreApplication::quit(): Qt turns that into a request to close every window first and
    // cancels the quit when one refuses, and our windows answer close requests themselves (a
    // window that hides instead of closing would keep the loop running for ever).
    QCoreApplication::exit(0);
}

// ----- Entities

std::shared_ptr<detail::EntityHandle> App::new_entity_handle() {
    // Ids only count up, so a stale id finds no slot instead of a newer entity.
    return std::make_shared<detail::EntityHandle>(++last_entity_id_, refs_);
}

void App::reserve_entity(EntityId id, std::type_index type) {
    // The slot starts leased and without a value, so reading or updating an entity during its own
    // construction stops at the lease check before the null value is used.
    entities_.emplace(id, EntitySlot{nullptr, type, true});
}

void App::install_entity(EntityId id, std::unique_ptr<detail::AnyEntityValue> value) {
    // The id must have been reserved, as at throws for an unknown one.
    auto& slot = entities_.at(id);
    slot.value = std::move(value);
    slot.leased = false;
}

void App::abandon_entity(EntityId id) {
    entities_.erase(id);
}

// Hands out the value for one exclusive update, to be paired with end_lease. A missing entity, a
// wrong type or a second lease aborts the process. The reference is to the separately allocated
// value, not to its slot.
detail::AnyEntityValue& App::lease_entity(EntityId id, std::type_index type) {
    auto it = entities_.find(id);
    if (it == entities_.end()) {
        detail::fail_fast("uikit: update of " + entity_text(id, type) +
                          ", which does not exist in this App");
    }
    auto& slot = it->second;
    if (slot.type != type) {
        detail::fail_fast("uikit: " + entity_text(id, slot.type) + " updated as " +
                          type_name(type));
    }
    if (slot.leased) {
        detail::fail_fast("uikit: re-entrant update of " + entity_text(id, type) +
                          ": it is already being updated (or built)");
    }
    slot.leased = true;
    return *slot.value;
}

void App::end_lease(EntityId id) {
    // The entity may be gone by now, in which case there is nothing to unlock.
    if (auto it = entities_.find(id); it != entities_.end())
        it->second.leased = false;
}

// Also true while the entity is reserved but not yet installed, and false for an unknown id.
bool App::is_updating(EntityId id) const {
    auto it = entities_.find(id);
    return it != entities_.end() && it->second.leased;
}

const detail::AnyEntityValue& App::entity_value(EntityId id, std::type_index type) const {
    auto it = entities_.find(id);
    if (it == entities_.end()) {
        detail::fail_fast("uikit: read of " + entity_text(id, type) +
                          ", which does not exist in this App");
    }
    const auto& slot = it->second;
    if (slot.type != type)
        detail::fail_fast("uikit: " + entity_text(id, slot.type) + " read as " + type_name(type));
    if (slot.leased) {
        detail::fail_fast("uikit: read of " + entity_text(id, type) +
                          " while it is being updated (or built)");
    }
    return *slot.value;
}

// ----- Effects

void App::push_notify(EntityId id) {
    // Notifications are merged while one is pending: notifying 7, 7 and 9 queues two effects.
    // Events are not merged; each push_emit queues its own.
    if (pending_notify_.insert(id).second)
        effects_.push_back(NotifyEffect{id});
}

void App::push_emit(AnyEntity emitter, std::type_index type, std::shared_ptr<void> event) {
    effects_.push_back(EmitEffect{std::move(emitter), type, std::move(event)});
}

void App::defer(std::move_only_function<void(App&)> fn) {
    deferred_.push_back(std::move(fn));
    // A running update or flush will reach the queue by itself. Otherwise a flush is posted, so fn
    // does not run inside this call.
    if (update_depth_ == 0 && !flushing_)
        post([](App& app) { app.flush_effects(); });
}

void App::post(std::move_only_function<void(App&)> fn) {
    foreground_->poster().post(std::move(fn));
}

Poster App::poster() {
    return foreground_->poster();
}

bool App::is_ui_thread() const {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

void App::end_update() {
    // Only the outermost update flushes: with two nested updates the inner one brings the depth to
    // 1, the outer one to 0.
    if (--update_depth_ == 0)
        flush_effects();
}

void App::flush_effects() {
    // Listeners must not see a half-finished update, a nested call leaves its work to the loop
    // already running, and nothing is delivered once shutdown has reset alive_.
    if (update_depth_ > 0 || flushing_ || !alive_)
        return;
    flushing_ = true;
    // Clears the flag however the function is left; a flag stuck at true would block later
    // flushes.
    detail::ScopeExit done{[this] { flushing_ = false; }};
    while (true) {
        // Each step handles one kind of work and returns to the top, so the order is a priority:
        // effects, windows, releases, then one deferred function. A deferred function thus runs
        // only when the effects of the previous one have settled.
        if (!effects_.empty()) {
            // The effect is taken off the queue first because listeners may push new ones while it
            // is delivered.
            auto effect = std::move(effects_.front());
            effects_.pop_front();
            if (auto* notify = std::get_if<NotifyEffect>(&effect)) {
                // Cleared before delivery, so a listener that notifies the same entity again
                // queues a fresh effect.
                pending_notify_.erase(notify->id);
                deliver(notify->id, ListenerKind::Observe, typeid(void), nullptr);
                notified_for_windows_.push_back(notify->id);
            } else {
                auto& emitted = std::get<EmitEffect>(effect);
                deliver(emitted.emitter.id(), ListenerKind::Event, emitted.type,
                        emitted.event.get());
            }
            continue;
        }
        if (!notified_for_windows_.empty()) {
            // Windows get the collected ids in one batch after the effects have drained, and ids
            // added during the call go into the next batch.
            auto ids = std::exchange(notified_for_windows_, {});
            notify_windows_of_entities(*this, ids);
            continue;
        }
        if (refs_->has_released()) {
            release_entities(refs_->take_released());
            continue;
        }
        if (!deferred_.empty()) {
            auto fn = std::move(deferred_.front());
            deferred_.pop_front();
            fn(*this);
            continue;
        }
        break;
    }
}

Subscription App::add_listener(EntityId emitter, Listener listener) {
    const SubscriptionId id = ++last_subscription_id_;
    // Owner 0 means that no entity owns the listener. Otherwise the listener is also removed when
    // its owner is released.
    if (listener.owner != 0)
        owned_listeners_[listener.owner].push_back(id);
    listeners_[emitter].emplace(id, std::move(listener));
    listener_emitter_.emplace(id, emitter);
    return Subscription([alive = std::weak_ptr<bool>(alive_), this, id] {
        if (alive.lock())
            remove_listener(id);
    });
}

void App::remove_listener(SubscriptionId id) {
    auto emitter_it = listener_emitter_.find(id);
    if (emitter_it == listener_emitter_.end())
        return;
    const EntityId emitter = emitter_it->second;
    // deliver checks this index before each call, so erasing here is what stops a listener that
    // was already picked for the current round. Removing an id twice ends at the lookup above.
    listener_emitter_.erase(emitter_it);
    auto by_emitter = listeners_.find(emitter);
    if (by_emitter == listeners_.end())
        return;
    auto it = by_emitter->second.find(id);
    if (it == by_emitter->second.end())
        return;
    // Copied out because the erase below destroys the listener that holds it.
    const EntityId owner = it->second.owner;
    by_emitter->second.erase(it);
    if (by_emitter->second.empty())
        listeners_.erase(by_emitter);
    if (owner == 0)
        return;
    if (auto owned = owned_listeners_.find(owner); owned != owned_listeners_.end()) {
        std::erase(owned->second, id);
        if (owned->second.empty())
            owned_listeners_.erase(owned);
    }
}

void App::deliver(EntityId emitter, ListenerKind kind, std::type_index type, void* payload) {
    auto it = listeners_.find(emitter);
    if (it == listeners_.end())
        return;
    // Listeners may subscribe or unsubscribe while they run: call those registered now that
    // are still registered when their turn comes.
    std::vector<std::pair<SubscriptionId, std::shared_ptr<ListenerFn>>> targets;
    for (const auto& [id, listener] : it->second) {
        // The event type matters only for Event listeners; the other kinds are delivered with
        // typeid(void).
        if (listener.kind == kind && (kind != ListenerKind::Event || listener.event_type == type)) {
            // Sharing the function keeps it alive while it runs, even if it removes its own
            // subscription.
            targets.emplace_back(id, listener.fn);
        }
    }
    for (const auto& [id, fn] : targets) {
        if (!listener_emitter_.contains(id))
            continue;
        // A listener ends its own subscription by returning false.
        if (!(*fn)(*this, payload))
            remove_listener(id);
    }
}

void App::release_entities(const std::vector<EntityId>& ids) {
    for (EntityId id : ids) {
        // Extracting the node takes the entity out of the map while its value lives on in the node
        // until the end of this iteration. Release listeners get that value as payload, but
        // looking the id up no longer finds it.
        auto node = entities_.extract(id);
        pending_notify_.erase(id);
        // Release listeners (its own and those of observers) see the value before it goes.
        if (node && node.mapped().value)
            deliver(id, ListenerKind::Release, typeid(void), node.mapped().value.get());
        if (auto it = listeners_.find(id); it != listeners_.end()) {
            // The ids are copied first because remove_listener erases from the map being read, and
            // drops it entirely with its last entry.
            std::vector<SubscriptionId> registered;
            for (const auto& entry : it->second)
                registered.push_back(entry.first);
            for (SubscriptionId sid : registered)
                remove_listener(sid);
        }
        if (auto it = owned_listeners_.find(id); it != owned_listeners_.end()) {
            // Taken out of the index before the loop, so remove_listener finds no owner entry and
            // does not edit the list being walked.
            auto owned = std::move(it->second);
            owned_listeners_.erase(it);
            for (SubscriptionId sid : owned)
                remove_listener(sid);
        }
        // The value goes last; its handles to other entities may release them in turn.
    }
}

// ----- Globals

detail::AnyGlobal* App::find_global(std::type_index type) const {
    auto it = globals_.find(type);
    // The map keeps ownership; the pointer is valid until the global is replaced or the App shuts
    // down.
    return it == globals_.end() ? nullptr : it->second.get();
}

void App::store_global(std::type_index type, std::unique_ptr<detail::AnyGlobal> global) {
    // For a type stored for the first time the index creates an empty slot, and old is null.
    auto old = std::exchange(globals_[type], std::move(global));
    // `old` (a replaced global) is destroyed after the map holds the new value.
}

// ----- Services

BackgroundExecutor& App::background() {
    return *background_;
}
ForegroundExecutor& App::foreground() {
    return *foreground_;
}
TextSystem& App::text_system() {
    return *text_system_;
}
ImageCache& App::image_cache() {
    return *image_cache_;
}
Keymap& App::keymap() {
    return *keymap_;
}
ActionRegistry& App::actions() {
    return *actions_;
}
PlatformClipboard& App::clipboard() {
    return *clipboard_;
}
WindowRegistry& App::window_registry() {
    return *windows_;
}
std::optional<AnyDrag>& App::active_drag() {
    // Callers get the optional itself, so they start or end a drag by assigning or resetting it.
    return *active_drag_;
}
bool App::has_active_drag() const {
    return active_drag_->has_value();
}

}  // namespace qm::uikit
