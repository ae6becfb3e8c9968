#include "platform/linux/portal_file_chooser.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>

#include "core/util/atomic_file.h"
#include "platform/linux/file_dialog_requests.h"
#include "platform/linux/sd_bus_helpers.h"

namespace qm::platform {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// One Response signal as received: who sent it, on which Request, and what it said.
struct Response {
    std::string sender;
    std::string path;
    bool readable = false;
    std::uint32_t code = 0;
    std::vector<std::string> uris;
};

// What the signal handlers saw while the dialog was open.
struct WaitState {
    std::vector<Response> responses;
    bool portal_gone = false;
};

std::string text_or_empty(const char* text) {
    return text ? std::string(text) : std::string();
}

// Reads "u a{sv}" and keeps "uris" (as) of the results.
bool read_response(sd_bus_message* message, Response& response) {
    if (sd_bus_message_read(message, "u", &response.code) < 0 ||
        sd_bus_message_enter_container(message, 'a', "{sv}") < 0) {
        return false;
    }
    while (true) {
        const int entered = sd_bus_message_enter_container(message, 'e', "sv");
        if (entered < 0) {
            return false;
        }
        if (entered == 0) {
            break;
        }
        const char* key = nullptr;
        if (sd_bus_message_read(message, "s", &key) < 0) {
            return false;
        }
        if (std::string_view(key) == "uris") {
            char** uris = nullptr;
            if (sd_bus_message_enter_container(message, 'v', "as") < 0 ||
                sd_bus_message_read_strv(message, &uris) < 0) {
                return false;
            }
            for (char** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
                response.uris.emplace_back(*uri);
                free(*uri);
            }
            free(uris);
            if (sd_bus_message_exit_container(message) < 0) {
                return false;
            }
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return false;
        }
        if (sd_bus_message_exit_container(message) < 0) {
            return false;
        }
    }
    return sd_bus_message_exit_container(message) >= 0;
}

int on_response(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto& state = *static_cast<WaitState*>(userdata);
    Response response;
    response.sender = text_or_empty(sd_bus_message_get_sender(message));
    response.path = text_or_empty(sd_bus_message_get_path(message));
    response.readable = read_response(message, response);
    state.responses.push_back(std::move(response));
    return 0;
}

int on_owner_changed(sd_bus_message* message, void* userdata, sd_bus_error*) {
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) >= 0 &&
        std::string_view(name) == kPortalName && std::string_view(new_owner).empty()) {
        static_cast<WaitState*>(userdata)->portal_gone = true;
    }
    return 0;
}

// A fresh handle token: letters and digits only, as an object path element needs.
std::string new_handle_token() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string token = "quillmarsh";
    for (int i = 0; i < 16; ++i) {
        token += "0123456789abcdef"[digit(device)];
    }
    return token;
}

// Appends one "{sv}" entry whose variant holds a basic value.
template <typename T>
int append_option(sd_bus_message* message, const char* key, const char* type, T value) {
    return sd_bus_message_append(message, "{sv}", key, type, value);
}

int append_filters(sd_bus_message* message, const std::vector<PortalFilter>& filters) {
    int r = sd_bus_message_open_container(message, 'e', "sv");
    r = r < 0 ? r : sd_bus_message_append(message, "s", "filters");
    r = r < 0 ? r : sd_bus_message_open_container(message, 'v', "a(sa(us))");
    r = r < 0 ? r : sd_bus_message_open_container(message, 'a', "(sa(us))");
    for (const PortalFilter& filter : filters) {
        r = r < 0 ? r : sd_bus_message_open_container(message, 'r', "sa(us)");
        r = r < 0 ? r : sd_bus_message_append(message, "s", filter.name.c_str());
        r = r < 0 ? r : sd_bus_message_open_container(message, 'a', "(us)");
        for (const std::string& glob : filter.globs) {
            r = r < 0 ? r : sd_bus_message_append(message, "(us)", 0U, glob.c_str());
        }
        r = r < 0 ? r : sd_bus_message_close_container(message);
        r = r < 0 ? r : sd_bus_message_close_container(message);
    }
    r = r < 0 ? r : sd_bus_message_close_container(message);
    r = r < 0 ? r : sd_bus_message_close_container(message);
    return r < 0 ? r : sd_bus_message_close_container(message);
}

// The folder as the portal takes it: bytes with a final NUL.
int append_folder(sd_bus_message* message, const std::string& folder) {
    int r = sd_bus_message_open_container(message, 'e', "sv");
    r = r < 0 ? r : sd_bus_message_append(message, "s", "current_folder");
    r = r < 0 ? r : sd_bus_message_open_container(message, 'v', "ay");
    r = r < 0 ? r : sd_bus_message_append_array(message, 'y', folder.c_str(), folder.size() + 1);
    r = r < 0 ? r : sd_bus_message_close_container(message);
    return r < 0 ? r : sd_bus_message_close_container(message);
}

int append_call(sd_bus_message* message, const PortalOpenFileCall& call) {
    int r = sd_bus_message_append(message, "ss", call.parent_window.c_str(), call.title.c_str());
    r = r < 0 ? r : sd_bus_message_open_container(message, 'a', "{sv}");
    r = r < 0 ? r : append_option(message, "handle_token", "s", call.handle_token.c_str());
    r = r < 0 ? r : append_option(message, "modal", "b", static_cast<int>(call.modal));
    r = r < 0 ? r : append_option(message, "multiple", "b", static_cast<int>(call.multiple));
    r = r < 0 ? r : append_option(message, "directory", "b", static_cast<int>(call.directory));
    if (!call.filters.empty()) {
        r = r < 0 ? r : append_filters(message, call.filters);
    }
    if (call.current_folder) {
        r = r < 0 ? r : append_folder(message, *call.current_folder);
    }
    return r < 0 ? r : sd_bus_message_close_container(message);
}

std::unexpected<PortalFailure> unanswered(std::string message) {
    return std::unexpected(PortalFailure{true, std::move(message)});
}

std::unexpected<PortalFailure> failed(std::string message) {
    return std::unexpected(PortalFailure{false, std::move(message)});
}

}  // namespace

Expected<DialogAnswer, PortalFailure> run_portal_open_file(std::string_view bus_address,
                                                           const OpenDialogRequest& request,
                                                           std::chrono::milliseconds call_limit) {
    auto connected = connect_bus(std::string(bus_address));
    if (!connected) {
        return unanswered(std::move(connected.error()));
    }
    const BusHandle bus = std::move(*connected);

    // Every Response the portal sends is watched from before the call, so that none can be
    // missed when the portal answers at once, also on a Request path other than the one the
    // token gives (older portals chose their own); the path the call returns picks ours.
    WaitState state;
    const PortalOpenFileCall call = portal_open_file_call(request, new_handle_token());
    sd_bus_slot* raw_slot = nullptr;
    int r = sd_bus_match_signal(bus.get(), &raw_slot, kPortalName, nullptr, kRequestInterface,
                                "Response", on_response, &state);
    const SlotHandle response_slot(raw_slot);
    raw_slot = nullptr;
    const std::string owner_rule = std::string(
                                       "type='signal',sender='org.freedesktop.DBus',"
                                       "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                                       "arg0='") +
                                   kPortalName + "'";
    r = r < 0
            ? r
            : sd_bus_add_match(bus.get(), &raw_slot, owner_rule.c_str(), on_owner_changed, &state);
    const SlotHandle owner_slot(raw_slot);
    if (r < 0) {
        return unanswered("cannot watch the session bus: " + os_error_text(-r));
    }

    sd_bus_message* raw_message = nullptr;
    r = sd_bus_message_new_method_call(bus.get(), &raw_message, kPortalName, kPortalPath,
                                       kFileChooserInterface, "OpenFile");
    const MessageHandle message(raw_message);
    r = r < 0 ? r : append_call(message.get(), call);
    if (r < 0) {
        return failed("cannot build the file chooser call: " + os_error_text(-r));
    }
    BusError error;
    sd_bus_message* raw_reply = nullptr;
    const auto limit_us = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(call_limit).count());
    r = sd_bus_call(bus.get(), message.get(), limit_us, error.get(), &raw_reply);
    const MessageHandle reply(raw_reply);
    if (r < 0) {
        return unanswered("no desktop portal file chooser answers (" + error.text(r) + ")");
    }
    const char* handle = nullptr;
    if (sd_bus_message_read(reply.get(), "o", &handle) < 0) {
        return failed("the desktop portal's answer to OpenFile is not a request handle");
    }
    // Only the connection that took the call may end it: a signal from anyone else on the bus
    // does not count.
    const std::string portal = text_or_empty(sd_bus_message_get_sender(reply.get()));
    const std::string request_path(handle);

    while (true) {
        for (const Response& response : state.responses) {
            if (response.sender != portal || response.path != request_path) {
                continue;
            }
            if (!response.readable) {
                return failed("the desktop portal's file chooser response cannot be read");
            }
            if (response.code == 1) {
                return DialogAnswer();
            }
            if (response.code != 0) {
                return failed(
                    "the desktop portal ended the file chooser without a choice "
                    "(response " +
                    std::to_string(response.code) + ")");
            }
            std::vector<DialogItem> items;
            for (const std::string& uri : response.uris) {
                items.push_back(path_from_file_uri(uri));
            }
            return DialogAnswer(std::move(items));
        }
        if (state.portal_gone) {
            return failed(
                "the desktop portal left the session bus while its file chooser was "
                "open");
        }
        r = sd_bus_process(bus.get(), nullptr);
        if (r > 0) {
            continue;
        }
        if (r == 0) {
            r = sd_bus_wait(bus.get(), UINT64_MAX);
        }
        if (r < 0 && r != -EINTR) {
            return failed("the session bus failed while the file chooser was open: " +
                          os_error_text(-r));
        }
    }
}

}  // namespace qm::platform
