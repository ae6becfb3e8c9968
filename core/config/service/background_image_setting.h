#pragma once
// The check of a picture named as the windows' background when the setting is written: the
// windows read that file again and again (every window, every request of the background route),
// so a name that is no readable picture is refused when it is set, before anything is stored.

#include <optional>
#include <string>
#include <string_view>

#include "core/config/forms/settings_form_sections.h"

namespace qm {

// The reason, in the language, why the file at `path` cannot be the background picture: not a
// picture type (png, jpg, jpeg, gif, bmp, webp), a name that does not open as a regular file
// (a FIFO, a device or a socket is never waited on), an empty file or one larger than the
// background picture's limit (kMaxBackgroundImageBytes), checked on the open descriptor; none
// when it can be.
std::optional<std::string> background_image_setting_refusal(std::string_view path,
                                                            FormLanguage language);

}  // namespace qm
