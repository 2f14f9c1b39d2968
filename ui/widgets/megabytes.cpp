/*
 * Formats bytes as MiB: 1572864 becomes "1.50", with no unit appended.
 */
#include "ui/widgets/megabytes.h"

namespace {

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

} // namespace

QString megabytes(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / kBytesPerMegabyte, 'f', 2);
}
