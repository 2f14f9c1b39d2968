/*
 * Filters the snack bars at every depth below the root by isVisibleTo(), so a hidden root works
 * too.
 */
#include "tests/ui/support/visible_snack_bars.h"

#include "ui/shell/snack_bar.h"

QList<SnackBar *> visibleSnackBars(const QWidget &root) {
    QList<SnackBar *> shown;
    for (SnackBar *bar : root.findChildren<SnackBar *>()) {
        if (bar->isVisibleTo(&root)) {
            shown.append(bar);
        }
    }
    return shown;
}
