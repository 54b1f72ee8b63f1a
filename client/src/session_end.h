// How a session ends: why, when this side ended it by a failure of its own, in the words that its app hears, and how
// long its goodbye may take.
#pragma once

#include "base/src/clock.h"

namespace qn {

/// How long the side whose app ends a session goes on delivering what it had written, and its goodbye behind it. As
/// long as a viewer waits for any one message: the largest takes some 3 s under Wine on a busy machine. A peer that
/// takes longer holds nothing of this side's past it.
constexpr auto goodbye_deadline = 10s;

/// This side could not send one of its messages. The other side, which hears nothing more, only knows that the
/// session has ended.
constexpr auto unsendable_text = "no se pudo enviar un mensaje al otro equipo";

/// The session's task ended by an exception, such as running out of memory.
constexpr auto unexpected_failure_text = "fallo inesperado en este equipo";

} // namespace qn
