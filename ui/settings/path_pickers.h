#pragma once
// The folder and image-file fields of a settings form: the boxed path input, the browse button
// that lets the user choose the path with the system's dialog (core/shell/service/
// pick_sessions.h behind it), and for image fields the clear button.
//
// One pick per field: a click registers a new pick token under the field's key in the form's
// pending picks, with an active flag of its own, and runs the dialog on the background executor.
// The completion applies the result only while the form still holds that same token, its flag is
// set, the form is not locked, has the generation and lock count it had at the click and the
// field's input still holds the text it had then (an image pick also needs its window to be the
// host's visible main surface); the token is released and the pick leaves the picks in flight
// either way. Clear (image fields) clears the flag, so a dialog still open is ignored when it
// returns; the flag is also the pick's session flag, so the core stops a pick in
// progress with "文件选择会话已失效，已停止选择。" (as it does once the window is no longer its
// shown main window). A chosen path is put into the field's input and committed
// (commit_field_editor), an error becomes the form's notice, a cancel does nothing.
//
// UI thread only, except run_settings_pick_dialog.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/handles.h"
#include "ui/settings/settings_host.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// What a path field picks.
enum class SettingsPickKind : std::uint8_t {
    Folder,     // the folder picker "选择文件夹"
    ImageFile,  // the file picker "选择背景图片" with the image filter; the choice is staged
};

// What the background pick gets: the kind, the field's input text at the click (where the
// dialog starts), the window the dialog belongs to and the pick token, whose flag is the pick's
// session: cleared, the pick stops.
struct SettingsPickRequest {
    SettingsPickKind kind = SettingsPickKind::Folder;
    std::string start_path;
    platform::WindowId owner = 0;
    std::shared_ptr<std::atomic<bool>> token;
};

// A pick's result: the chosen (for images: the staged) path, none when cancelled, or an error
// text (the expired-session text among them).
using SettingsPickResult = Expected<std::optional<std::string>, std::string>;

// The dialog of one pick, run off the UI thread over the host's field pick session.
SettingsPickResult run_settings_pick_dialog(const SettingsHost& host,
                                            const SettingsPickRequest& request);

// The browse button's click for the field `key` (`image` true for an image field): unless the
// form is locked, the field has that kind and an input, the input is not composing (else the
// notice "请先完成输入法组合，再选择图片。" / "…再选择文件夹。") and no pick of the field is
// pending, registers a token, redraws and starts the pick.
void pick_settings_path(SettingsForm& form, const std::string& key, bool image,
                        uikit::Window& window, uikit::Context<SettingsForm>& cx);

// Clears the active flag of every pending pick of the form (a leave begins): each pick still
// running drops its result when it returns; the entries stay until their completions release
// them.
void deactivate_settings_picks(const SettingsForm& form, uikit::App& app);

// The clear button's click of an image field: unless the form is locked or the input composes,
// cancels a pending pick of the field, empties the input and commits the field.
void clear_settings_path(SettingsForm& form, const std::string& key, uikit::Window& window,
                         uikit::Context<SettingsForm>& cx);

// The editor of a Folder or ImageFile field: the boxed input (at least 170 px wide), the browse
// button "pick-" + key ("浏览…" / "Browse…", "选择中…" / "Choosing…" while a pick is pending) and,
// for an image field, the clear button "clear-" + key ("清除" / "Clear"). Without an input the
// read-only caption of the value.
uikit::AnyElement render_path_field_editor(SettingsForm& form, const Json& field,
                                           uikit::Window& window, uikit::Context<SettingsForm>& cx);

}  // namespace qm
