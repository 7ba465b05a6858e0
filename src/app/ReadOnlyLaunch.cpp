/*
 * Chooses how a launch goes on from the failures of its data folders, and builds the terminal
 * lines and window texts that explain a refusal or a read-only start. decide() picks the outcome,
 * and readable() can supply its second argument. remedies() lists the options that inUseLine() and
 * inUseMessage() both quote, so the terminal and the window give the same advice. The functions
 * hold no state, and all but readable() work from their arguments alone.
 */
#include "app/ReadOnlyLaunch.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>

#include "platform/KoreanParticle.h"

namespace velmo::ReadOnlyLaunch {

// The order of the tests is the rule: one held folder outweighs any number of unwritable ones, so
// a launch with both kinds ends as inUse even when the meetings can be read. An empty list of
// folders gives run, since all_of holds for it.
Outcome decide(const QList<FolderLock::Failure>& folders, bool meetingsReadable) {
    using Failure = FolderLock::Failure;
    // A held folder (or one that failed for another reason) keeps its own refusal: it names
    // what frees it, and writing beside another writer is never safe.
    for (const Failure f : folders)
        if (f == Failure::inUse || f == Failure::other)
            return Outcome::inUse;
    // A file in a folder's place is met as a folder that cannot be written: named in the
    // notice, the meetings opened read-only when they can still be read.
    if (std::all_of(folders.cbegin(), folders.cend(), [](Failure f) { return f == Failure::none; }))
        return Outcome::run;
    // Reached only when at least one folder cannot be written and none is held or failed
    // otherwise.
    return meetingsReadable ? Outcome::readOnly : Outcome::refused;
}

namespace {
// Starts with a space because message() and notFolderMessage() append it to a finished sentence.
QString outcome(bool meetingsReadable) {
    return meetingsReadable ? QStringLiteral(" 저장된 회의는 볼 수 있지만, 새 회의는 시작할 수 없어요.")
                            : QStringLiteral(" 저장된 회의도 읽을 수 없어서 Velmo를 열 수 없어요.");
}
}  // namespace

QString heading(const QString& shownFolder) { return shownFolder + QStringLiteral(" 폴더에 쓸 수 없어요"); }

QString message(bool meetingsReadable) {
    return QStringLiteral("디스크가 읽기 전용으로 바뀌었거나 이 폴더에 쓸 권한이 없어요.") + outcome(meetingsReadable);
}

// The Korean topic particle depends on the sound the path ends with, so it is joined to the path
// instead of standing in the text.
QString notFolderHeading(const QString& shownPath) {
    return KoreanParticle::join(shownPath, KoreanParticle::Pair::eunNeun) + QStringLiteral(" 폴더가 아니에요");
}

QString notFolderMessage(bool meetingsReadable) {
    return QStringLiteral("Velmo의 데이터 폴더가 있어야 할 자리에 파일이 있어요. 파일을 옮기거나 이름을 바꾼 뒤 다시 열어 주세요.") +
           outcome(meetingsReadable);
}

// The list is never empty: when neither folder is held it still names --meetings-dir. With both
// held the placeholders are DIR1 and DIR2, because the two locks need different folders.
QStringList remedies(bool meetingsHeld, bool engineHeld) {
    if (meetingsHeld && engineHeld)
        return {QStringLiteral("--meetings-dir DIR1"), QStringLiteral("VELMO_ROOT=DIR2")};
    if (engineHeld)
        return {QStringLiteral("VELMO_ROOT=DIR")};
    return {QStringLiteral("--meetings-dir DIR")};
}

namespace {
// "a folder of its own (--meetings-dir DIR)", or both folders to give, and that they differ.
QString ownFolders(const QStringList& remedies) {
    // value(0) gives an empty string for an empty list, where at(0) would be out of range. Two
    // remedies read "folders of its own (--meetings-dir DIR1 and VELMO_ROOT=DIR2, two different
    // folders)".
    if (remedies.size() < 2)
        return QStringLiteral("a folder of its own (%1)").arg(remedies.value(0));
    return QStringLiteral("folders of its own (%1, two different folders)").arg(remedies.join(QStringLiteral(" and ")));
}
}  // namespace

QString inUseLine(const QString& shownFolder, const QString& error, const QStringList& remedies,
                  const std::optional<FolderLock::Ending>& ending) {
    // The lock's error is quoted only here; with an ending, the process number and the time it
    // quit take its place.
    if (!ending)
        return QStringLiteral("velmo: %1 is in use by another Velmo (%2); quit it, or give this launch %3\n")
            .arg(shownFolder, error, ownFolders(remedies));
    const QString since = ending->at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringLiteral("velmo: %1 is held by the last Velmo (process %2), which quit at %3 and is still waiting for the "
                          "disk to take its writes; it ends by itself once the disk answers, and keeps the folder until "
                          "then so that none of its writes lands over a newer one. If the disk does not answer (a network "
                          "share or an external disk that went away), reconnect it, or restart the computer; meanwhile "
                          "this launch can use %4\n")
        .arg(shownFolder)
        .arg(ending->pid)
        .arg(since, ownFolders(remedies));
}

QString inUseHeading(const QString& shownFolder, const std::optional<FolderLock::Ending>& ending) {
    if (ending)
        return shownFolder + QStringLiteral(" 폴더를 지난 Velmo가 아직 쥐고 있어요");
    return shownFolder + QStringLiteral(" 폴더를 다른 Velmo가 쓰고 있어요");
}

QString inUseMessage(const QStringList& remedies, const std::optional<FolderLock::Ending>& ending) {
    // Joined with a comma, not ownFolders()'s English "and": two remedies give "--meetings-dir
    // DIR1, VELMO_ROOT=DIR2" and then the remark that the folders must differ.
    const QString own = remedies.join(QStringLiteral(", ")) +
                        (remedies.size() > 1 ? QStringLiteral(", 서로 다른 두 폴더") : QString());
    if (!ending)
        return QStringLiteral("실행 중인 Velmo를 종료하거나, 이번 실행에 다른 폴더를 주세요(%1).").arg(own);
    return QStringLiteral("지난 Velmo(프로세스 %1)는 %2에 종료했지만, 디스크가 쓰기를 받을 때까지 기다리고 있어요. "
                          "디스크가 응답하면 저절로 끝나요. 네트워크 공유나 외장 디스크라면 다시 연결하거나 컴퓨터를 "
                          "다시 시작해 주세요. 그동안에는 다른 폴더로 열 수 있어요(%3).")
        .arg(ending->pid)
        .arg(ending->at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), own);
}

QString silentOwnerLine(const QString& name, std::optional<qint64> pid) {
    // The space belongs to the optional part, so without a pid the line reads "owns NAME but did
    // not answer" with no gap, and the advice falls back to "end its process".
    const QString process = pid ? QStringLiteral(" (process %1)").arg(*pid) : QString();
    const QString end = pid ? QStringLiteral("end process %1").arg(*pid) : QStringLiteral("end its process");
    return QStringLiteral("velmo: another instance owns %1%2 but did not answer; it may be waiting for a disk. Launch "
                          "Velmo again in a while; if it still does not answer, quit it (or %3)\n")
        .arg(name, process, end);
}

QString silentOwnerHeading() { return QStringLiteral("실행 중인 Velmo가 응답하지 않아요"); }

QString silentOwnerMessage(std::optional<qint64> pid) {
    // No space in front, unlike in silentOwnerLine(): the text goes between the name and its
    // particle, which must stay attached.
    const QString process = pid ? QStringLiteral("(프로세스 %1)").arg(*pid) : QString();
    return QStringLiteral("이미 실행 중인 Velmo%1가 응답하지 않아요. 디스크를 기다리고 있을 수 있어요. 잠시 뒤 다시 "
                          "열어 보고, 그래도 응답하지 않으면 그 Velmo를 종료해 주세요.")
        .arg(process);
}

bool readable(const QString& folder) {
    // Opening the folder tests three things at once: that it exists, that it is a folder, and that
    // this user may list it. A file in its place fails here too, so decide() then gets false.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

}  // namespace velmo::ReadOnlyLaunch
