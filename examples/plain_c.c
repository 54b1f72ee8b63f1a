// A host and a viewer in one process, in plain C, which shows what a binding has to do.
//   qn_plain_c SERVER PORT FINGERPRINT DEVICE_TOKEN API_KEY ISSUER
// It prints the viewer's session key and reads a session token. Then each key that the viewer presses is answered with
// a frame, and each frame with a key. A further line ends the session; the end of the input exits in the middle of it.
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qn_client.h>

// The status of a thread's latest call. Any failure ends this program, so it never needs zeroing again.
static _Thread_local QnCallStatus status;

static void check(void) {
    if (status.code == QN_CALL_SUCCESS)
        return;
    // A declared error has its variant and the length of its message in front.
    int skip = status.code == QN_CALL_DECLARED_ERROR ? 8 : 0;
    fprintf(stderr, "%.*s\n", (int)status.error_buf.len - skip, (const char*)status.error_buf.data + skip);
    exit(1);
}

static void say(const char* topic, const void* text, size_t size) {
    printf("%s %.*s\n", topic, (int)size, (const char*)text);
    fflush(stdout);
}

// Writing values. A text that is an argument by itself has no length in front.

static void put(QnByteBuffer* buffer, const void* bytes, size_t size) {
    *buffer = qn_client_buffer_reserve(*buffer, size, &status);
    check();
    memcpy(buffer->data + buffer->len, bytes, size);
    buffer->len += size;
}

static void put_number(QnByteBuffer* buffer, uint64_t number, int size) {
    while (size-- > 0)
        put(buffer, &(uint8_t){(uint8_t)(number >> 8 * size)}, 1);
}

static void put_counted(QnByteBuffer* buffer, const void* bytes, size_t size) {
    put_number(buffer, size, 4);
    put(buffer, bytes, size);
}

static QnByteBuffer copy_of(const void* bytes, size_t size) {
    QnByteBuffer buffer = qn_client_buffer_from_bytes((QnBorrowedBytes){(int32_t)size, bytes}, &status);
    check();
    return buffer;
}

static QnByteBuffer text(const char* letters) {
    return copy_of(letters, strcspn(letters, "\n"));
}

static QnByteBuffer server_info(char** arguments) {
    QnByteBuffer server = {0};
    put_counted(&server, arguments[0], strlen(arguments[0]));
    put_number(&server, strtoul(arguments[1], NULL, 10), 2);
    put_counted(&server, arguments[2], strlen(arguments[2]));
    return server;
}

static QnByteBuffer list_of_one_key(const char* hex) {
    QnByteBuffer keys = {0};
    put_number(&keys, 1, 4);
    put_number(&keys, strlen(hex) / 2, 4);
    for (; hex[0] && hex[1]; hex += 2)
        put_number(&keys, strtoul((char[]){hex[0], hex[1], 0}, NULL, 16), 1);
    return keys;
}

static void drop(QnByteBuffer buffer) {
    qn_client_buffer_free(buffer, &status);
}

// The two objects. Every call consumes a reference, so each gets a clone.

static QnHost* the_host;
static QnViewer* the_viewer;

static QnHost* host(void) {
    return qn_client_fn_clone_host(the_host, &status);
}

static QnViewer* viewer(void) {
    return qn_client_fn_clone_viewer(the_viewer, &status);
}

// A callback may still come when `main` is done with the objects, and clone one that is gone. So whoever uses them
// holds them, `main` from the start, a callback while it calls; and whoever lets go last frees them. After that nobody
// can hold them again.
static atomic_int holders = 1;

static bool hold(void) {
    int count = atomic_load(&holders);
    while (count > 0)
        if (atomic_compare_exchange_weak(&holders, &count, count + 1))
            return true;
    return false;
}

static void let_go(void) {
    if (atomic_fetch_sub(&holders, 1) != 1)
        return;
    qn_client_fn_free_viewer(the_viewer, &status);
    qn_client_fn_free_host(the_host, &status);
}

static void press_key(void) {
    if (!hold())
        return;
    QnByteBuffer event = {0};
    put_number(&event, 4, 4); // InputEvent::Key
    put_number(&event, 4, 2); // hid
    put_number(&event, 1, 1); // down
    qn_client_fn_method_viewer_send_input(viewer(), event, &status);
    check();
    let_go();
}

static void send_frame(void) {
    if (!hold())
        return;
    QnByteBuffer frame = {0};
    put_number(&frame, 0, 8);    // sequence
    put_number(&frame, 1, 1);    // keyframe
    put_number(&frame, 2, 4);    // VideoCodec::H264
    put_number(&frame, 1920, 4); // width
    put_number(&frame, 1080, 4); // height
    put_number(&frame, 0, 4);    // parameter_sets
    put_counted(&frame, "picture", 7);
    put_number(&frame, 0, 8); // capture_us
    qn_client_fn_method_host_send_frame(host(), frame, &status);
    check();
    let_go();
}

// The delegates. A callback owns the buffers that it is given.

#define CALL_END void *result, QnCallStatus *call_status

static void on_nothing(uint64_t self, CALL_END) {}
static void on_rtt(uint64_t self, double milliseconds, CALL_END) {}
static void on_flag(uint64_t self, int8_t flag, CALL_END) {}
static void on_number(uint64_t self, uint32_t number, CALL_END) {}
static void on_size(uint64_t self, uint32_t width, uint32_t height, CALL_END) {}
static void answer_no(uint64_t self, int8_t* result, QnCallStatus* call_status) {}

// The library frees what is stored in `result`, so it comes from the library's allocator.
static void answer_nothing(uint64_t self, QnByteBuffer* result, QnCallStatus* call_status) {
    put_number(result, 0, 1); // the optional's tag: none
}

static void on_text(uint64_t self, QnByteBuffer message, CALL_END) {
    say("note", message.data, message.len);
    drop(message);
}

static void on_value(uint64_t self, QnByteBuffer value, CALL_END) {
    drop(value);
}

static void on_two_values(uint64_t self, QnByteBuffer first, QnByteBuffer second, CALL_END) {
    drop(first);
    drop(second);
}

static void on_flag_and_value(uint64_t self, int8_t flag, QnByteBuffer value, CALL_END) {
    drop(value);
}

static void on_progress(uint64_t self, QnByteBuffer name, uint32_t index, uint32_t count, uint64_t done, uint64_t total,
                        CALL_END) {
    drop(name);
}

static void on_files_finished(uint64_t self, uint32_t sent, uint32_t count, QnByteBuffer error, CALL_END) {
    drop(error);
}

static void on_download_finished(uint64_t self, uint32_t received, uint32_t count, QnByteBuffer folder,
                                 QnByteBuffer error, CALL_END) {
    drop(folder);
    drop(error);
}

static void on_dir_listing(uint64_t self, uint32_t req, QnByteBuffer path, QnByteBuffer entries, QnByteBuffer error,
                           CALL_END) {
    drop(path);
    drop(entries);
    drop(error);
}

static void on_incoming(uint64_t self, QnByteBuffer session_id, QnByteBuffer user_id, int8_t unattended, CALL_END) {
    drop(user_id);
    if (!hold()) {
        drop(session_id);
        return;
    }
    qn_client_fn_method_host_accept(host(), session_id, &status);
    check();
    let_go();
}

static void on_viewer_connected(uint64_t self, QnByteBuffer session_id, int8_t direct, QnByteBuffer security_code,
                                QnByteBuffer codecs, CALL_END) {
    say("host-code", security_code.data, security_code.len);
    drop(session_id);
    drop(security_code);
    drop(codecs);
}

static void on_viewer_disconnected(uint64_t self, QnByteBuffer session_id, QnByteBuffer reason, CALL_END) {
    say("left", reason.data, reason.len);
    drop(session_id);
    drop(reason);
}

static void on_input(uint64_t self, QnByteBuffer event, CALL_END) {
    drop(event);
    send_frame();
}

static void on_connected(uint64_t self, int8_t direct, QnByteBuffer security_code, CALL_END) {
    say("viewer-code", security_code.data, security_code.len);
    drop(security_code);
    press_key();
}

static void on_displays(uint64_t self, QnByteBuffer displays, uint32_t current, CALL_END) {
    drop(displays);
}

static void on_frame(uint64_t self, QnByteBuffer frame, CALL_END) {
    static atomic_int frames;
    if (++frames == 100)
        say("hundredth-frame", frame.data + 29, frame.len - 37); // its `data`
    drop(frame);
    press_key();
}

static void free_delegate(uint64_t self) {}

// Every entry is set: a null one would end the session that calls it.
static const QnHostDelegateVTable host_table = {
    .on_registered = on_text,
    .on_incoming = on_incoming,
    .on_viewer_connected = on_viewer_connected,
    .on_viewer_disconnected = on_viewer_disconnected,
    .on_keyframe_requested = on_nothing,
    .on_error = on_text,
    .on_disconnected = on_text,
    .on_input = on_input,
    .on_clipboard = on_value,
    .on_select_display = on_number,
    .can_change_resolution = answer_no,
    .on_set_resolution = on_size,
    .incoming_files_folder = answer_nothing,
    .on_files_received = on_two_values,
    .shared_files_root = answer_nothing,
    .on_files_downloaded = on_value,
    .audio_allowed = answer_no,
    .on_audio_sending = on_flag,
    .free = free_delegate,
};

static const QnViewerDelegateVTable viewer_table = {
    .on_status = on_text,
    .on_connected = on_connected,
    .on_frame = on_frame,
    .on_rtt = on_rtt,
    .on_closed = on_text,
    .on_displays = on_displays,
    .on_control_allowed = on_flag,
    .on_clipboard = on_value,
    .on_files_progress = on_progress,
    .on_files_finished = on_files_finished,
    .on_dir_listing = on_dir_listing,
    .on_download_progress = on_progress,
    .on_download_finished = on_download_finished,
    .on_audio = on_flag_and_value,
    .free = free_delegate,
};

int main(int argc, char** argv) {
    if (argc != 7)
        return fputs("usage: qn_plain_c SERVER PORT FINGERPRINT DEVICE_TOKEN API_KEY ISSUER\n", stderr), 2;
#define OR_DIFFERS(function, value) || function() != value
    if (qn_client_contract_version() != QN_CLIENT_CONTRACT_VERSION QN_CLIENT_CHECKSUMS(OR_DIFFERS))
        return fputs("the library does not match its header\n", stderr), 1;

    qn_client_fn_init_callback_vtable_hostdelegate(&host_table);
    qn_client_fn_init_callback_vtable_viewerdelegate(&viewer_table);
    the_host = qn_client_fn_constructor_host_new(0, &status);
    the_viewer = qn_client_fn_constructor_viewer_new(0, &status);

    // The secret, then the public key: each is 4 bytes of length and 32 of key, and so a `bytes` value by itself.
    QnByteBuffer identity = qn_client_fn_func_generate_identity_key(&status);
    check();
    qn_client_fn_method_host_start(host(), server_info(argv + 1), text(argv[4]), copy_of(identity.data, 36),
                                   list_of_one_key(argv[5]), text(argv[6]), &status);
    check();

    QnByteBuffer key = qn_client_fn_method_viewer_new_session_key(viewer(), &status);
    check();
    char line[2048];
    for (int i = 0; i < 32; ++i)
        snprintf(line + 2 * i, 3, "%02x", key.data[4 + i]);
    say("key", line, 64);
    drop(key);

    if (fgets(line, sizeof line, stdin))
        qn_client_fn_method_viewer_connect(viewer(), server_info(argv + 1), text(line), copy_of(identity.data + 36, 36),
                                           &status);
    check();
    drop(identity);

    while (fgets(line, sizeof line, stdin))
        qn_client_fn_method_viewer_close(viewer(), &status);
    check();
    let_go();
}
