// Delegates that put what they hear into inboxes, and answer as the test has set.
#pragma once

#include <atomic>
#include <functional>

#include "base/src/locked.h"
#include "client/src/delegates.h"
#include "tests/support/inbox.h"

namespace qn::test {

using Text = std::optional<std::string>;
using Names = std::vector<std::string>;

// The part that both recorders share: each event goes into the inbox of its kind, and then the
// test's hook may run on the thread that made the callback. As each kind has its own inbox, the
// order between events of different kinds is not kept.
class Recorder {
public:
    /// Runs `action` inside every later call of that operation, once the call is recorded.
    void during(std::string operation, std::function<void()> action) {
        // There is one hook at a time, and a new one replaces it. The operation is named without
        // its class, as in "on_input". An empty action turns the hook off.
        hook_.exchange({std::move(operation), std::move(action)});
    }

protected:
    // The default argument is evaluated where `record` is called, so `caller` is the overriding
    // callback itself. A helper between the two would hide the callback's name from the hook.
    template <class T>
    void record(Inbox<T>& inbox, T event, std::source_location caller = std::source_location::current()) {
        // The event is put in first, so a test may already have taken it while the action still
        // runs.
        inbox.put(std::move(event));
        // Works on a copy, so no lock is held while the action runs, and the action may itself
        // call `during`.
        auto [operation, action] = hook_.copy();
        // Needs a compiler whose function_name() gives the signature, not the bare name. The "::"
        // and the "(" make the match exact: "on_connected" does not match on_viewer_connected, nor
        // "on_audio" on_audio_sending.
        if (action && std::string_view(caller.function_name()).contains("::" + operation + "("))
            action();
    }

private:
    // Locked, because the test sets the hook while other threads may be inside callbacks.
    Locked<std::pair<std::string, std::function<void()>>> hook_;
};

// The host's side. Events go to the inboxes, and questions are answered from the settings below,
// which a test should set before the question can come.
struct HostRecorder final : HostDelegate, Recorder {
    struct Incoming {
        std::string session_id, user_id;
        bool unattended;
    };
    struct Connected {
        std::string session_id;
        bool direct;
        std::string security_code;
        std::vector<VideoCodec> codecs;
    };
    struct Ended {
        std::string session_id, reason;
    };
    struct FilesReceived {
        std::string folder;
        Names names;
    };

    void on_registered(std::string remote_id) override { record(registered, remote_id); }
    // The braces fill the inbox's event type field by field, so their order must follow the
    // struct's.
    void on_incoming(std::string id, std::string user, bool alone) override { record(incoming, {id, user, alone}); }
    void on_viewer_connected(std::string id, bool direct, std::string code, std::vector<VideoCodec> codecs) override {
        record(connected, {id, direct, code, codecs});
    }
    void on_viewer_disconnected(std::string id, std::string reason) override { record(ended, {id, reason}); }
    // The inbox tells only that a request came; the value means nothing. The same goes for
    // folder_questions and audio_questions, but not for audio_sending.
    void on_keyframe_requested() override { record(keyframe_requests, true); }
    void on_error(std::string message) override { record(errors, message); }
    void on_disconnected(std::string reason) override { record(disconnected, reason); }
    void on_input(InputEvent event) override { record(input, event); }
    void on_clipboard(std::string text) override { record(clipboard, std::move(text)); }
    void on_select_display(std::uint32_t display_id) override { record(selected_displays, display_id); }
    // Answers without recording, as does shared_files_root, so a hook on either never runs.
    bool can_change_resolution() override { return changes_resolution; }
    void on_set_resolution(std::uint32_t width, std::uint32_t height) override { record(wishes, {width, height}); }
    Text incoming_files_folder() override {
        // Read before recording, so a hook that changes the folder affects the next question, not
        // this one.
        auto folder = incoming_folder.copy();
        record(folder_questions, true);
        return folder;
    }
    void on_files_received(std::string folder, Names names) override { record(files_received, {folder, names}); }
    Text shared_files_root() override { return shared_root.copy(); }
    void on_files_downloaded(Names names) override { record(files_downloaded, names); }
    bool audio_allowed() override {
        record(audio_questions, true);
        // Read after recording, so here a hook can still change the answer to this very question.
        return allows_audio;
    }
    void on_audio_sending(bool sending) override { record(audio_sending, sending); }

    // Atomic, as the test may change them while another thread asks. Until a test says otherwise,
    // the host declines both.
    std::atomic<bool> changes_resolution = false, allows_audio = false;
    // Empty at first, which answers the question with no folder.
    Locked<Text> incoming_folder, shared_root;

    Inbox<std::string> registered, errors, disconnected, clipboard;
    Inbox<Incoming> incoming;
    Inbox<Connected> connected;
    Inbox<Ended> ended;
    Inbox<bool> keyframe_requests, folder_questions, audio_questions, audio_sending;
    Inbox<InputEvent> input;
    Inbox<std::uint32_t> selected_displays;
    Inbox<Resolution> wishes;
    Inbox<FilesReceived> files_received;
    Inbox<Names> files_downloaded;
};

// The viewer's side, which only listens: no callback here returns an answer. Events that a test
// does not take, such as frames, stay in their inbox for as long as the recorder lives.
struct ViewerRecorder final : ViewerDelegate, Recorder {
    struct Connected {
        bool direct;
        std::string security_code;
    };
    struct Displays {
        std::vector<DisplayInfo> displays;
        std::uint32_t current;
    };
    // Serves both directions: `done` is what was sent in an upload and what was received in a
    // download.
    struct Progress {
        std::string name;
        std::uint32_t index, count;
        std::uint64_t done, total;
    };
    // Also serves both directions. An upload leaves `folder` empty, as on_files_finished has none
    // to give.
    struct Finished {
        std::uint32_t done, count;
        Text error;
        std::string folder;
    };
    struct Listing {
        std::uint32_t req;
        std::string path;
        std::vector<RemoteEntry> entries;
        Text error;
    };
    struct Audio {
        bool on;
        Text error;

        // Lets a test compare a whole event with the one it expects, error text included.
        bool operator==(const Audio&) const = default;
    };

    void on_status(std::string status) override { record(statuses, status); }
    void on_connected(bool direct, std::string code) override { record(connected, {direct, code}); }
    void on_frame(VideoFrame frame) override { record(frames, std::move(frame)); }
    void on_rtt(double milliseconds) override { record(round_trips, milliseconds); }
    void on_closed(std::string reason) override { record(closed, reason); }
    void on_displays(std::vector<DisplayInfo> all, std::uint32_t current) override { record(displays, {all, current}); }
    void on_control_allowed(bool allowed) override { record(control, allowed); }
    void on_clipboard(std::string text) override { record(clipboard, std::move(text)); }
    void on_files_progress(std::string name, std::uint32_t index, std::uint32_t count, std::uint64_t sent,
                           std::uint64_t total) override {
        record(files_progress, {name, index, count, sent, total});
    }
    void on_files_finished(std::uint32_t sent, std::uint32_t count, Text error) override {
        record(files_finished, {sent, count, error});
    }
    void on_dir_listing(std::uint32_t req, std::string path, std::vector<RemoteEntry> entries, Text error) override {
        record(listings, {req, path, entries, error});
    }
    void on_download_progress(std::string name, std::uint32_t index, std::uint32_t count, std::uint64_t received,
                              std::uint64_t total) override {
        record(download_progress, {name, index, count, received, total});
    }
    void on_download_finished(std::uint32_t received, std::uint32_t count, std::string folder, Text error) override {
        // The error comes before the folder here, unlike in the parameters, because the struct has
        // them so.
        record(download_finished, {received, count, error, folder});
    }
    void on_audio(bool on, Text error) override { record(audio, {on, error}); }

    Inbox<std::string> statuses, closed, clipboard;
    Inbox<Connected> connected;
    Inbox<VideoFrame> frames;
    Inbox<double> round_trips;
    Inbox<Displays> displays;
    Inbox<bool> control;
    Inbox<Progress> files_progress, download_progress;
    Inbox<Finished> files_finished, download_finished;
    Inbox<Listing> listings;
    Inbox<Audio> audio;
};

} // namespace qn::test
