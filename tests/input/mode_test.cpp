#include <map>

#include "client/src/win/plain/mode.h"
#include "tests/support/helpers.h"

namespace qn::test {
namespace {

using namespace win;
using namespace win::mode;
using Texts = std::vector<std::string>;

std::vector<Mode> modes_of(const std::vector<Resolution>& sizes) {
    std::vector<Mode> modes;
    for (auto size : sizes)
        modes.push_back({size, 32, 60});
    return modes;
}

std::string describe(const Mode& mode) {
    return fmt::format("{}x{}@{}", mode.size.width, mode.size.height, mode.frequency);
}

/// Three displays, of which A is the main one. Writes down each change, and refuses one of them on request.
struct ScriptedSettings : DisplaySettings {
    Result<std::vector<Display>> listed{
        std::vector<Display>{{1, L"A", 1920, true}, {17, L"B", 1280, false}, {2, L"C", 2560, false}}};
    std::vector<Device> drivers;
    std::vector<Mode> offered = modes_of({{1920, 1080}, {1280, 720}});
    std::map<DeviceName, Resolution> current{{L"A", {1920, 1080}}, {L"B", {1280, 720}}, {L"C", {2560, 1440}}};
    std::string refused;
    Texts changes;

    Result<std::vector<Display>> displays() override { return listed; }
    std::vector<Device> devices() override { return drivers; }
    std::vector<Mode> modes(const DeviceName&) override { return offered; }

    std::optional<Mode> current_mode(const DeviceName& device) override {
        return current.contains(device) ? std::optional(Mode{current[device], 32, 75}) : std::nullopt;
    }

    int switch_temporarily(const DeviceName& device, const Mode& mode) override {
        return change(device, " to " + describe(mode));
    }

    int restore_saved_mode(const DeviceName& device) override { return change(device, " restored"); }

    int save_position(const DeviceName& device, const Mode&, std::uint32_t left, bool primary) override {
        return change(device, fmt::format(" at {}{}", left, primary ? " as main" : ""));
    }

    int apply_saved_layout() override { return change(L"", "applied"); }

    int change(const DeviceName& device, const std::string& what) {
        changes.push_back(std::string(device.begin(), device.end()) + what);
        return changes.back() == refused ? -2 : 0;
    }
};

template <class T>
std::string complaint(const CoreResult<T>& result) {
    if (result)
        return "no error";
    EXPECT_EQ(result.error().kind, CoreError::Kind::InvalidArgument);
    return result.error().message;
}

TEST(ListModes, KeepsEachUsableSizeOnceAtItsHighestRate) {
    ScriptedSettings settings;
    settings.offered = {{{1920, 1080}, 32, 60},  {{1024, 768}, 16, 60}, {{800, 600}, 32, 60},   {{799, 600}, 32, 60},
                        {{1920, 1080}, 32, 144}, {{800, 599}, 32, 60},  {{1920, 1080}, 32, 75}, {{800, 600}, 24, 85}};
    Texts kept;
    for (const auto& mode : list_modes(settings, L"A"))
        kept.push_back(describe(mode));
    EXPECT_EQ(kept, (Texts{"1920x1080@144", "800x600@60"}));
}

TEST(BestMode, WeighsSizeAgainstShape) {
    struct Case {
        std::string_view why;
        Resolution wanted;
        std::vector<Resolution> sizes;
        std::size_t best;
    };
    std::vector<Resolution> common{{1280, 1024}, {1280, 720}, {1600, 1200}, {1024, 768}};
    for (const auto& [why, wanted, sizes, best] : {
             Case{"exact", {1920, 1080}, {{1680, 1050}, {1920, 1080}, {1600, 900}, {2560, 1440}}, 1},
             Case{"shape beats a little more area", {1920, 1080}, {{1600, 900}, {1680, 1050}}, 0},
             Case{"area beats a little distortion", {1920, 1080}, {{1680, 1050}, {1280, 720}}, 0},
             Case{"all far off: the largest", {1280, 4000}, {{1280, 720}, {1024, 768}}, 0},
             Case{"equal scores: the later", {9000, 1000}, {{1200, 800}, {1000, 960}}, 1},
             Case{"none fits: closest shape, then smallest", {1000, 700}, common, 3},
             Case{"none fits: shape before size", {640, 360}, common, 1},
             Case{"no width", {0, 700}, common, 3},
             Case{"no height", {1000, 0}, common, 3},
             Case{"nothing at all", {0, 0}, common, 3},
         })
        EXPECT_EQ(best_mode(modes_of(sizes), wanted).size, sizes[best]) << why;
}

TEST(SetResolution, ChangesOnlyWhenTheSizeDiffers) {
    ScriptedSettings settings;
    LogCapture log;
    EXPECT_EQ(set_resolution(settings, 17, {1366, 768}).value(), std::nullopt);
    EXPECT_EQ(set_resolution(settings, 2, {1366, 768}).value(), (DisplayInfo{2, "", 1280, 720}));
    EXPECT_TRUE(restore_resolution(settings, 2));
    EXPECT_EQ(settings.changes, (Texts{"C to 1280x720@60", "C restored"}));
    EXPECT_EQ(log.lines.take(), "qn_client::win::mode: resolution changed for the viewer display_id=2 w=1280 h=720");
    EXPECT_EQ(log.lines.take(), "qn_client::win::mode: resolution restored display_id=2");
}

TEST(SetResolution, SaysWhyItCannot) {
    ScriptedSettings settings;
    auto set = [&](std::uint32_t id) { return complaint(set_resolution(settings, id, {1366, 768})); };
    EXPECT_EQ(set(9), "esa pantalla ya no está");
    settings.refused = "A to 1280x720@60";
    EXPECT_EQ(set(1), "Windows no ha aceptado 1280×720 (código -2)");
    settings.refused = "A restored";
    EXPECT_EQ(complaint(restore_resolution(settings, 1)), "Windows no ha restaurado la resolución (código -2)");
    settings.offered.clear();
    EXPECT_EQ(set(1), "esta pantalla no ofrece otras resoluciones");
    settings.listed->front().device.clear();
    EXPECT_EQ(set(1), "esta pantalla no permite cambiar la resolución");
    settings.listed = fail("no factory");
    EXPECT_EQ(set(1), "no factory");
}

TEST(MakePrimary, LinesTheOthersUpToItsRight) {
    struct Case {
        std::uint32_t id;
        DeviceName unreadable;
        Texts changes;
    };
    for (const auto& [id, unreadable, changes] : {
             Case{1, L"", {}},
             Case{2, L"", {"C at 0 as main", "A at 2560", "B at 4480", "applied"}},
             Case{17, L"", {"B at 0 as main", "A at 1280", "C at 3200", "applied"}},
             Case{2, L"A", {"C at 0 as main", "B at 2560", "applied"}},
         }) {
        ScriptedSettings settings;
        settings.current.erase(unreadable);
        EXPECT_EQ(make_primary(settings, id).value(), !changes.empty());
        EXPECT_EQ(settings.changes, changes);
    }
}

TEST(MakePrimary, StopsAtARefusal) {
    for (auto [refused, verb] : {std::pair{"A at 2560", "aceptado"}, std::pair{"applied", "aplicado"}}) {
        ScriptedSettings settings;
        settings.refused = refused;
        EXPECT_EQ(complaint(make_primary(settings, 2)),
                  fmt::format("Windows no ha {} la nueva disposición de pantallas (código -2)", verb));
        EXPECT_EQ(settings.changes.back(), refused);
    }
}

TEST(MakePrimary, MovesNothingWhenTheChosenDisplayIsGone) {
    ScriptedSettings settings;
    settings.current.erase(L"C");
    EXPECT_EQ(complaint(make_primary(settings, 2)), "esa pantalla ya no está");
    EXPECT_EQ(complaint(make_primary(settings, 9)), "esa pantalla ya no está");
    EXPECT_EQ(settings.changes, Texts());
}

TEST(VirtualDisplay, IsTheFirstDisplayOfThatDriver) {
    ScriptedSettings settings;
    settings.drivers = {{L"A", "virtual display driver"}, {L"D", "Virtual Display Driver"}};
    EXPECT_EQ(virtual_display(settings), std::nullopt);
    settings.drivers = {{L"C", "Virtual Display Driver"}, {L"B", "A Virtual Display Driver 2"}};
    EXPECT_EQ(virtual_display(settings), 17U);
    settings.listed = fail("no factory");
    EXPECT_EQ(virtual_display(settings), std::nullopt);
}

} // namespace
} // namespace qn::test
