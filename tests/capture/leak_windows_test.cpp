#include <algorithm>
#include <map>

#include "client/src/win/streamer.h"
#include "testkit/win/shims.h"
#include "tests/capture/fake_encoder.h"
#include "tests/capture/fake_screen.h"

namespace qn::test {
namespace {

using namespace win;

using Objects = Locked<std::vector<Com<IUnknown>>>;

/// Notes each object that a function gives through the parameter that many places before its last.
template <auto entry, std::size_t from_end = 0>
struct Watch : testkit::ImportPatch<entry> {
    explicit Watch(Objects& objects)
        : testkit::ImportPatch<entry>([&objects](auto&&... arguments) {
              auto code = Watch::original(arguments...);
              auto made = std::get<sizeof...(arguments) - 1 - from_end>(std::tie(arguments...));
              if (SUCCEEDED(code))
                  objects.lock()->push_back(Com<IUnknown>::share(static_cast<IUnknown*>(*made)));
              return code;
          }) {}
};

/// Holds a reference to each COM object that the program makes, until that reference is the last one.
/// A texture or a context shows in its device, an adapter or an output in its factory.
class ComCensus {
public:
    std::size_t alive() {
        auto unused = [](const auto& object) { return testkit::reference_count(object.get()) == 1; };
        auto objects = objects_.lock();
        while (std::erase_if(*objects, unused) > 0) {
        }
        return objects->size();
    }

private:
    Objects objects_;
    Watch<&__imp_CoCreateInstance> transforms_{objects_};
    Watch<&__imp_CreateDXGIFactory1> factories_{objects_};
    Watch<&__imp_D3D11CreateDevice, 2> devices_{objects_};
    Watch<&__imp_MFCreateDXGIDeviceManager> managers_{objects_};
    Watch<&__imp_MFCreateDXGISurfaceBuffer> surfaces_{objects_};
    Watch<&__imp_MFCreateMediaEvent> events_{objects_};
    Watch<&__imp_MFCreateMediaType> types_{objects_};
    Watch<&__imp_MFCreateMemoryBuffer> buffers_{objects_};
    Watch<&__imp_MFCreateSample> samples_{objects_};
};

// Wine's GetGuiResources always says 0, so the places of the handle table are probed one by one.
std::size_t gdi_handle_count() {
    std::size_t count = 0;
    for (std::uintptr_t handle = 1; handle <= 0xFFFF; ++handle)
        count += GetObjectType(reinterpret_cast<HGDIOBJ>(handle)) != 0;
    return count;
}

// DXVK itself loses a device context with each GDI-compatible texture, and every start makes one of those.
std::size_t gdi_handles_that_direct3d_loses() {
    auto d3d = d3d::create_device_on_adapter(nullptr).value();
    auto make_one = [&] {
        EXPECT_TRUE(d3d::create_gpu_texture(d3d, 2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET,
                                            D3D11_RESOURCE_MISC_GDI_COMPATIBLE));
        return gdi_handle_count();
    };
    auto before = make_one();
    return make_one() - before;
}

// Other kernel handles say nothing here: DXVK loses six whenever it enumerates an output.
std::size_t desktop_handle_count() {
    std::size_t count = 0;
    for (std::uintptr_t handle = 4; handle < 0x2000; handle += 4) {
        wchar_t type[32]{};
        GetUserObjectInformationW(reinterpret_cast<HANDLE>(handle), UOI_TYPE, type, sizeof type, nullptr);
        count += std::wstring_view(type) == L"Desktop";
    }
    return count;
}

class Leaks : public testing::Test {
protected:
    Leaks() {
        testkit::hide_video_processor();
        cursor.position = {20, 20};
    }

    /// Starts, or restarts, and waits for that many frames.
    void stream(int count) {
        auto sent = std::make_shared<Inbox<int>>();
        auto sink = [this, sent, held = token](VideoFrame) {
            sent->put(0);
            census.alive();
            duplication.script.lock()->frames.assign(1, DuplicationScript::Colour{});
            Clock::advance(1s);
            return true;
        };
        ASSERT_TRUE(streamer.start(sink, 1, 120, 1'000'000));
        while (count-- > 0)
            sent->take();
    }

    using Counts = std::map<std::string, std::size_t>;

    Counts counts() {
        return {{"COM", census.alive() + testkit::live_fakes},
                {"desktops", desktop_handle_count()},
                {"GDI", gdi_handle_count()},
                {"sinks", token.use_count()},
                {"threads", thread_count()}};
    }

    /// `in_use` names what a run of this kind holds, which shows that it is really being counted.
    void expect_none_after_1000_frames_and_20_restarts(std::initializer_list<std::string> in_use) {
        constexpr int restarts = 20;
        auto lost_per_start = gdi_handles_that_direct3d_loses();
        stream(5); // the system sets some things up at their first use, and keeps them
        streamer.stop();
        auto expected = counts();

        stream(1000);
        expected["GDI"] += lost_per_start;
        for (auto running = counts(); const auto& kind : in_use)
            EXPECT_GT(running[kind], expected[kind]) << kind;
        for (int restart = 0; restart < restarts; ++restart)
            stream(2);
        streamer.stop();
        expected["GDI"] += restarts * lost_per_start;

        EXPECT_EQ(streamer.last_error(), std::nullopt);
        auto back_to_normal = [&] {
            return std::ranges::all_of(counts(), [&](const auto& left) { return left.second <= expected[left.first]; });
        };
        EXPECT_TRUE(eventually(back_to_normal))
            << testing::PrintToString(counts()) << " instead of " << testing::PrintToString(expected);
    }

    FakeDisplays displays{RECT{0, 0, 160, 96}};
    FakeDuplication duplication{160, 96};
    FakeCursor cursor;
    ComCensus census;
    std::shared_ptr<int> token = std::make_shared<int>();
    ScreenStreamer streamer;
};

TEST_F(Leaks, NoneWithGdiAndTheRealSoftwareEncoder) {
    duplication.script.lock()->refusal = DXGI_ERROR_UNSUPPORTED;
    expect_none_after_1000_frames_and_20_restarts({"COM", "GDI", "sinks", "threads"});
    EXPECT_FALSE(streamer.is_hardware());
}

TEST_F(Leaks, NoneWithDuplicationAndAHardwareEncoderOnAnotherDesktop) {
    SignInScreen sign_in;
    FakeEncoders encoders(2);
    OnExit stop_before_the_encoders_go([&] { streamer.stop(); });
    expect_none_after_1000_frames_and_20_restarts({"COM", "desktops", "sinks", "threads"});
    EXPECT_TRUE(streamer.is_hardware());
    EXPECT_EQ(duplication.script.lock()->made_on, std::vector<std::string>(22, "Winlogon"));
}

} // namespace
} // namespace qn::test
