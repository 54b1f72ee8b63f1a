/*
 * Checks which calls the emulated composition surfaces take and which they refuse. Each test gets
 * a window to compose into, a media factory and a Direct3D device of its own; it makes surface
 * handles, binds swap chains to them and compares the HRESULTs. A surface holds one swap chain at
 * a time, and the device of that chain decides when it is free again, so the last test is a strict
 * sequence.
 */
#include "testkit/win/composition.h"

#include <dcomp.h>

#include "client/src/win/d3d.h"
#include "testkit/win/shims.h"
#include "testkit/win/window.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

// The accepted baseline, which each refusal case spoils in one field. A flip-model chain needs at
// least two buffers and no multisampling.
constexpr DXGI_SWAP_CHAIN_DESC1 stretched_flip{.Width = 64,
                                               .Height = 32,
                                               .Format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                               .SampleDesc = {.Count = 1, .Quality = 0},
                                               .BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                               .BufferCount = 2,
                                               .Scaling = DXGI_SCALING_STRETCH,
                                               .SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL};

// The composition that Wine lacks, as Windows documents it, so that what runs against it would run on Windows.
class Composition : public testing::Test {
protected:
    Composition() {
        // The window is a member, so it exists before this body runs.
        testkit::compose_into(window.handle());
        factory = testkit::media_factory();
    }

    static testkit::Handle surface(DWORD access = COMPOSITIONOBJECT_ALL_ACCESS) {
        HANDLE handle = nullptr;
        EXPECT_EQ(DCompositionCreateSurfaceHandle(access, nullptr, &handle), S_OK) << access;
        return {handle, CloseHandle};
    }

    HRESULT make_swap_chain(HANDLE surface, const DXGI_SWAP_CHAIN_DESC1& description,
                            win::Com<IDXGISwapChain1>* made = nullptr) {
        win::Com<IDXGISwapChain1> swap_chain;
        auto code = factory->CreateSwapChainForCompositionSurfaceHandle(d3d.device.get(), surface, &description,
                                                                        nullptr, swap_chain.put());
        // Without `made`, the only reference to the new swap chain is dropped on return, though
        // its surface may stay taken until the device is cleared and flushed.
        if (made)
            *made = std::move(swap_chain);
        return code;
    }

    testkit::Window window{RECT{40, 40, 200, 140}};
    win::Com<IDXGIFactoryMedia> factory;
    win::d3d::Device d3d = win::d3d::create_device_on_adapter(nullptr).value();
};

// `GENERIC_ALL` as in Microsoft's example for `SetSwapChainHandle`, none for a handle to another process.
TEST_F(Composition, ASurfaceHandleTakesTheDocumentedAccess) {
    for (DWORD access : {DWORD{COMPOSITIONOBJECT_ALL_ACCESS}, DWORD{GENERIC_ALL}, DWORD{0}})
        surface(access);
    EXPECT_EQ(make_swap_chain(surface(GENERIC_ALL).get(), stretched_flip), S_OK);
}

TEST_F(Composition, ASwapChainForCompositionIsAStretchedFlipModelOneOfASize) {
    struct Case {
        const char* name;
        // A generic lambda without captures converts to this pointer, which fixes its `auto`
        // parameter.
        void (*change)(DXGI_SWAP_CHAIN_DESC1&);
    };
    for (auto [name, change] :
         {Case{"not stretched", [](auto& description) { description.Scaling = DXGI_SCALING_NONE; }},
          Case{"not flip model", [](auto& description) { description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD; }},
          Case{"no width", [](auto& description) { description.Width = 0; }},
          Case{"no height", [](auto& description) { description.Height = 0; }},
          Case{"one buffer", [](auto& description) { description.BufferCount = 1; }},
          Case{"multisampled", [](auto& description) { description.SampleDesc.Count = 4; }},
          Case{"sRGB", [](auto& description) { description.Format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB; }}}) {
        // Copied anew, so the changes do not add up from case to case.
        auto description = stretched_flip;
        change(description);
        // The surface is new each time, so the refusal comes from the description; a surface in
        // use would answer E_ACCESSDENIED.
        EXPECT_EQ(make_swap_chain(surface().get(), description), DXGI_ERROR_INVALID_CALL) << name;
        auto composing = win::obtain<IDXGIFactory2>(CreateDXGIFactory1).value();
        win::Com<IDXGISwapChain1> swap_chain;
        // The same description without a surface handle has to meet the same rules.
        EXPECT_EQ(composing->CreateSwapChainForComposition(d3d.device.get(), &description, nullptr, swap_chain.put()),
                  DXGI_ERROR_INVALID_CALL)
            << name;
    }
}

// Direct3D destroys a released swap chain only once the immediate context of its device has had its state cleared,
// and has then been flushed.
TEST_F(Composition, ASurfaceTakesAnotherSwapChainOnlyOnceItsOwnIsDestroyed) {
    auto shown = surface();
    win::Com<IDXGISwapChain1> first;
    ASSERT_EQ(make_swap_chain(shown.get(), stretched_flip, &first), S_OK);
    // A refused attempt leaves the surface with its first swap chain, so the attempts can follow
    // one another, each with a little more done towards freeing it.
    EXPECT_EQ(make_swap_chain(shown.get(), stretched_flip), E_ACCESSDENIED) << "held";
    first = nullptr;
    EXPECT_EQ(make_swap_chain(shown.get(), stretched_flip), E_ACCESSDENIED) << "released";
    d3d.context->Flush();
    EXPECT_EQ(make_swap_chain(shown.get(), stretched_flip), E_ACCESSDENIED) << "flushed without clearing the state";
    // Another device's context has no hold on the swap chain, so clearing and flushing there must
    // change nothing.
    auto other = win::d3d::create_device_on_adapter(nullptr).value();
    other.context->ClearState();
    other.context->Flush();
    EXPECT_EQ(make_swap_chain(shown.get(), stretched_flip), E_ACCESSDENIED) << "another device flushed";
    // Bindings in the context can keep the buffers alive, so the state goes first; the flush then
    // carries out the deferred destruction.
    d3d.context->ClearState();
    d3d.context->Flush();
    EXPECT_EQ(make_swap_chain(shown.get(), stretched_flip), S_OK);
}

} // namespace
} // namespace qn::test
