#pragma once

#include "ui/search/facet_option.h"

#include <QFuture>
#include <QList>
#include <QString>

/// The option list of `kind` ("country" or "language") that ships with the app, from the file
/// "assets/<kind>.json". Each kind is read at most once per process: every call returns the
/// same pending list, and one that failed (a missing or malformed file, FacetFormatError) stays
/// failed until the app restarts.
[[nodiscard]] QFuture<QList<FacetOption>> facetOptionsFor(const QString &kind);

/// Makes the search dialog's resources (the option files, the dropdown arrow) available; the
/// first call does it, later ones do nothing.
void registerSearchResources();
