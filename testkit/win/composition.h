// Composition surfaces and the swap chains made for them, which Wine lacks, as Windows documents them: a surface is
// named by a kernel handle that its owner closes, and shows what its swap chain presents. It takes one swap chain at a
// time, and Direct3D destroys a released swap chain only once its device's immediate context has had its state cleared
// and has then been flushed. Any thread may use them.
#pragma once

#include <memory>

#include <dcomptypes.h>
#include <dxgi1_3.h>

#include "base/src/locked.h"
#include "client/src/win/com.h"

namespace qn::testkit {

struct CompositionSurface {
    DWORD access;                                 ///< `COMPOSITIONOBJECT_READ` and `_WRITE`, as the handle was made
    Locked<win::Com<IDXGISwapChain1>> swap_chain; ///< made for it and not yet destroyed
};

/// A kernel handle, closed with its last copy. Null when it could not be made.
using Handle = std::shared_ptr<void>;
Handle duplicate_handle(HANDLE handle);

/// The surface that an open handle from `DCompositionCreateSurfaceHandle` names; null for any other handle.
std::shared_ptr<CompositionSurface> composition_surface(HANDLE handle);

/// The same, for a panel that shows the surface, and from then on keeps it.
std::shared_ptr<CompositionSurface> show_composition_surface(HANDLE handle);

/// The handles to surfaces that their owners and panels still hold, for tests that look for leaks.
std::size_t open_surface_handles();

/// What a swap chain for composition must be: flip model, with what that takes of buffers and format, stretched, and of
/// a size, which a window cannot give it.
bool suits_composition(const DXGI_SWAP_CHAIN_DESC1& description);

/// What makes swap chains for surfaces, once `compose_surfaces_into` has been called.
win::Com<IDXGIFactoryMedia> media_factory();

/// After this `DCompositionCreateSurfaceHandle` makes surfaces, and every DXGI factory answers as `IDXGIFactoryMedia`,
/// whose swap chains present into `window`.
void compose_surfaces_into(HWND window);

} // namespace qn::testkit
