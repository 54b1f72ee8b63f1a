// When a sender whose congestion window is full, and who hears no acknowledgement, probes the path again. QUIC doubles
// that wait each time, so that an outage of 5 s could silence a session for 10 s, at which its viewer gives up.
#pragma once

#include <ngtcp2/ngtcp2.h>

namespace qn::quic {

class StallProbes {
public:
    ngtcp2_tstamp next() const { return next_; }

    void on_progress() { *this = {}; }

    void on_window_full(ngtcp2_tstamp now) {
        if (next_ == UINT64_MAX && sent_ < most_probes)
            next_ = now + interval;
    }

    bool take_due(ngtcp2_tstamp now) {
        if (now < next_)
            return false;
        next_ = UINT64_MAX;
        ++sent_;
        return true;
    }

private:
    static constexpr ngtcp2_duration interval = NGTCP2_SECONDS;

    // Each one doubles ngtcp2's own wait, which must not overflow for a peer that talks and never acknowledges.
    static constexpr int most_probes = 20;

    ngtcp2_tstamp next_ = UINT64_MAX;
    int sent_ = 0;
};

} // namespace qn::quic
