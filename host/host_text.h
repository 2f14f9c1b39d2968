#pragma once

#include <QString>

/// A text of the host's own in the desktop's language: `zh` on a Chinese desktop, `en` on any
/// other. The host keeps no catalogue; App's texts follow App's language setting.
[[nodiscard]] QString hostText(const char *zh, const char *en);
