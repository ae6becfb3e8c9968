#include "core/host/service/runtime_status.h"

#include <string>

#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/launcher/link/launcher_session.h"
#include "core/util/utf.h"
#include "platform/api/platform.h"
#include "platform/api/system_info.h"

namespace qm {
namespace {

#ifdef NDEBUG
constexpr bool kIsDebugConfiguration = false;
#else
constexpr bool kIsDebugConfiguration = true;
#endif

#ifdef QM_BUILD_CONFIGURATION
constexpr std::string_view kBuildConfiguration = QM_BUILD_CONFIGURATION;
#else
constexpr std::string_view kBuildConfiguration;
#endif

std::optional<std::string> renderer_variable(const HostCore& host) {
    return host.platform->system->environment_variable(kUiRendererVariable);
}

}  // namespace

std::string_view ui_runtime_label(std::optional<std::string_view> renderer_variable) {
    if (renderer_variable && is_valid_utf8(*renderer_variable) &&
        *renderer_variable == kNativeRendererName) {
        return kNativeRuntimeLabel;
    }
    return kWebViewRuntimeLabel;
}

Json describe_launcher_pipe_status(const HostCore& host, std::string_view hint) {
    const std::shared_ptr<LauncherSession> session =
        host.services->launcher_sessions->pick_launcher_session();
    Json status = Json::object();
    status["connected"] = session != nullptr;
    status["pipes"] =
        Json::array({std::string(kLauncherPipeNames[0]), std::string(kLauncherPipeNames[1])});
    status["pipe"] = session ? session->pipe_name() : std::string(kLauncherPrimaryPipeName);
    status["hint"] = session ? std::string() : std::string(hint);
    return status;
}

Json describe_runtime_status(const HostCore& host) {
    const std::optional<std::string> renderer = renderer_variable(host);
    Json build = Json::object();
    build["fileVersion"] = std::string(kProgramVersion);
    build["assemblyVersion"] = std::string(kProgramVersion);
    build["isDebugConfiguration"] = kIsDebugConfiguration;
    build["buildConfiguration"] = std::string(kBuildConfiguration);
    build["runtime"] = std::string(ui_runtime_label(renderer));
    build["backend"] = std::string(kHostBackend);
    Json status = Json::object();
    status["stowLark"] = std::move(build);
    status["ulvoran"] = describe_launcher_pipe_status(host, kRuntimeStatusLauncherHint);
    return status;
}

}  // namespace qm
