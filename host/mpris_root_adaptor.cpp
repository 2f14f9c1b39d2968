/*
 * Answers the bus with fixed program names and passes raise and quit requests to the service,
 * which emits them later as signals.
 */
#include "host/mpris_root_adaptor.h"

#include "host/mpris_service.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service), service_(service) {
}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("Quillon");
}

QString MprisRootAdaptor::desktopEntry() const {
    return QStringLiteral("quillon");
}

void MprisRootAdaptor::Raise() {
    service_->requestRaise();
}

void MprisRootAdaptor::Quit() {
    service_->requestQuit();
}
