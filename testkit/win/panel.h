// Stands in for a WinUI 3 SwapChainPanel: what a renderer presents to it appears in a window.
// A renderer must attach to the newest panel of the process.
#pragma once

#include "client/src/win/swap_chain_panel.h"
#include "testkit/win/fake.h"
#include "testkit/win/shims.h"
#include "testkit/win/window.h"

namespace qn::testkit {

class Panel : public Fake<ISwapChainPanelNative> {
public:
    explicit Panel(RECT place) : window(place) {
        hide_video_processor();
        compose_into(window.handle());
    }

    /// As `VideoRenderer::attach` takes it.
    std::uint64_t native() { return reinterpret_cast<std::uint64_t>(static_cast<IUnknown*>(this)); }

    HRESULT SetSwapChain(IDXGISwapChain* given) override {
        swap_chain = win::Com<IDXGISwapChain>::share(given);
        return S_OK;
    }

    /// Call it before the renderer's `resize`. DXVK learns a window's new size only from presenting to it.
    void resize(int width, int height) {
        window.resize(width, height);
        if (swap_chain)
            swap_chain->Present(0, 0);
    }

    Window window;
    win::Com<IDXGISwapChain> swap_chain;
};

} // namespace qn::testkit
