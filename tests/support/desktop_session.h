#pragma once

/// A desktop of the test's own for tests that need what the offscreen platform lacks (D-Bus tray
/// icons, the accessibility bridge): Qt on X11 in an X server (xvfb-run) and a D-Bus session bus
/// (dbus-run-session), both ending with the test.
namespace desktopsession {

/// Called first in main(), before the application object: unless this program already runs in
/// such a desktop, runs it again inside a new one with the same arguments, and does not return.
/// When dbus-run-session or xvfb-run is missing, it returns and the program runs as it is.
void enter(int argc, char *argv[]);

/// Whether this program runs in a desktop that enter() made.
[[nodiscard]] bool active();

} // namespace desktopsession
