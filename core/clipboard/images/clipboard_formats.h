#pragma once
// The clipboard format names the program reads and writes beside the platform's fixed ones
// (platform/api/clipboard.h): one list for the capture and the payload builders, so that what
// is written is what is read back.

#include <string_view>

namespace qm {

// Bitmap formats, carried under these names by owners that offer them (X11 programs offer their
// images as MIME types, which the platform already hands over as "PNG").
inline constexpr std::string_view kDibV5Format = "CF_DIBV5";
inline constexpr std::string_view kDibFormat = "CF_DIB";
inline constexpr std::string_view kSourceUrlFormat = "Chromium internal source URL";
inline constexpr std::string_view kQqRichEditFormat = "QQ_Unicode_RichEdit_Format";
inline constexpr std::string_view kWeChatRichEditFormat = "WeChat_RichEdit_Format";
inline constexpr std::string_view kActionItemJsonFormat = "ulvoran-action-item-json";
inline constexpr std::string_view kActionDragItemFormat = "ulvoran-action-drag-item";
inline constexpr std::string_view kActionItemFormat = "ulvoran-action-item";
inline constexpr std::string_view kActionStepsFormat = "ulvoran-action-steps";
inline constexpr std::string_view kExcludeFromMonitorFormat =
    "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr std::string_view kSyncOriginFormat = "StowLark.SyncOrigin.v1";

}  // namespace qm
