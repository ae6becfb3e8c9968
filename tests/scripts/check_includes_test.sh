#!/usr/bin/env bash
# scripts/check-includes on small trees: each case writes a tree with one include and expects the
# check to pass or to name the crossing. The trees go under the test root.
set -euo pipefail
script="$1"
test_root="${STOWLARK_TEST_ROOT:?}"
work="$(mktemp -d "$test_root/check_includes.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0

# write_library <folder> <name> <deps>: a library of one source, <folder>/<name>.cpp, and its
# header.
write_library() {
    mkdir -p "$tree/$1"
    printf 'qm_library(%s\n    SOURCES\n        %s.cpp\n    DEPS %s)\n' "$2" "$2" "$3" \
        >"$tree/$1/CMakeLists.txt"
    printf '#pragma once\n' >"$tree/$1/$2.h"
    printf '#include "%s/%s.h"\n' "$1" "$2" >"$tree/$1/$2.cpp"
}

# run_case <name> <expected: pass or the crossing's text> <file> <include>
run_case() {
    local output status=0
    printf '#include "%s"\n' "$4" >>"$tree/$3"
    output="$("$tree/scripts/check-includes" 2>&1)" || status=$?
    if [[ "$2" == pass ]]; then
        if [[ $status -ne 0 ]]; then
            echo "FAIL $1: expected no crossing, got: $output"
            failures=$((failures + 1))
        fi
    elif [[ $status -eq 0 || "$output" != *"$2"* ]]; then
        echo "FAIL $1: expected \"$2\", got (status $status): $output"
        failures=$((failures + 1))
    fi
}

new_tree() {
    tree="$work/$1"
    mkdir -p "$tree/scripts" "$tree/platform" "$tree/bridge" "$tree/http" "$tree/uikit"
    cp "$script" "$tree/scripts/check-includes"
    write_library core/util qm_util ""
    write_library core/model qm_core_model "qm_util"
    write_library core/store qm_store "qm_util"
    write_library core/host qm_host "qm_core_model qm_util"
    write_library core/history/service qm_history_service "qm_host qm_util"
    write_library core/commands/service qm_commands_service "qm_host"
    write_library core/config/ui_language qm_config_ui_language "qm_util"
    write_library ui/widgets qm_ui_widgets "qm_config_ui_language qm_util"
}

new_tree linked
run_case "a header of a linked library" pass core/host/qm_host.cpp core/model/qm_core_model.h
new_tree through
run_case "a header of a library linked through another" pass \
    core/history/service/qm_history_service.cpp core/model/qm_core_model.h
new_tree unlinked
run_case "a header of a library not linked" \
    "core/store/qm_store.h (qm_store) is not linked by qm_host" \
    core/host/qm_host.cpp core/store/qm_store.h
new_tree services
run_case "a service that the including service does not link" \
    "(qm_commands_service) is not linked by qm_history_service" \
    core/history/service/qm_history_service.cpp core/commands/service/qm_commands_service.h
new_tree two_in_folder
printf 'qm_library(qm_commands_verbs\n    SOURCES\n        verbs.cpp\n    DEPS qm_host)\n' \
    >>"$tree/core/commands/service/CMakeLists.txt"
printf '#pragma once\n' >"$tree/core/commands/service/shared.h"
run_case "a header that belongs to no one library" "belongs to no one library" \
    core/commands/service/shared.h core/util/qm_util.h
new_tree widgets_host
run_case "ui/widgets including the host" "crosses the rule" \
    ui/widgets/qm_ui_widgets.cpp core/host/qm_host.h
# A window asks the host through its typed host, which ui/app implements over the host: the
# window's folder never includes the host, while the native layer and ui/app may.
new_tree window_host
write_library ui/quick_paste qm_ui_quick_paste "qm_host qm_util"
run_case "a window including the host" "crosses the rule" \
    ui/quick_paste/qm_ui_quick_paste.cpp core/host/qm_host.h
new_tree window_service
write_library ui/quick_paste qm_ui_quick_paste "qm_history_service qm_util"
run_case "a window calling a service" pass \
    ui/quick_paste/qm_ui_quick_paste.cpp core/history/service/qm_history_service.h
new_tree native_host
write_library ui/native qm_ui_native "qm_host qm_util"
run_case "the native layer including the host" pass ui/native/qm_ui_native.cpp core/host/qm_host.h
new_tree app_host
write_library ui/app qm_app "qm_host qm_util"
run_case "ui/app including the host" pass ui/app/qm_app.cpp core/host/qm_host.h
new_tree widgets_language
run_case "ui/widgets choosing a text by the UI language" pass \
    ui/widgets/qm_ui_widgets.cpp core/config/ui_language/qm_config_ui_language.h
new_tree widgets_theme
write_library ui/preview qm_ui_preview "qm_util"
write_library ui/theme qm_ui_theme "qm_ui_preview qm_util"
write_library ui/widgets qm_ui_widgets "qm_ui_theme qm_config_ui_language qm_util"
run_case "ui/widgets drawing with the theme colours" pass \
    ui/widgets/qm_ui_widgets.cpp ui/theme/qm_ui_theme.h
new_tree widgets_native
write_library ui/native qm_ui_native "qm_util"
write_library ui/widgets qm_ui_widgets "qm_ui_native qm_util"
run_case "ui/widgets including the native layer" "crosses the rule" \
    ui/widgets/qm_ui_widgets.cpp ui/native/qm_ui_native.h
# No include names the host, but the link does: the components would reach it all the same.
new_tree widgets_linking_host
write_library ui/native qm_ui_native "qm_host"
write_library ui/widgets qm_ui_widgets "qm_ui_native qm_util"
run_case "ui/widgets linking the host through another library" \
    "qm_ui_widgets reaches the host (qm_ui_widgets -> qm_ui_native -> qm_host)" \
    ui/widgets/qm_ui_widgets.cpp core/util/qm_util.h
# Two libraries of one folder: the toasts below the host services, the verbs above them. The
# link graph has no cycle, but the folders include each other.
new_tree folder_cycle
write_library core/host/service qm_host_service "qm_commands_service qm_host"
printf 'qm_library(qm_commands_verbs\n    SOURCES\n        verbs.cpp\n    DEPS qm_host_service)\n' \
    >>"$tree/core/commands/service/CMakeLists.txt"
printf '#pragma once\n' >"$tree/core/commands/service/verbs.h"
printf '#include "core/host/service/qm_host_service.h"\n' >"$tree/core/commands/service/verbs.cpp"
run_case "service folders that include each other" \
    "service folders include each other in a cycle: core/commands/service -> core/host/service -> core/commands/service" \
    core/host/service/qm_host_service.cpp core/commands/service/qm_commands_service.h
new_tree folder_cycle_steps
write_library core/host/service qm_host_service "qm_commands_service qm_host"
printf 'qm_library(qm_commands_verbs\n    SOURCES\n        verbs.cpp\n    DEPS qm_host_service)\n' \
    >>"$tree/core/commands/service/CMakeLists.txt"
printf '#pragma once\n' >"$tree/core/commands/service/verbs.h"
printf '#include "core/host/service/qm_host_service.h"\n' >"$tree/core/commands/service/verbs.cpp"
run_case "the includes that make a folder cycle" \
    "core/commands/service/verbs.cpp:1: core/host/service/qm_host_service.h" \
    core/host/service/qm_host_service.cpp core/commands/service/qm_commands_service.h
# The same libraries with the verbs in a folder of their own: the folder graph is the link graph.
new_tree folder_of_its_own
write_library core/host/service qm_host_service "qm_commands_service qm_host"
write_library core/commands/service/verbs qm_commands_verbs "qm_host_service"
printf '#include "core/host/service/qm_host_service.h"\n' \
    >>"$tree/core/commands/service/verbs/qm_commands_verbs.cpp"
run_case "a library above the host services in a folder of its own" pass \
    core/host/service/qm_host_service.cpp core/commands/service/qm_commands_service.h

[[ $failures -eq 0 ]]
