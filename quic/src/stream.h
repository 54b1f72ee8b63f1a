// The two halves of a bidirectional stream. Each has one owner, on any thread, and keeps the connection open.
#pragma once

#include <memory>

#include "base/src/bytes.h"
#include "base/src/error.h"
#include "base/src/task.h"

namespace qn::quic {

class ConnectionState;
struct StreamState;

/// What a stream holds unsent, and the rate at which the peer acknowledges data on its connection.
struct Backlog {
    std::uint64_t unsent_bytes = 0, bytes_per_second = 0;
};

/// Reads a stream's backlog from any thread, without keeping the stream or its connection alive.
class BacklogGauge {
public:
    BacklogGauge(std::weak_ptr<ConnectionState> connection, std::weak_ptr<StreamState> stream)
        : connection_(std::move(connection)), stream_(std::move(stream)) {}

    /// Nothing unsent once the stream has gone.
    Backlog read() const;

private:
    std::weak_ptr<ConnectionState> connection_;
    std::weak_ptr<StreamState> stream_;
};

/// Dropping it finishes the stream.
class SendStream {
public:
    SendStream(std::shared_ptr<ConnectionState> connection, std::shared_ptr<StreamState> stream)
        : connection_(std::move(connection)), stream_(std::move(stream)) {}
    SendStream(SendStream&&) = default;
    ~SendStream();

    /// Waits until the unsent backlog is small, then takes all of `data`: an abandoned write has written nothing.
    Task<Result<>> write_all(Bytes data);

    /// Ends the stream, and waits until the peer has acknowledged all that was written, or the stream can get no
    /// further. Nothing may be written after it.
    Task<> finish();

    BacklogGauge gauge() const { return {connection_, stream_}; }

private:
    std::shared_ptr<ConnectionState> connection_;
    std::shared_ptr<StreamState> stream_;
};

/// Dropping it asks the peer to stop sending.
class RecvStream {
public:
    RecvStream(std::shared_ptr<ConnectionState> connection, std::shared_ptr<StreamState> stream)
        : connection_(std::move(connection)), stream_(std::move(stream)) {}
    RecvStream(RecvStream&&) = default;
    ~RecvStream();

    /// Waits for data and appends up to `most` bytes to `out`. Gives how many: 0 at the end of the stream.
    Task<Result<std::size_t>> read(Bytes& out, std::size_t most);

    /// Appends until `out` holds `size` bytes. False when the stream ends first.
    Task<Result<bool>> fill(Bytes& out, std::size_t size);

    /// Gives the peer the stream's full receive window, which a client's configuration may keep small until then.
    void trust();

private:
    std::shared_ptr<ConnectionState> connection_;
    std::shared_ptr<StreamState> stream_;
    std::size_t unreturned_credit_ = 0;
};

struct BiStream {
    SendStream send;
    RecvStream recv;
};

} // namespace qn::quic
