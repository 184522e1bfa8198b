#pragma once

#include <exception>

namespace somvale {

// A camera backend call that did not finish within its limit. Any call of a backend's cameras and
// sessions may throw it; the backend's thread then counts as hung, and the service gives its objects
// up and starts again from fresh ones.
class CameraStalled final : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "the camera did not answer in time"; }
};

} // namespace somvale
