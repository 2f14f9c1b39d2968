#pragma once

#include <QTest>

#include <nlohmann/json.hpp>

namespace QTest {
// Failure messages show the JSON text.
template <> inline char *toString(const nlohmann::ordered_json &value) {
    return qstrdup(value.dump().c_str());
}
} // namespace QTest
