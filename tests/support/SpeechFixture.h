#pragma once
// A meeting made at test time: three Korean utterances spoken by espeak-ng with silence
// between them (the second a question), and the engine's script of replies to them.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace velmo::test {

inline bool runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);  // arguments as a list, never a shell
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct SpeechFixture {
    QStringList texts = {"오늘 회의를 시작하겠습니다", "배포는 언제 하나요", "금요일에 배포하기로 정했습니다"};

    static bool toolsAvailable() {
        return !QStandardPaths::findExecutable("espeak-ng").isEmpty() && !QStandardPaths::findExecutable("sox").isEmpty();
    }

    // Writes dir/speech.wav (16 kHz mono) and dir/script.json; false when a tool fails.
    bool make(const QString& dir) const {
        QStringList parts;
        if (!runTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", dir + "/quiet.wav", "trim", "0", "1.5"}))
            return false;
        for (int i = 0; i < texts.size(); ++i) {
            const QString raw = dir + QString("/raw%1.wav").arg(i);
            const QString cut = dir + QString("/u%1.wav").arg(i);
            if (!runTool("espeak-ng", {"-v", "ko", "-w", raw, texts[i]}) ||
                !runTool("sox", {raw, "-r", "16000", "-c", "1", "-b", "16", cut}))
                return false;
            parts << dir + "/quiet.wav" << cut;
        }
        parts << dir + "/quiet.wav" << dir + "/quiet.wav" << (dir + "/speech.wav");
        if (!runTool("sox", parts))
            return false;

        // The engine transcribes from a script: one reply per utterance, in order.
        QJsonArray replies;
        replies.append(QJsonObject{{"text", texts[0]}, {"voice", "v1"}});
        replies.append(QJsonObject{{"text", texts[1] + "?"}, {"voice", "v2"}, {"fired", true}, {"p_lookup", 0.93}});
        replies.append(QJsonObject{{"text", texts[2]}, {"voice", "v1"}});
        QFile script(dir + "/script.json");
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write(QJsonDocument(replies).toJson());
        return true;
    }
};

}  // namespace velmo::test
