/*
 * Opens libmpv at run time and hands out a table of pointers to its functions. load() returns the
 * table already built for a name or has open() build it: dlopen, one resolve() per function, then
 * the version check. A failure in these steps leaves as a BilingualFailure before a table is
 * stored, so the next load() of that name tries again.
 */
#include "platform/mpv_library.h"

#include "platform/bilingual_text.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Function is deduced from the table's field, so the cast takes its type from mpv/client.h.
// Throwing at the first missing symbol keeps null pointers out of a finished table.
template <typename Function>
void resolve(void *handle, const std::string &library, const char *name, Function &function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function) {
        const QString file = QString::fromStdString(library);
        const QString symbol = QString::fromLatin1(name);
        throw BilingualFailure(QStringLiteral("音频库 %1 缺少 %2").arg(file, symbol),
                               QStringLiteral("The audio library %1 lacks %2").arg(file, symbol));
    }
}

MpvLibrary open(const std::string &fileName) {
    // Never unloaded: mpv's threads and atexit handlers may still run code from it.
    void *handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Fetched once and kept, since dlerror() clears its text on returning it.
        const char *error = dlerror();
        const QString file = QString::fromStdString(fileName);
        const QString reason = QString::fromLocal8Bit(error ? error : "not found");
        throw BilingualFailure(
            QStringLiteral("无法载入音频库 %1：%2").arg(file, reason),
            QStringLiteral("Cannot load the audio library %1: %2").arg(file, reason));
    }
    MpvLibrary lib;
    resolve(handle, fileName, "mpv_client_api_version", lib.client_api_version);
    resolve(handle, fileName, "mpv_create", lib.create);
    resolve(handle, fileName, "mpv_initialize", lib.initialize);
    resolve(handle, fileName, "mpv_terminate_destroy", lib.terminate_destroy);
    resolve(handle, fileName, "mpv_set_option_string", lib.set_option_string);
    resolve(handle, fileName, "mpv_set_property", lib.set_property);
    resolve(handle, fileName, "mpv_get_property", lib.get_property);
    resolve(handle, fileName, "mpv_observe_property", lib.observe_property);
    resolve(handle, fileName, "mpv_set_wakeup_callback", lib.set_wakeup_callback);
    resolve(handle, fileName, "mpv_command", lib.command);
    resolve(handle, fileName, "mpv_command_ret", lib.command_ret);
    resolve(handle, fileName, "mpv_command_async", lib.command_async);
    resolve(handle, fileName, "mpv_free_node_contents", lib.free_node_contents);
    resolve(handle, fileName, "mpv_wait_event", lib.wait_event);
    resolve(handle, fileName, "mpv_error_string", lib.error_string);
    // The major version sits above the low 16 bits: 2.1 is 0x20001 and shifts down to 2, so 2.1
    // and 2.3 match each other but 1.109 does not.
    if ((lib.client_api_version() >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        const QString file = QString::fromStdString(fileName);
        throw BilingualFailure(
            QStringLiteral("音频库 %1 的接口版本不兼容").arg(file),
            QStringLiteral("The audio library %1 has an incompatible API version").arg(file));
    }
    return lib;
}

} // namespace

const MpvLibrary &MpvLibrary::load(const QString &fileName) {
    // Only the UI thread loads it; the lock keeps a second caller honest anyway.
    static std::mutex mutex;
    static std::map<std::string, MpvLibrary> loaded;
    const std::lock_guard lock(mutex);
    const std::string name = fileName.toStdString();
    if (const auto it = loaded.find(name); it != loaded.end()) {
        return it->second;
    }
    // Entries are never erased and a map keeps its nodes in place, so the returned reference stays
    // good while other names are added.
    return loaded.emplace(name, open(name)).first->second;
}
