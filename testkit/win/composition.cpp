#include "testkit/win/composition.h"

#include <atomic>
#include <bit>
#include <stdexcept>
#include <vector>

#include <d3d11.h>
#include <dcomp.h>
#include <winternl.h>

#include "testkit/win/fake.h"
#include "testkit/win/patch.h"

namespace qn::testkit {

namespace {

std::atomic<HWND> target;

struct Registered {
    Handle identity; ///< the test kit's own, by which it knows the object
    std::weak_ptr<CompositionSurface> surface;
};

// A surface lives while a panel shows it. Until then the newest one is kept here, as its handle keeps it on Windows.
struct Surfaces {
    std::vector<Registered> all;
    std::shared_ptr<CompositionSurface> newest_unshown;
};

Locked<Surfaces>& surfaces() {
    static Locked<Surfaces> surfaces;
    return surfaces;
}

// mingw-w64 has it only in an umbrella library.
bool same_object(HANDLE first, HANDLE second) {
    static auto compare = std::bit_cast<decltype(&CompareObjectHandles)>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles"));
    return compare(first, second) != FALSE;
}

ULONG handle_count(HANDLE handle) {
    PUBLIC_OBJECT_BASIC_INFORMATION information{};
    NtQueryObject(handle, ObjectBasicInformation, &information, sizeof information, nullptr);
    return information.HandleCount;
}

HRESULT WINAPI create_surface_handle(DWORD access, SECURITY_ATTRIBUTES* security, HANDLE* handle) {
    if (!handle)
        return E_POINTER;
    // Microsoft's own example asks for `GENERIC_ALL`. No rights at all are for a handle that only another process,
    // into which it is duplicated, is to use.
    if ((access & ~(COMPOSITIONOBJECT_ALL_ACCESS | GENERIC_ALL)) != 0)
        return E_INVALIDARG;
    *handle = CreateEventW(security, TRUE, FALSE, nullptr);
    if (!*handle)
        return HRESULT_FROM_WIN32(GetLastError());
    auto surface = std::make_shared<CompositionSurface>(access & GENERIC_ALL ? COMPOSITIONOBJECT_ALL_ACCESS : access);
    auto registry = surfaces().lock();
    std::erase_if(registry->all, [](const Registered& entry) {
        return entry.surface.expired() && handle_count(entry.identity.get()) == 1;
    });
    registry->all.push_back({duplicate_handle(*handle), surface});
    registry->newest_unshown = std::move(surface);
    return S_OK;
}

class MediaFactory final : public Fake<IDXGIFactoryMedia> {
public:
    explicit MediaFactory(win::Com<IDXGIFactory2> factory) : factory_(std::move(factory)) {}

    HRESULT CreateSwapChainForCompositionSurfaceHandle(IUnknown* device, HANDLE handle,
                                                       const DXGI_SWAP_CHAIN_DESC1* description, IDXGIOutput* output,
                                                       IDXGISwapChain1** swap_chain) override {
        if (!device || !description || !swap_chain || !suits_composition(*description))
            return DXGI_ERROR_INVALID_CALL;
        auto surface = composition_surface(handle);
        if (!surface)
            return E_HANDLE;
        // One swap chain at a time, until Direct3D has destroyed it.
        if (!(surface->access & COMPOSITIONOBJECT_WRITE) || surface->swap_chain.copy())
            return E_ACCESSDENIED;
        auto d3d = win::Com<IUnknown>::share(device).try_query<ID3D11Device>();
        if (!d3d)
            return DXGI_ERROR_INVALID_CALL;
        if (FAILED(d3d->GetDeviceRemovedReason()))
            return DXGI_ERROR_DEVICE_REMOVED;
        win::Com<IDXGISwapChain1> made;
        auto code = factory_->CreateSwapChainForHwnd(device, target, description, nullptr, output, made.put());
        if (FAILED(code))
            return code;
        surface->swap_chain.exchange(made);
        *swap_chain = made.detach();
        return S_OK;
    }

    HRESULT CreateDecodeSwapChainForCompositionSurfaceHandle(IUnknown*, HANDLE, DXGI_DECODE_SWAP_CHAIN_DESC*,
                                                             IDXGIResource*, IDXGIOutput*,
                                                             IDXGIDecodeSwapChain**) override {
        return E_NOTIMPL;
    }

private:
    win::Com<IDXGIFactory2> factory_;
};

// Whether `ClearState` was called on a context since it was last flushed.
constexpr GUID state_cleared{0x5c0e7f42, 0x2b1d, 0x4a8e, {0x9d, 0x61, 0x3e, 0x07, 0xa4, 0xc2, 0x18, 0x95}};

win::Com<IUnknown> device_of(ID3D11DeviceContext* context) {
    win::Com<ID3D11Device> device;
    context->GetDevice(device.put());
    return device.try_query<IUnknown>();
}

bool released_on(const win::Com<IDXGISwapChain1>& swap_chain, const win::Com<IUnknown>& device) {
    win::Com<IUnknown> its_device;
    return swap_chain && reference_count(swap_chain.get()) == 1 &&
           SUCCEEDED(swap_chain->GetDevice(IID_PPV_ARGS(its_device.put()))) && its_device.get() == device.get();
}

// Until the state is cleared, the pipeline may still refer to the buffers of a swap chain that only its surface holds.
void destroy_released_swap_chains(ID3D11DeviceContext* context) {
    BOOL cleared = FALSE;
    UINT size = sizeof cleared;
    if (FAILED(context->GetPrivateData(state_cleared, &size, &cleared)) || !cleared)
        return;
    context->SetPrivateData(state_cleared, 0, nullptr);
    auto device = device_of(context);
    std::vector<std::shared_ptr<CompositionSurface>> all;
    for (const auto& entry : surfaces().lock()->all)
        if (auto surface = entry.surface.lock())
            all.push_back(std::move(surface));
    for (const auto& surface : all) {
        win::Com<IDXGISwapChain1> destroyed;
        if (auto swap_chain = surface->swap_chain.lock(); released_on(*swap_chain, device))
            destroyed = std::move(*swap_chain);
    }
}

win::Com<ID3D11DeviceContext> any_context() {
    win::Com<ID3D11DeviceContext> context;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, nullptr,
                                 nullptr, context.put())))
        throw std::runtime_error("no Direct3D device");
    return context;
}

void defer_destruction() {
    using Clear = Patch<&ID3D11DeviceContext::ClearState>;
    using Flush = Patch<&ID3D11DeviceContext::Flush>;
    static Clear clear(any_context().get(), [](ID3D11DeviceContext* context) {
        Clear::original(context);
        BOOL cleared = TRUE;
        context->SetPrivateData(state_cleared, sizeof cleared, &cleared);
    });
    static Flush flush(any_context().get(), [](ID3D11DeviceContext* context) {
        Flush::original(context);
        destroy_released_swap_chains(context);
    });
}

win::Com<IDXGIFactory2> any_factory() {
    win::Com<IDXGIFactory2> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(factory.put()))))
        throw std::runtime_error("no DXGI factory");
    return factory;
}

constexpr auto query_interface =
    static_cast<HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**)>(&IUnknown::QueryInterface);

void answer_as_media_factory() {
    using Query = Patch<query_interface>;
    static Query patch(any_factory().get(), [](IUnknown* factory, REFIID id, void** object) {
        if (id != __uuidof(IDXGIFactoryMedia))
            return Query::original(factory, id, object);
        win::Com<IDXGIFactory2> itself;
        Query::original(factory, __uuidof(IDXGIFactory2), reinterpret_cast<void**>(itself.put()));
        *object = make_fake<MediaFactory>(std::move(itself)).detach();
        return S_OK;
    });
}

} // namespace

win::Com<IDXGIFactoryMedia> media_factory() {
    return any_factory().try_query<IDXGIFactoryMedia>();
}

bool suits_composition(const DXGI_SWAP_CHAIN_DESC1& description) {
    bool flip_model = description.SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL ||
                      description.SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
    // What the flip model takes: at least two buffers, no multisampling, and only these formats.
    bool flip_buffers = description.BufferCount >= 2 && description.BufferCount <= DXGI_MAX_SWAP_CHAIN_BUFFERS &&
                        description.SampleDesc.Count == 1 && description.SampleDesc.Quality == 0;
    bool flip_format =
        description.Format == DXGI_FORMAT_R16G16B16A16_FLOAT || description.Format == DXGI_FORMAT_B8G8R8A8_UNORM ||
        description.Format == DXGI_FORMAT_R8G8B8A8_UNORM || description.Format == DXGI_FORMAT_R10G10B10A2_UNORM;
    return flip_model && flip_buffers && flip_format && description.Scaling == DXGI_SCALING_STRETCH &&
           description.Width > 0 && description.Height > 0;
}

Handle duplicate_handle(HANDLE handle) {
    HANDLE copy = nullptr;
    auto process = GetCurrentProcess();
    if (!DuplicateHandle(process, handle, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return Handle(copy, CloseHandle);
}

std::shared_ptr<CompositionSurface> composition_surface(HANDLE handle) {
    if (!handle)
        return nullptr;
    auto registry = surfaces().lock();
    for (const auto& [identity, surface] : registry->all)
        if (same_object(identity.get(), handle))
            return surface.lock();
    return nullptr;
}

std::size_t open_surface_handles() {
    std::size_t open = 0;
    for (const auto& entry : surfaces().lock()->all)
        open += handle_count(entry.identity.get()) - 1;
    return open;
}

std::shared_ptr<CompositionSurface> show_composition_surface(HANDLE handle) {
    auto surface = composition_surface(handle);
    if (auto all = surfaces().lock(); surface && all->newest_unshown == surface)
        all->newest_unshown = nullptr;
    return surface;
}

void compose_surfaces_into(HWND window) {
    target = window;
    static bool patched = [] {
        redirect_export(L"dcomp.dll", "DCompositionCreateSurfaceHandle", &create_surface_handle);
        answer_as_media_factory();
        defer_destruction();
        return true;
    }();
    std::ignore = patched;
}

} // namespace qn::testkit
