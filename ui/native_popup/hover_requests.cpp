#include "ui/native_popup/hover_requests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/util/json.h"
#include "core/util/utf.h"
#include "ui/native_popup/hover_image_source.h"
#include "ui/native_popup/hover_popup_host.h"

namespace qm {
namespace {

std::string text_of(std::string_view text) {
    return std::string(text);
}

// A scaled coordinate rounded half away from zero and clamped into the 32-bit range.
std::int64_t scaled(double scale, double value) {
    const double product = std::round(scale * value);
    constexpr auto kMin = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr auto kMax = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int64_t>(std::clamp(product, kMin, kMax));
}

std::int32_t clamped(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The generation check as a step of the image work: none to go on; else the request's answer
// (success: the preview was superseded; an error: the service closed).
std::optional<Expected<void, std::string>> stop_unless_current(HoverImageJobs& jobs,
                                                               std::uint64_t generation) {
    HoverGenerationCheck check = jobs.check_generation(generation);
    switch (check.state) {
        case HoverGenerationCheck::State::Current:
            return std::nullopt;
        case HoverGenerationCheck::State::Stale:
            return Expected<void, std::string>();
        case HoverGenerationCheck::State::Closed:
            return Expected<void, std::string>(std::unexpect, check.close_error.empty()
                                                                  ? text_of(kHoverServiceClosedText)
                                                                  : std::move(check.close_error));
    }
    return std::nullopt;
}

// The image file an address names, with the decoded image when the cache has it.
struct FetchedImage {
    std::string file;
    std::shared_ptr<const HoverImage> cached;
};

// The fetch job: the address resolved to its file, the file's key in this theme, and the cache
// looked up; none when the preview was superseded.
Expected<std::optional<FetchedImage>, std::string> fetch_hover_image(HoverImageJobs& jobs,
                                                                     const HoverPopupHost& host,
                                                                     std::uint64_t generation,
                                                                     std::string_view address,
                                                                     bool dark) {
    if (auto stop = stop_unless_current(jobs, generation)) {
        if (!*stop)
            return std::unexpected(std::move(stop->error()));
        return std::optional<FetchedImage>();
    }
    QM_ASSIGN_OR_RETURN(std::string file, resolve_hover_image_path(host, host.api_port(), address));
    QM_ASSIGN_OR_RETURN(const std::string key, hover_image_file_key(file, dark));
    if (auto stop = stop_unless_current(jobs, generation)) {
        if (!*stop)
            return std::unexpected(std::move(stop->error()));
        return std::optional<FetchedImage>();
    }
    return std::optional<FetchedImage>(FetchedImage{std::move(file), jobs.lookup_image(key)});
}

std::shared_ptr<const HoverPopupContent> make_content(
    std::string_view text, bool dark, std::shared_ptr<const HoverImage> image,
    std::shared_ptr<const HoverLinkOpener> opener) {
    HoverPopupText cut = hover_popup_text(text);
    return std::make_shared<const HoverPopupContent>(HoverPopupContent{
        .text = std::move(cut.text),
        .truncated = cut.truncated,
        .dark = dark,
        .image = std::move(image),
        .link_opener = std::move(opener),
    });
}

Expected<void, std::string> post_show(NativeHoverRequestService& service,
                                      const NativeHoverRequest& request,
                                      const HoverScreenRect& anchor,
                                      std::shared_ptr<const HoverPopupContent> content) {
    QM_TRY(service.show(HoverShowCommand{
        .content = std::move(content),
        .owner = request.owner,
        .anchor = anchor,
        .scale = request.scale,
        .generation = request.popup_generation,
    }));
    return {};
}

// The image of an image request: fetched under the fetch gate, decoded under the decode gate
// unless the cache had it. None when the preview was superseded.
Expected<std::optional<std::shared_ptr<const HoverImage>>, std::string> prepare_image(
    NativeHoverRequestService& service, const NativeHoverRequest& request,
    const HoverPopupHost& host) {
    using Answer = std::optional<std::shared_ptr<const HoverImage>>;
    HoverImageJobs& jobs = service.image_jobs();
    const std::uint64_t generation = request.popup_generation;
    std::optional<FetchedImage> fetched;
    {
        QM_ASSIGN_OR_RETURN(const HoverGatePermit permit, service.acquire_gate(HoverGate::fetch));
        if (auto stop = stop_unless_current(jobs, generation)) {
            if (!*stop)
                return std::unexpected(std::move(stop->error()));
            return Answer();
        }
        if (!request.image_path)
            return std::unexpected(text_of(kMissingHoverImageText));
        QM_TRY_ASSIGN(fetched,
                      fetch_hover_image(jobs, host, generation, *request.image_path, request.dark));
    }
    if (!fetched)
        return Answer();
    if (fetched->cached)
        return Answer(std::move(fetched->cached));

    QM_ASSIGN_OR_RETURN(const HoverGatePermit permit, service.acquire_gate(HoverGate::decode));
    if (auto stop = stop_unless_current(jobs, generation)) {
        if (!*stop)
            return std::unexpected(std::move(stop->error()));
        return Answer();
    }
    return load_hover_image(jobs, generation, fetched->file, request.dark);
}

}  // namespace

HoverGatePermit& HoverGatePermit::operator=(HoverGatePermit&& other) noexcept {
    if (this != &other) {
        if (release_)
            release_();
        release_ = std::exchange(other.release_, {});
    }
    return *this;
}

HoverGatePermit::~HoverGatePermit() {
    if (release_)
        release_();
}

NativeHoverRequestService::~NativeHoverRequestService() = default;

HoverPopupText hover_popup_text(std::string_view text) {
    const std::string_view kept = first_scalars(text, kHoverTextLimit);
    return {to_utf16(kept), kept.size() < text.size()};
}

std::shared_ptr<const HoverLinkOpener> make_hover_link_opener(
    std::shared_ptr<const HoverPopupHost> host) {
    return std::make_shared<const HoverLinkOpener>(
        [host = std::move(host)](std::string_view url) -> Expected<void, std::string> {
            // The shell's open-link request, in process: an empty link is refused as the
            // request's missing member is.
            if (url.empty())
                return std::unexpected(std::string("uri is required."));
            return host->open_link(url);
        });
}

Expected<HoverScreenRect, std::string> hover_request_anchor(
    const NativeHoverRequest& request, std::optional<ScreenPoint> client_origin) {
    if (request.captured) {
        const HoverScreenRect& a = request.anchor;
        if (a.left < a.right && a.top < a.bottom)
            return a;
        return std::unexpected(text_of(kInvalidCapturedHoverAnchorText));
    }
    if (!client_origin)
        return std::unexpected(text_of(kHoverOwnerUnavailableText));
    const double s = request.scale;
    if (!std::isfinite(request.x) || !std::isfinite(request.y) || !std::isfinite(request.width) ||
        !std::isfinite(request.height) || !(request.width > 0) || !(request.height > 0) ||
        !std::isfinite(s) || !(s > 0))
        return std::unexpected(text_of(kInvalidHoverAnchorText));
    const std::int64_t ox = client_origin->x;
    const std::int64_t oy = client_origin->y;
    return HoverScreenRect{
        clamped(ox + scaled(s, request.x)),
        clamped(oy + scaled(s, request.y)),
        clamped(ox + scaled(s, request.x + request.width)),
        clamped(oy + scaled(s, request.y + request.height)),
    };
}

Expected<void, std::string> submit_native_hover_request(
    NativeHoverRequestService& service, NativeHoverRequest& request,
    const std::shared_ptr<const HoverPopupHost>& host) {
    if (request.kind == NativeHoverKind::hide)
        return service.submit_hide(request.owner, request.ticket, request.hide_reason);

    QM_ASSIGN_OR_RETURN(const std::optional<std::uint64_t> generation,
                        service.begin_show(request.owner, request.ticket));
    if (!generation)
        return {};
    request.popup_generation = *generation;

    std::optional<ScreenPoint> origin;
    if (!request.captured)
        origin = service.client_origin(request.owner);
    QM_ASSIGN_OR_RETURN(const HoverScreenRect anchor, hover_request_anchor(request, origin));

    if (request.kind == NativeHoverKind::text) {
        return post_show(service, request, anchor,
                         make_content(request.text.value_or(std::string()), request.dark, nullptr,
                                      make_hover_link_opener(host)));
    }

    QM_ASSIGN_OR_RETURN(std::optional<std::shared_ptr<const HoverImage>> image,
                        prepare_image(service, request, *host));
    if (!image)
        return {};
    return post_show(service, request, anchor,
                     make_content(request.caption.value_or(std::string()), request.dark,
                                  std::move(*image), make_hover_link_opener(host)));
}

}  // namespace qm
