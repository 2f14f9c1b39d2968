// What a screen reader reads of one program over the accessibility bus (AT-SPI), through the
// client library that screen readers use, from a process apart from the program (a program
// cannot answer its own calls while it waits for them). For every object of the program's tree
// it prints one JSON line: its role, its name and, when it offers the text interface, its text.
// The entries of lists and tables are left out; a screen reader meets them one by one.
//
//   quillon_atspi_reader <process id>
//
// Exits with 0 when the program was read, 1 when no program with that id is on the bus (yet),
// and 2 on a wrong call.
#include <atspi/atspi.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Long enough for a program that is busy on a loaded machine; the test bounds the whole read.
constexpr int kCallTimeoutMs = 20000;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Ref = std::unique_ptr<T, ObjectUnref>;

// Takes a text the library hands over, and drops the error of a call that failed: an object
// that vanished while it was read reads as empty rather than ending the walk.
std::string taken(gchar *text, GError **error) {
    g_clear_error(error);
    const std::unique_ptr<gchar, decltype(&g_free)> held(text, &g_free);
    return held ? std::string(held.get()) : std::string();
}

bool holdsEntries(AtspiRole role) {
    return role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX || role == ATSPI_ROLE_TABLE ||
           role == ATSPI_ROLE_TREE || role == ATSPI_ROLE_TREE_TABLE;
}

void print(AtspiAccessible *object) {
    GError *error = nullptr;
    nlohmann::ordered_json line;
    line["role"] = taken(atspi_accessible_get_role_name(object, &error), &error);
    line["name"] = taken(atspi_accessible_get_name(object, &error), &error);
    if (const Ref<AtspiText> text{atspi_accessible_get_text_iface(object)}) {
        line["text"] = taken(atspi_text_get_text(text.get(), 0, -1, &error), &error);
    }
    std::puts(line.dump().c_str());
}

void walk(AtspiAccessible *object) {
    print(object);
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    g_clear_error(&error);
    if (holdsEntries(role)) {
        return;
    }
    const gint count = atspi_accessible_get_child_count(object, &error);
    g_clear_error(&error);
    for (gint index = 0; index < count; ++index) {
        const Ref<AtspiAccessible> child{
            atspi_accessible_get_child_at_index(object, index, &error)};
        g_clear_error(&error);
        if (child) {
            walk(child.get());
        }
    }
}

// Reads the program with process id `pid`; false when it is not on the bus.
bool read(long pid) {
    const Ref<AtspiAccessible> desktop{atspi_get_desktop(0)};
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop.get(), &error);
    g_clear_error(&error);
    for (gint index = 0; index < count; ++index) {
        const Ref<AtspiAccessible> application{
            atspi_accessible_get_child_at_index(desktop.get(), index, &error)};
        g_clear_error(&error);
        if (!application) {
            continue;
        }
        const guint id = atspi_accessible_get_process_id(application.get(), &error);
        g_clear_error(&error);
        if (static_cast<long>(id) == pid) {
            walk(application.get());
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[]) {
    char *end = nullptr;
    const long pid = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (pid <= 0 || end == nullptr || *end != '\0') {
        std::fputs("usage: quillon_atspi_reader <process id>\n", stderr);
        return 2;
    }
    if (atspi_init() > 1) {
        std::fputs("quillon_atspi_reader: no accessibility bus\n", stderr);
        return 1;
    }
    atspi_set_timeout(kCallTimeoutMs, -1);
    const bool found = read(pid);
    std::fflush(stdout);
    atspi_exit();
    return found ? 0 : 1;
}
