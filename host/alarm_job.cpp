/*
 * Builds an alarm job as a libplist tree and writes it out as XML. Every node is put into its
 * parent, which then owns it, so a single smart pointer on the root dictionary releases the whole
 * tree.
 */
#include "host/alarm_job.h"

#include <plist/plist.h>

#include <memory>
#include <stdexcept>

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

plist_t text(const QString &value) {
    // libplist copies the string, so the temporary UTF-8 array may go at the end of this
    // statement.
    return plist_new_string(value.toUtf8().constData());
}

} // namespace

QByteArray AlarmJob::toPropertyList() const {
    // Keys go in in the order the system's own writer prints them: sorted.
    const Plist job(plist_new_dict());
    plist_dict_set_item(job.get(), "Label", text(label));
    plist_dict_set_item(job.get(), "ProcessType", text(processType));
    plist_t arguments = plist_new_array();
    for (const QString &argument : programArguments) {
        plist_array_append_item(arguments, text(argument));
    }
    // The job dictionary owns the array from here on; freeing it separately would free it twice.
    plist_dict_set_item(job.get(), "ProgramArguments", arguments);
    plist_t interval = plist_new_dict();
    plist_dict_set_item(interval, "Day", plist_new_uint(std::uint64_t(day)));
    plist_dict_set_item(interval, "Hour", plist_new_uint(std::uint64_t(hour)));
    plist_dict_set_item(interval, "Minute", plist_new_uint(std::uint64_t(minute)));
    plist_dict_set_item(interval, "Month", plist_new_uint(std::uint64_t(month)));
    plist_dict_set_item(job.get(), "StartCalendarInterval", interval);

    char *xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(job.get(), &xml, &length);
    // The pointer starts out null, so it is still null when nothing was written.
    if (!xml) {
        throw std::runtime_error("The alarm job could not be written as a property list");
    }
    // QByteArray takes a copy, which lets libplist's own buffer be released on the next line.
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
}
