#pragma once
// A practice voice that needs no speech synthesiser or sound device: the "synthesiser" is a
// script that hands over half a second of prepared tone (optionally only once a gate file
// exists), and the line plays into a silent output.
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "audio/cutting/Wav.h"
#include "meetingpage/playback/SilentSink.h"
#include "onboarding/PracticeVoice.h"

namespace velmo::test {

inline PracticeVoice::Options fakeVoice(const QString& dir, const QString& gate = {}) {
    std::vector<float> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * std::sin(static_cast<float>(i) * 0.17f);
    const QString wav = dir + QStringLiteral("/tone.wav");
    Wav::write(wav, tone);
    QFile script(dir + QStringLiteral("/synth"));
    script.open(QIODevice::WriteOnly);
    QByteArray text = "#!/bin/sh\nfor a; do last=$a; done\ncat >/dev/null\n";
    if (!gate.isEmpty())
        text += "while [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.05; done\n";
    text += "cp '" + wav.toUtf8() + "' \"$last\"\n";
    script.write(text);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PracticeVoice::Options o;
    o.clips = dir + QStringLiteral("/clips");
    o.tempDir = dir;
    o.synthesizer = script.fileName();
    o.sink = [] { return std::make_unique<SilentSink>(); };
    return o;
}

}  // namespace velmo::test
