#include "client/src/win/render.h"

namespace qn {

CoreResult<std::shared_ptr<VideoRenderer>> VideoRenderer::create() {
    return network_error("la pantalla remota solo se puede mostrar en Windows");
}

} // namespace qn
