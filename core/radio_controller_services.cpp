/*
 * Defines the special members where the recorder's header is included, since destroying the
 * unique_ptr to the forward-declared StreamRecorder needs its full type.
 */
#include "core/radio_controller_services.h"

#include "recording/stream_recorder.h"

RadioControllerServices::RadioControllerServices() = default;
RadioControllerServices::RadioControllerServices(RadioControllerServices &&) noexcept = default;
RadioControllerServices &
RadioControllerServices::operator=(RadioControllerServices &&) noexcept = default;
RadioControllerServices::~RadioControllerServices() = default;
