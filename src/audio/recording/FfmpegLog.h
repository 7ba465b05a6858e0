#pragma once
// FFmpeg reports through our own errors; its own console chatter (encoder statistics,
// demuxer complaints about files we then call unreadable) is kept off the terminal.
extern "C" {
#include <libavutil/log.h>
}

namespace velmo {

inline void quietFfmpeg() {
    static const bool once = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)once;
}

}  // namespace velmo
