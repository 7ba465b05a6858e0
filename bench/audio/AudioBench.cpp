// Real-time factors of cutting one hour of 16 kHz audio into utterances and of recording
// one hour as AAC parts (encoding, then the join at the end), in CPU time. For comparison
// it also times what the join once did: decoding the recording and encoding it again.
//   bench_audio [minutes]   (default 60)
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "audio/recording/MeetingRecorder.h"
#include "audio/recording/RecordingReader.h"
#include "audio/recording/RecordingWriter.h"
#include "audio/cutting/Utterancer.h"
#include "platform/Memory.h"

using namespace velmo;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double wallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A meeting-like minute: bursts of voiced sound (a few harmonics with a wobbling pitch) of
// 0.5 to 6 s, pauses of 0.2 to 2 s, over low room noise.
std::vector<float> meetingMinute(std::mt19937& rng) {
    std::vector<float> out(60 * 16000);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    std::uniform_real_distribution<double> talk(0.5, 6.0), pause(0.2, 2.0), pitch(90.0, 220.0);
    size_t at = 0;
    while (at < out.size()) {
        const size_t speechEnd = std::min(out.size(), at + static_cast<size_t>(talk(rng) * 16000));
        const double f0 = pitch(rng);
        for (size_t i = at; i < speechEnd; ++i) {
            const double t = static_cast<double>(i) / 16000.0;
            const double f = f0 * (1.0 + 0.05 * std::sin(2 * M_PI * 3 * t));
            double v = 0;
            for (int h = 1; h <= 5; ++h)
                v += std::sin(2 * M_PI * f * h * t) / h;
            out[i] = static_cast<float>(0.15 * v) + noise(rng);
        }
        at = speechEnd;
        const size_t quietEnd = std::min(out.size(), at + static_cast<size_t>(pause(rng) * 16000));
        for (size_t i = at; i < quietEnd; ++i)
            out[i] = noise(rng);
        at = quietEnd;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: the allocator as the application sets it up.
    Memory::configure();
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const double audioSeconds = minutes * 60.0;
    std::mt19937 rng(7);
    std::vector<std::vector<float>> audio;
    for (int m = 0; m < std::min(minutes, 5); ++m)
        audio.push_back(meetingMinute(rng));  // five distinct minutes, repeated

    // Cutting, in the 0.1 s blocks the sources deliver.
    {
        Utterancer cutter;
        long utterances = 0;
        cutter.onUtterance = [&utterances](const Utterancer::Utterance&) { ++utterances; };
        const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
        for (int m = 0; m < minutes; ++m) {
            const auto& minute = audio[static_cast<size_t>(m) % audio.size()];
            for (size_t at = 0; at < minute.size(); at += 1600)
                cutter.feed(std::span<const float>(minute.data() + at, 1600));
        }
        const double cpu = cpuSeconds() - cpu0, wall = wallSeconds() - wall0;
        std::printf("cutting   %3d min: %7.3f s CPU, %7.3f s wall, %8.0fx real time, %ld utterances\n", minutes, cpu, wall,
                    audioSeconds / cpu, utterances);
    }

    // Recording: 0.05 s blocks into one-minute parts, then the join at the end.
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("bench.caf");
        const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
        MeetingRecorder recorder(path, 60);
        for (int m = 0; m < minutes; ++m) {
            const auto& minute = audio[static_cast<size_t>(m) % audio.size()];
            for (size_t at = 0; at < minute.size(); at += 800)
                recorder.append(std::span<const float>(minute.data() + at, 800));
        }
        while (recorder.written() < audioSeconds)  // the queue is still encoding
            QThread::msleep(5);
        const double cpu1 = cpuSeconds(), wall1 = wallSeconds();
        std::printf("encoding  %3d min: %7.3f s CPU, %7.3f s wall, %8.0fx real time\n", minutes, cpu1 - cpu0,
                    wall1 - wall0, audioSeconds / (cpu1 - cpu0));
        const int parts = static_cast<int>(MeetingRecorder::parts(path).size());
        const double written = recorder.finish();
        const double cpu2 = cpuSeconds(), wall2 = wallSeconds();
        std::printf("joining   %3d parts: %7.3f s CPU, %7.3f s wall, %8.0fx real time (%.0f s in the recording)\n", parts,
                    cpu2 - cpu1, wall2 - wall1, audioSeconds / (cpu2 - cpu1), written);

        RecordingReader in;
        in.open(path);
        RecordingWriter out;
        out.open(dir.filePath("again.caf"));
        for (auto block = in.read(16000); !block.empty(); block = in.read(16000))
            out.write(block);
        out.close();
        const double cpu3 = cpuSeconds(), wall3 = wallSeconds();
        std::printf("re-encoding the recording: %7.3f s CPU, %7.3f s wall, %8.0fx real time (the join's work before it copied)\n",
                    cpu3 - cpu2, wall3 - wall2, audioSeconds / (cpu3 - cpu2));
    }
    return 0;
}
