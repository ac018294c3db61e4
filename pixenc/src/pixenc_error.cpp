#include "pixenc.h"

// Defined here so the type's identity lives in the library and a catch in the caller matches it.
PixencError::PixencError(const std::string &what) : std::runtime_error(what) {}
PixencError::~PixencError() = default;
