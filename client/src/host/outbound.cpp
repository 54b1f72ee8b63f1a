#include "client/src/host/outbound.h"

#include "client/src/sendable.h"
#include "client/src/win/display_tools.h"

namespace qn::host {

namespace {

// More would only age in the queue, and take the places of the other messages.
constexpr std::uint64_t most_frames_in_flight = 3;

// A frame waits for what is before it in the queue and in the stream: past this it would be stale on arrival. A
// keyframe that takes a slow link's whole budget still arrives within some 300 ms, behind the path's own queue.
constexpr auto frame_wait_budget = 150ms;

// A frame larger than the whole budget still goes when nothing waits before it.
bool has_room_for(CurrentViewer& viewer, std::uint64_t bytes) {
    auto waiting = viewer.frame_bytes_waiting += bytes;
    auto [unsent, rate] = viewer.stream_backlog.read();
    auto ahead = waiting - bytes + unsent;
    if (ahead == 0 || (ahead + bytes) * 1000 <= rate * (frame_wait_budget / 1ms))
        return true;
    viewer.frame_bytes_waiting -= bytes;
    return false;
}

bool queue_frame(CurrentViewer& viewer, VideoFrame frame) {
    auto bytes = frame.data.size();
    HostToViewer message{HostToViewer::Frame{std::move(frame)}};
    if (!proto::framing::fits_sealed(message)) {
        logger.warn("frame too large to send", log::field("bytes", bytes));
        return false;
    }
    if (!has_room_for(viewer, bytes))
        return false;
    bool queued = false;
    if (viewer.frames_in_flight++ < most_frames_in_flight)
        run_woken_here([&] { queued = viewer.sender.offer(std::move(message)); });
    if (!queued) {
        --viewer.frames_in_flight;
        viewer.frame_bytes_waiting -= bytes;
    }
    return queued;
}

std::vector<Resolution> own_modes_largest_first(std::uint32_t display_id) {
    auto sizes = win::display_sizes(display_id);
    std::ranges::sort(sizes, std::greater(),
                      [](Resolution size) { return std::pair(std::uint64_t{size.width} * size.height, size.width); });
    return sizes;
}

// Announced under the slot's lock, so that a viewer that is just arriving gets the change in its greeting or after.
void change_and_announce(HostShared& shared, HostToViewer announcement, auto change) {
    auto viewer = shared.viewer.lock();
    change();
    if (*viewer)
        (*viewer)->from_app.offer(std::move(announcement));
}

} // namespace

Task<> session_writer(Receiver<HostToViewer> queue, Receiver<HostToViewer> downloads,
                      std::shared_ptr<CurrentViewer> viewer, quic::SendStream send, SessionCipher cipher) {
    for (;;) {
        co_await any_ready(queue, downloads);
        auto message = queue.try_recv();
        if (!message)
            message = downloads.try_recv();
        if (!message) {
            downloads = {};
            continue;
        }
        auto* frame = std::get_if<HostToViewer::Frame>(&message->value);
        auto frame_bytes = frame ? frame->frame.data.size() : 0;
        if (frame)
            --viewer->frames_in_flight;
        auto sealed = proto::framing::sealed_frame(cipher, *message);
        if (!sealed) {
            logger.warn("session writer stopped", log::field("error", sealed.error()));
            viewer->writer_failed.set();
            break;
        }
        if (!co_await proto::framing::write_frame(send, *std::move(sealed)))
            break;
        viewer->frame_bytes_waiting -= frame_bytes; // now in the stream's backlog
        // Once the app has ended the session, a `Close` is its goodbye: nothing follows it, and the session's
        // connection may close once this writer has ended. A replaced viewer, which may stay for a while, hears more.
        if (std::holds_alternative<HostToViewer::Close>(message->value) && viewer->disconnection->raised.is_set()) {
            co_await send.finish();
            break;
        }
    }
}

// A message is taken only once the session queue has room, so that none waits in between, beside both queues' bounds.
Task<> forward_from_app(Receiver<HostToViewer> from_app, Sender<HostToViewer> queue) {
    for (;;) {
        co_await until([&](const Waker& waker) { return queue.ready(waker) && from_app.ready(waker); });
        auto message = queue.closed() ? std::nullopt : from_app.try_recv();
        if (!message || !co_await queue.send(*std::move(message)))
            break;
    }
}

std::shared_ptr<CurrentViewer> greet_and_take_slot(HostShared& shared, std::shared_ptr<CurrentViewer> viewer) {
    auto slot = shared.viewer.lock();
    viewer->sender.post({HostToViewer::ControlAllowed{shared.control_allowed}});
    if (auto displays = shared.displays.copy(); !displays.displays.empty())
        viewer->sender.post({std::move(displays)});
    viewer->disconnection = shared.disconnection.copy();
    if (*slot)
        (*slot)->replaced.set();
    return std::exchange(*slot, std::move(viewer));
}

void send_to_viewer(HostShared& shared, HostToViewer message) {
    if (auto viewer = shared.viewer.copy())
        viewer->from_app.offer(std::move(message));
}

// The viewer cannot decode past a missing frame, so after a drop everything is dropped until the next keyframe.
bool send_frame(HostShared& shared, VideoFrame frame) {
    auto viewer = shared.viewer.copy();
    if (!viewer)
        return false;
    if (shared.waiting_for_keyframe) {
        if (!frame.keyframe)
            return false;
        shared.waiting_for_keyframe = false;
    }
    if (queue_frame(*viewer, std::move(frame)))
        return true;
    if (!shared.waiting_for_keyframe.exchange(true))
        shared.delegate->on_keyframe_requested();
    return false;
}

// Each session tells its own viewer once it has seen this, or the viewer's leaving could be taken for its own decision.
void disconnect_viewer(HostShared& shared, std::string reason) {
    auto slot = shared.viewer.lock();
    auto disconnection = shared.disconnection.exchange(std::make_shared<Disconnection>());
    disconnection->reason = std::move(reason);
    disconnection->raised.set();
}

void set_control_allowed(HostShared& shared, bool allowed) {
    change_and_announce(shared, {HostToViewer::ControlAllowed{allowed}}, [&] { shared.control_allowed = allowed; });
}

// The app's sizes go out again under the new display's id, which may take more bytes. Both calls check and change
// under the slot's lock, so that neither leaves a display and sizes that were not checked together.
CoreResult<> set_displays(HostShared& shared, HostToViewer::Displays displays) {
    {
        auto viewer = shared.viewer.lock();
        if (auto sizes = shared.resolutions.copy())
            QN_TRY(check_sendable(HostToViewer{HostToViewer::Resolutions{displays.current, *std::move(sizes)}}));
        shared.displays.exchange(displays);
        if (*viewer)
            (*viewer)->from_app.offer({std::move(displays)});
    }
    refresh_resolutions(shared);
    return {};
}

CoreResult<> set_resolutions(HostShared& shared, std::vector<Resolution> sizes) {
    {
        auto slot = shared.viewer.lock();
        QN_TRY(check_sendable(HostToViewer{HostToViewer::Resolutions{shared.displays.lock()->current, sizes}}));
        shared.resolutions.exchange(std::move(sizes));
    }
    refresh_resolutions(shared);
    return {};
}

std::optional<HostToViewer> resolutions_message(HostShared& shared) {
    auto display_id = shared.displays.lock()->current;
    auto from_app = shared.resolutions.copy();
    auto sizes = from_app ? *std::move(from_app) : own_modes_largest_first(display_id);
    if (sizes.size() < 2)
        return std::nullopt;
    return HostToViewer{HostToViewer::Resolutions{display_id, std::move(sizes)}};
}

void refresh_resolutions(HostShared& shared) {
    auto viewer = shared.viewer.copy();
    if (!viewer || !viewer->check_answered || !shared.delegate->can_change_resolution())
        return;
    if (auto message = resolutions_message(shared))
        viewer->from_app.offer(*std::move(message));
}

} // namespace qn::host
