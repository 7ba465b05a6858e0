#pragma once
// Plays mono float samples faster without raising the pitch (FFmpeg's atempo filter).
// A tempo of 1 passes the samples through untouched.
#include <span>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace velmo {

class TempoFilter {
public:
    // Throws PlatformError when the filter cannot be made.
    TempoFilter(int sampleRate, double tempo);
    ~TempoFilter();
    TempoFilter(const TempoFilter&) = delete;
    TempoFilter& operator=(const TempoFilter&) = delete;

    std::vector<float> process(std::span<const float> in);
    // Ends the stream: what the filter still holds.
    std::vector<float> flush();

private:
    void push(AVFrame* frame);  // null: the end
    void pull(std::vector<float>& out);

    int sampleRate_;
    double tempo_;
    long long pts_ = 0;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* in_ = nullptr;
    AVFrame* out_ = nullptr;
    bool flushed_ = false;
};

}  // namespace velmo
