// Stands in for a WinUI 3 SwapChainPanel: what a renderer presents to it appears in a window.
// Like the real one, it takes a swap chain or a surface only on the thread that made it, its UI thread.
// A renderer must attach to the newest panel of the process.
#pragma once

#include <atomic>
#include <memory>

#include "client/src/win/swap_chain_panel.h"
#include "testkit/win/composition.h"
#include "testkit/win/fake.h"
#include "testkit/win/shims.h"
#include "testkit/win/window.h"

namespace qn::testkit {

class Panel : public Fake<ISwapChainPanelNative2> {
public:
    explicit Panel(RECT place) : window(place) {
        hide_video_processor();
        compose_into(window.handle());
    }

    /// As `VideoRenderer::attach` takes it.
    std::uint64_t native() { return reinterpret_cast<std::uint64_t>(static_cast<IUnknown*>(this)); }

    /// Only WinUI 3's native interfaces, by the ids of its own interface description: a renderer that asks for the
    /// system XAML's is refused, as by a real WinUI 3 panel.
    HRESULT QueryInterface(REFIID id, void** object) override {
        static constexpr GUID native{0x63aad0b8, 0x7c24, 0x40ff, {0x85, 0xa8, 0x64, 0x0d, 0x94, 0x4c, 0xc3, 0x25}};
        static constexpr GUID native2{0x88fd8248, 0x10da, 0x4810, {0xbb, 0x4c, 0x01, 0x0d, 0xd2, 0x7f, 0xae, 0xa9}};
        bool known = id == __uuidof(IUnknown) || id == native || id == native2;
        *object = known ? static_cast<ISwapChainPanelNative2*>(this) : nullptr;
        if (!known)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    HRESULT SetSwapChain(IDXGISwapChain* given) override {
        if (!on_ui_thread())
            return RPC_E_WRONG_THREAD;
        auto shown = std::make_shared<CompositionSurface>(DWORD(COMPOSITIONOBJECT_ALL_ACCESS));
        if (given)
            shown->swap_chain.exchange(win::Com<IDXGISwapChain>::share(given).try_query<IDXGISwapChain1>());
        shown_.exchange({std::move(shown), nullptr});
        return S_OK;
    }

    HRESULT SetSwapChainHandle(HANDLE given) override {
        if (!on_ui_thread())
            return RPC_E_WRONG_THREAD;
        auto shown = show_composition_surface(given);
        if (!shown)
            return E_INVALIDARG;
        if (!(shown->access & COMPOSITIONOBJECT_READ))
            return E_ACCESSDENIED;
        auto own = duplicate_handle(given);
        if (!own)
            return HRESULT_FROM_WIN32(GetLastError());
        shown_.exchange({std::move(shown), std::move(own)});
        return S_OK;
    }

    /// What the panel shows: the swap chain of its surface, until Direct3D destroys it.
    win::Com<IDXGISwapChain1> swap_chain() {
        auto shown = surface();
        return shown ? shown->swap_chain.copy() : nullptr;
    }

    std::shared_ptr<CompositionSurface> surface() { return shown_.copy().surface; }

    /// Shows nothing from now on, as when the app takes the panel out of its window.
    void clear() { shown_.take(); }

    /// Call it before the renderer's `resize`. DXVK learns a window's new size only from presenting to it.
    void resize(int width, int height) {
        window.resize(width, height);
        if (auto shown = swap_chain())
            shown->Present(0, 0);
    }

    Window window;
    /// Calls that the real panel would refuse, since they came from another thread than its UI thread.
    std::atomic<int> calls_off_its_thread = 0;

private:
    struct Shown {
        std::shared_ptr<CompositionSurface> surface;
        Handle handle; ///< the panel's own, which keeps the surface open after its owner has closed theirs
    };

    bool on_ui_thread() {
        if (GetCurrentThreadId() == ui_thread_)
            return true;
        ++calls_off_its_thread;
        return false;
    }

    const DWORD ui_thread_ = GetCurrentThreadId();
    Locked<Shown> shown_;
};

} // namespace qn::testkit
