#pragma once
// FFmpeg reports through our own errors; its own console chatter (encoder statistics,
// demuxer complaints about files we then call unreadable) is kept off the terminal.
#include <QString>

extern "C" {
#include <libavutil/error.h>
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

// FFmpeg's text for one of its error codes, for our own errors and the log.
inline QString ffmpegError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

}  // namespace velmo
