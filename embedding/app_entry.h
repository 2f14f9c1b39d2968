#pragma once

// The one function that the App library exports. The host's engine looks it up by name and
// calls it once; the widget it returns is App's root, owned by the caller from then on. When App
// cannot start it returns nullptr and puts the reason, for the host to show, into `failure`.

#include <QtGlobal>

class BinaryMessenger;
class PluginRegistry;
class QString;
class QWidget;

extern "C" {

using QuillonAppEntry = QWidget *(*)(BinaryMessenger *messenger, PluginRegistry *registry,
                                     QString *failure);

Q_DECL_EXPORT QWidget *quillon_app_entry(BinaryMessenger *messenger, PluginRegistry *registry,
                                         QString *failure);
}

inline constexpr char kAppEntrySymbol[] = "quillon_app_entry";
