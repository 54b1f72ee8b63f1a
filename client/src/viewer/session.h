// The viewer's side of an established session: reads the host's messages and hands each to the app, to the shared
// state or to a helping task. Runs in the session task, and reads nothing while a callback runs.
#pragma once

#include "client/src/delegates.h"
#include "client/src/viewer/shared.h"
#include "proto/src/e2e.h"

namespace qn::viewer {

constexpr auto no_answer_text = "el otro equipo no ha respondido";

inline Error identity_error() {
    return Error("No se pudo verificar la identidad del otro equipo");
}

/// The way to the host, after the opening messages.
struct PeerLink {
    quic::BiStream stream;
    SessionKeys keys;
    bool direct;
};

/// Gives the reason for an orderly end.
Task<Result<std::string>> run_session(PeerLink link, SessionQueues queues, std::shared_ptr<ViewerDelegate> delegate,
                                      std::shared_ptr<ViewerShared> shared);

} // namespace qn::viewer
