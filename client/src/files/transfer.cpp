#include "client/src/files/transfer.h"

#include "base/src/log.h"

namespace qn::files {

namespace {

constexpr log::Target logger{"qn_client::files"};

const char* text_for(TransferRefusal code) {
    using enum TransferRefusal;
    switch (code) {
    case Disabled: return "El otro equipo no acepta archivos (está desactivado en sus ajustes)";
    case ControlNotAllowed:
        return "El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes enviarle archivos";
    case TooBig: return "El archivo es demasiado grande";
    case DiskFull: return "No queda espacio en el disco del otro equipo";
    case Incomplete: return "El archivo ha llegado incompleto";
    default: return "El otro equipo no ha podido guardar el archivo";
    }
}

} // namespace

std::string size_limit_text(bool direct) {
    return direct ? "El archivo supera los 2 GB, el máximo por archivo"
                  : "Sin conexión directa, el máximo es 100 MB por archivo";
}

Refusal::Refusal(TransferRefusal reason) : text(text_for(reason)), code(reason) {}

Refusal save_error_text(std::error_code error) {
    logger.warn("incoming file", log::field("error", error.message()));
    return Refusal(error == std::errc::no_space_on_device ? TransferRefusal::DiskFull : TransferRefusal::SaveFailed);
}

} // namespace qn::files
