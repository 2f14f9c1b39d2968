#pragma once

#include <mpv/client.h>

#include <QString>

/// The few libmpv functions the player uses, resolved when the first station is played, so that
/// start-up and an idle app never map libmpv and the many libraries it pulls in.
struct MpvLibrary {
    decltype(&::mpv_client_api_version) client_api_version = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_property) set_property = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_ret) command_ret = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;

    /// The library of the given file name (searched the way the dynamic linker does), loaded
    /// once per name and kept for the life of the process. Throws std::runtime_error with a
    /// text that names the library when it is missing, lacks a function or has another major
    /// API version than the one built against.
    [[nodiscard]] static const MpvLibrary &load(const QString &fileName);
};
