#pragma once
// The rows below the meeting list, in their order, and their texts: the voice-model
// download, the index sync, a refused GitHub connection, a new version, the unfinished
// setup tasks, the note for a desktop without a tray and the account. Each row shows only
// while its condition holds.
#include <QList>
#include <QString>
#include <optional>

#include "engine/models/ModelDownload.h"

namespace velmo {

struct SidebarFooter {
    enum class Row { voice, sync, github, update, leftovers, account, signIn, noTray };

    struct Input {
        bool voice = false;          // the download gives a voice row
        bool sync = false;           // an index step runs
        bool githubRefused = false;  // the engine reports the GitHub credentials refused
        bool update = false;         // a new version is available or ready
        int leftovers = 0;
        bool compact = false;        // the compact dropdown: no account footer
        bool signedIn = false;
        bool noTray = false;         // the desktop shows no tray item
        bool signInOffered = true;   // this build has an account server
    };
    static QList<Row> rows(const Input& input);

    // The footer's height in a sidebar whose list and footer share `room` (below the start
    // bar): all it `wants` while the list keeps `listMinimum` (its search row and three
    // rows); otherwise what is left, and it scrolls. It keeps `floor` (one row to scroll
    // in) even then, so that its rows stay reachable on the smallest window.
    struct Room {
        double height = 0;
        bool scrolls = false;
        bool operator==(const Room&) const = default;
    };
    static Room footerRoom(double wants, double room, double listMinimum, double floor);

    // Bytes of the voice pack present: what is present beyond the other packs, within
    // 0...voiceTotal.
    static qint64 voiceDone(qint64 done, qint64 total, qint64 voiceTotal);
    // The voice-model row: only while the voice pack alone is missing and its download
    // runs, is verified or has failed.
    static std::optional<ModelDownload::VoiceRow> voiceRow(const ModelDownload* download);

    // The sync percentage, truncated ("42%"); none without a finite fraction.
    static std::optional<QString> syncPercent(std::optional<double> fraction);
    static QString syncTitle(bool firstSync);
    // The fill of a progress bar: the fraction within 0...1, not-a-number as 0.
    static double barFraction(double fraction);
    // The fill's width on a bar `width` wide: never narrower than a 4-point stub.
    static double barWidth(double fraction, double width);

    static QString leftoversLabel(int count);

    // The update row's texts for `version`; `ready` once it is downloaded. This build
    // downloads nothing itself: before that, "받기" opens the version's download page.
    static QString updateTitle(const QString& version) { return QStringLiteral("새 버전 ") + version; }
    static QString updateLine(bool ready);
    static QString updateButton(bool ready);
    static QString updateHelp(bool ready, const QString& version);

    static QString settingsHelp();
    // The note for a desktop without a tray: where Velmo is and how to quit it, or, with
    // the island hidden when no meeting runs, how to open the main window and show the
    // island again.
    static QString noTrayNote(bool islandShown);
};

}  // namespace velmo
