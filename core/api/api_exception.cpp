/*
 * Takes the two texts by value and moves them into the members.
 */
#include "core/api/api_exception.h"

ApiException::ApiException(int statusCode, QString message, QString code)
    : statusCode_(statusCode), message_(std::move(message)), code_(std::move(code)) {
}
