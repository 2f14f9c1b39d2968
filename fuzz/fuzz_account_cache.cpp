/*
 * Parses the input as JSON, rebuilds and normalizes a sync engine from it, then reads the
 * resulting state through the document view, the favorite sorting and a snapshot. The two format
 * errors are the accepted ways to refuse a cache; any other exception escapes and ends the run as
 * a finding.
 */
#include "core/account/favorite_order.h"
#include "core/account/sync_engine.h"
#include "core/account/sync_format_error.h"
#include "core/model/account_document.h"
#include "core/model/model_errors.h"
#include "platform/json/bounded_json.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// The account cache comes back from disk as any text: the engine rebuilt from it, the document
// repaired, and the favorites listed in every order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const nlohmann::ordered_json cache = parseJsonOrNull(
        QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!cache.is_object()) {
        return 0;
    }
    try {
        SyncEngine engine(cache);
        // Runs before the state is read, so the queries below see the repaired document.
        engine.normalize();
        const AccountState &document = engine.state();
        const AccountDocument view(document);
        (void)view.referencedStationIds();
        (void)view.recentStationIds();
        // Each id serves as its own name, so sorting needs no station lookup.
        const auto nameOf = [](const QString &id) { return id; };
        for (const char *sort : {"manual", "name", "added", "duration"}) {
            (void)favoriteorder::sortedStationIds(document, QString::fromLatin1(sort), std::nullopt,
                                                  nameOf);
            (void)favoriteorder::sortedStationIds(document, QString::fromLatin1(sort),
                                                  QStringLiteral("default"), nameOf);
        }
        (void)engine.snapshot().dump();
    } catch (const SyncFormatError &) {
    } catch (const AccountStateFormatError &) {
    }
    return 0;
}
