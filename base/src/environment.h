// The process's environment as it is now, with what the app has changed since the library was loaded.
#pragma once

namespace qn {

/// Also when its value is empty.
bool has_environment_variable(const char* name);

} // namespace qn
