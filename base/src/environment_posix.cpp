#include "base/src/environment.h"

#include <cstdlib>

namespace qn {

bool has_environment_variable(const char* name) {
    return std::getenv(name) != nullptr;
}

} // namespace qn
