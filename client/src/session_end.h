// Why a session ends when this side ended it by a failure of its own, in the words that its app hears.
#pragma once

namespace qn {

/// This side could not send one of its messages. The other side, which hears nothing more, only knows that the
/// session has ended.
constexpr auto unsendable_text = "no se pudo enviar un mensaje al otro equipo";

/// The session's task ended by an exception, such as running out of memory.
constexpr auto unexpected_failure_text = "fallo inesperado en este equipo";

} // namespace qn
