// The native interfaces of WinUI 3's SwapChainPanel, which mingw-w64's headers lack. Their ids are WinUI 3's own: the
// system XAML's panel (Windows.UI.Xaml) has interfaces of the same names under other ids.
// Both may only be called on the panel's UI thread; elsewhere they fail with `RPC_E_WRONG_THREAD`.
#pragma once

#include <dxgi1_2.h>

struct ISwapChainPanelNative : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSwapChain(IDXGISwapChain* swap_chain) = 0;

protected:
    ~ISwapChainPanelNative() = default;
};

/// Shows a composition surface, into which swap chains of any device and any thread can present.
struct ISwapChainPanelNative2 : ISwapChainPanelNative {
    /// The handle stays the caller's, to close when it is done with it.
    virtual HRESULT STDMETHODCALLTYPE SetSwapChainHandle(HANDLE surface) = 0;

protected:
    ~ISwapChainPanelNative2() = default;
};

__CRT_UUID_DECL(ISwapChainPanelNative, 0x63aad0b8, 0x7c24, 0x40ff, 0x85, 0xa8, 0x64, 0x0d, 0x94, 0x4c, 0xc3, 0x25)
__CRT_UUID_DECL(ISwapChainPanelNative2, 0x88fd8248, 0x10da, 0x4810, 0xbb, 0x4c, 0x01, 0x0d, 0xd2, 0x7f, 0xae, 0xa9)
