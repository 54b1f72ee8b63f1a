#include "base/src/environment.h"

#include <windows.h>

namespace qn {

// Not getenv, which reads the C runtime's own copy. The size that comes back counts the closing zero.
bool has_environment_variable(const char* name) {
    return GetEnvironmentVariableA(name, nullptr, 0) != 0;
}

} // namespace qn
