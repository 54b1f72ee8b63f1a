// The native interface of WinUI 3's SwapChainPanel, which mingw-w64's headers lack.
// It may only be called on the panel's UI thread.
#pragma once

#include <dxgi1_2.h>

struct ISwapChainPanelNative : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSwapChain(IDXGISwapChain* swap_chain) = 0;

protected:
    ~ISwapChainPanelNative() = default;
};

__CRT_UUID_DECL(ISwapChainPanelNative, 0x63aad0b8, 0x7c24, 0x40ff, 0x85, 0xa8, 0x64, 0x0d, 0x94, 0x4c, 0xc3, 0x25)
