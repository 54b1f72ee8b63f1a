// The displays, the desktop duplication and the cursor of a scripted computer, and a second desktop to switch to.
#pragma once

#include <deque>

#include "base/src/locked.h"
#include "client/src/win/capture.h"
#include "testkit/win/fake.h"
#include "tests/capture/imports.h"
#include "tests/support/helpers.h"

namespace qn::test {

/// The computer has these adapters and outputs. Each of them is in truth the first real one.
class FakeDisplays {
public:
    using Adapters = std::vector<std::vector<DXGI_OUTPUT_DESC>>;

    explicit FakeDisplays(Adapters adapters);
    explicit FakeDisplays(RECT only) : FakeDisplays(Adapters{{attached(only)}}) {}

    static DXGI_OUTPUT_DESC attached(RECT rect) { return {.DesktopCoordinates = rect, .AttachedToDesktop = TRUE}; }

    HRESULT description_answer = S_OK;

private:
    win::DisplayRecord real_;
    Adapters adapters_;
    std::atomic<UINT> adapter_ = 0, output_ = 0;
    testkit::Patch<&IDXGIFactory1::EnumAdapters1> enumerate_adapters_;
    testkit::Patch<&IDXGIAdapter::EnumOutputs> enumerate_outputs_;
    testkit::Patch<&IDXGIOutput::GetDesc> describe_;
};

struct DuplicationScript {
    struct Colour {
        std::uint32_t rgb;
    };
    struct CursorMoved {};

    std::deque<std::variant<Colour, CursorMoved, HRESULT>> frames; ///< after these, every wait times out
    HRESULT refusal = S_OK;                                        ///< of each new duplication
    UINT width = 0, height = 0;                                    ///< of the images, as the display's mode has it
    /// As a new duplication reports it. The images stay as the mode has them: turning them is left to the reader.
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY;

    std::vector<std::string> made_on; ///< the desktop of each duplication
    std::vector<UINT> waits_ms;
    bool live = false;
};

/// Every output can be duplicated, once at a time, with images of this size.
class FakeDuplication {
public:
    FakeDuplication(std::uint32_t width, std::uint32_t height);

    Locked<DuplicationScript> script;

private:
    testkit::Patch<&IDXGIOutput1::DuplicateOutput> duplicate_;
};

/// A white square of 16 x 16 pixels with its hotspot at (3, 5).
class FakeCursor {
public:
    FakeCursor();

    POINT position{};
    bool showing = true;

private:
    Owned<HICON__, DestroyIcon> image_;
    testkit::ImportPatch<&__imp_GetCursorInfo> info_;
};

/// While this lives, the desktop "Winlogon" receives input.
class SignInScreen {
public:
    SignInScreen();
    ~SignInScreen();

private:
    Owned<HDESK__, CloseDesktop> desktop_;
};

std::string desktop_of_this_thread();

} // namespace qn::test
