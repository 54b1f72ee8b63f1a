#include <windows.h>

#include <oleauto.h>

#include <algorithm>

#include "client/src/win/d3d.h"
#include "client/src/win/desktop.h"
#include "client/src/win/display_tools.h"
#include "testkit/win/fake_transform.h"
#include "tests/capture/fake_screen.h"

namespace qn::test {
namespace {

using namespace win;
using testkit::ImportPatch;

TEST(WindowsError, ReadsAsTheSystemsDescriptionAndTheCode) {
    EXPECT_EQ(WindowsError(E_ACCESSDENIED).text(), "Access denied. (0x80070005)");
    EXPECT_EQ(WindowsError(HRESULT(0xA0FE0ABC)).text(), "0xA0FE0ABC");
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(last_failure().error().code(), E_ACCESSDENIED);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(last_failure().error().code(), E_FAIL);
    EXPECT_EQ(obtain<IUnknown>([](IUnknown**) { return S_OK; }).error().code(), E_POINTER);
}

TEST(WindowsError, PrefersTheThreadsErrorInformationAndUsesItUp) {
    join_multithreaded_apartment();
    auto info = obtain<ICreateErrorInfo>(CreateErrorInfo).value();
    info->SetDescription(std::wstring(L"La cámara está ocupada \t\r\n").data());
    SetErrorInfo(0, info.try_query<IErrorInfo>().get());

    EXPECT_EQ(CoreError::from_windows_error(WindowsError(E_ACCESSDENIED)),
              network_error("La cámara está ocupada (0x80070005)").error());
    EXPECT_FALSE(WindowsError(E_ACCESSDENIED).text().contains("ocupada"));
    EXPECT_EQ(testkit::reference_count(info.get()), 1u);
}

TEST(Device, FallsBackToTheSoftwareRasteriserAndIsProtectedForThreads) {
    std::vector<std::pair<bool, D3D_DRIVER_TYPE>> attempts;
    ImportPatch<&__imp_D3D11CreateDevice> patch([&](auto* adapter, auto driver, auto module, UINT flags, auto... rest) {
        attempts.emplace_back(adapter, driver);
        EXPECT_EQ(flags, 0x820u);
        return driver == D3D_DRIVER_TYPE_WARP ? patch.original(adapter, driver, module, flags, rest...) : E_FAIL;
    });
    auto d3d = d3d::create_device_on_adapter(list_displays().value().at(0).adapter.get()).value();
    EXPECT_TRUE(d3d.device.try_query<ID3D10Multithread>()->GetMultithreadProtected());
    EXPECT_TRUE(d3d::create_device_on_adapter(nullptr));
    EXPECT_EQ(attempts, (decltype(attempts){{true, D3D_DRIVER_TYPE_UNKNOWN},
                                            {false, D3D_DRIVER_TYPE_WARP},
                                            {false, D3D_DRIVER_TYPE_HARDWARE},
                                            {false, D3D_DRIVER_TYPE_WARP}}));
}

// Else an encoder that never lets go would take the GPU's memory.
TEST(TexturePool, GrowsWhileTheEncoderHoldsEveryTextureButOnlyToItsMost) {
    auto d3d = d3d::create_device_on_adapter(nullptr).value();
    auto pool = d3d::TexturePool::create(d3d, 64, 32, false, 0).value();
    std::vector<ID3D11Texture2D*> held;
    auto is_free = [&](const d3d::Texture& texture) { return std::ranges::find(held, texture.get()) == held.end(); };
    for (std::size_t taken = 0; taken < d3d::TexturePool::most_textures; ++taken) {
        const auto* texture = pool.next(is_free).value();
        ASSERT_TRUE(texture && is_free(*texture)) << taken;
        held.push_back(texture->get());
    }
    EXPECT_EQ(pool.next(is_free).value(), nullptr);

    auto let_go = held.at(5);
    held.erase(held.begin() + 5);
    EXPECT_EQ(pool.next(is_free).value()->get(), let_go);
}

TEST(ProcessOutput, OffersAtLeastAMebibyteAndRefusesSuccessWithoutASample) {
    struct Idle : testkit::FakeTransform<> {
        HRESULT GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO*) override { return E_NOTIMPL; }
        HRESULT ProcessInput(DWORD, IMFSample*, DWORD) override { return E_NOTIMPL; }
        HRESULT ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER*, DWORD*) override { return S_OK; }
    };
    mf::startup_once();
    auto transform = mf::Transform::adopt(new Idle);
    for (auto [asked, offered] : {std::pair{0u, 1u << 20}, {3u << 20, 3u << 20}}) {
        auto sample = std::get<mf::Sample>(mf::process_output(transform, {false, asked}).value());
        DWORD room = 0;
        obtain<IMFMediaBuffer>(&IMFSample::GetBufferByIndex, sample, 0).value()->GetMaxLength(&room);
        EXPECT_EQ(room, offered);
    }
    EXPECT_EQ(mf::process_output(transform, {true, 0}).error().code(), E_UNEXPECTED);
}

TEST(Displays, AreNumberedByAdapterAndOutputAndNamedFromTheMainOneOnwards) {
    auto at = FakeDisplays::attached;
    FakeDisplays layout({{{}, at({1920, 500, 2720, 1100}), at({0, 0, 1920, 1080}), at({1920, -100, 2720, 500})},
                         {},
                         {at({-1280, 0, 0, 1024}), at({0, 0, 1024, 768})}});
    EXPECT_EQ(windows_displays(), (std::vector<DisplayInfo>{{3, "Pantalla 1 (principal)", 1920, 1080},
                                                            {34, "Pantalla 2 (principal)", 1024, 768},
                                                            {33, "Pantalla 3", 1280, 1024},
                                                            {4, "Pantalla 4", 800, 600},
                                                            {2, "Pantalla 5", 800, 600}}));
    EXPECT_EQ(find_display(33).value().left, -1280);
    EXPECT_FALSE(find_display(1));

    layout.description_answer = E_FAIL;
    EXPECT_TRUE(windows_displays().empty());
    EXPECT_FALSE(find_display(33));
}

TEST(Displays, WithoutAnAttachedOutputTheWholeScreenIsDisplayOne) {
    std::vector<DisplayInfo> real = windows_displays();
    EXPECT_EQ(real, (std::vector<DisplayInfo>{{1, "Pantalla 1 (principal)", 1280, 720}}));
    EXPECT_EQ(list_displays().value().at(0).device_name, LR"(\\.\DISPLAY1)");

    FakeDisplays detached(FakeDisplays::Adapters{{DXGI_OUTPUT_DESC{}}});
    EXPECT_EQ(windows_displays(), real);
    auto display = list_displays().value().at(0);
    EXPECT_TRUE(display.device_name.empty() && !display.adapter && !display.output);
}

TEST(InputDesktop, IsFollowedThereAndBackWithoutLeavingHandles) {
    std::jthread([] {
        LogCapture log;
        EXPECT_FALSE(desktop::follow_input_desktop(true));
        EXPECT_EQ(windows_input_desktop(), "Default");
        auto handles = handle_count();
        {
            SignInScreen sign_in;
            EXPECT_EQ(windows_input_desktop(), "Winlogon");
            EXPECT_TRUE(desktop::follow_input_desktop(true));
            EXPECT_EQ(desktop_of_this_thread(), "Winlogon");
            EXPECT_EQ(log.lines.take(), "qn_client::win::desktop: following the input desktop desktop=Winlogon");
        }
        Clock::advance(200ms);
        EXPECT_TRUE(desktop::follow_input_desktop(false));
        EXPECT_EQ(desktop_of_this_thread(), "Default");
        desktop::stop_following();
        EXPECT_EQ(handle_count(), handles);
    });
}

TEST(InputDesktop, IsLookedAtFiveTimesASecondEvenWhenAccessIsDenied) {
    int looks = 0;
    ImportPatch<&__imp_OpenInputDesktop> denied([&](auto...) { return ++looks, nullptr; });
    auto began = Clock::now();
    for (int call = 0; call < 1000; ++call)
        EXPECT_FALSE(desktop::follow_input_desktop(false));
    EXPECT_LE(looks, 1 + (Clock::now() - began) / 200ms);
    EXPECT_EQ(windows_input_desktop(), std::nullopt);
}

} // namespace
} // namespace qn::test
