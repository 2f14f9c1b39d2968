#pragma once

#include <stdexcept>

/// The App library could not be loaded, lacks its entry, or its entry gave no widget.
class AppLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
