#pragma once
// Inside uikit only: the families text is drawn with, shared by the UI thread's text system and
// the canvases of other threads. Safe on any thread (Qt's font database locks itself) while a
// QGuiApplication exists.

#include <QStringList>
#include <string>
#include <string_view>

namespace qm::uikit::detail {

// The family drawn when the one asked for is not installed.
inline constexpr std::string_view kFallbackFontFamily = "DejaVu Sans";
// Where ideographs come from when the family lacks them.
inline constexpr std::string_view kCjkFontFamily = "Noto Sans CJK SC";

// `name` when that family is installed, else the fallback family.
std::string resolve_installed_family(std::string_view name);
// The families, in order, that draw text asked in `name`: its resolved family, the fallback
// family (when not already first) and the CJK family (when installed).
QStringList font_family_list(std::string_view name);

}  // namespace qm::uikit::detail
