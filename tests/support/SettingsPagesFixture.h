#pragma once
// The settings over real models in a temporary folder: the meeting fixture's library,
// vault, live meeting, defaults and virtual clock, a settings context over them, and the
// usage events the pages send.
#include <memory>

#include "analytics/Analytics.h"
#include "settings/SettingsContext.h"
#include "support/MeetingFixture.h"

namespace velmo::test {

struct SettingsPagesFixture : MeetingFixture {
    std::unique_ptr<SettingsContext> context;
    QStringList sent;  // usage events as "name key=value ..."
    int copies = 0;
    int islandApplied = 0;
    std::optional<QString> report;  // what makeReport gives

    SettingsPagesFixture() {
        SettingsActions actions;
        actions.copyNotice = [this] { ++copies; };
        actions.islandAlwaysChanged = [this](bool) { ++islandApplied; };
        actions.makeReport = [this] { return report; };
        context = std::make_unique<SettingsContext>(library.get(), vault.get(), model.get(), nullptr, nullptr, actions);
        Analytics::sink = [this](const AnalyticsEvent& e) {
            QString line = e.name();
            const auto props = e.properties();
            for (auto it = props.cbegin(); it != props.cend(); ++it)
                line += " " + it.key() + "=" + it.value().toText();
            sent << line;
        };
    }
    ~SettingsPagesFixture() { Analytics::sink = nullptr; }

    // A saved meeting that started `startDaysAgo` days ago and ended an hour later, or
    // never got an end.
    QString savedMeeting(int startDaysAgo, bool ended = true) {
        SavedMeeting m;
        m.start = clock.now().addDays(-startDaysAgo);
        m.id = library->newId(m.start);
        m.mode = QStringLiteral("remote");
        if (ended)
            m.end = m.start.addSecs(3600);
        library->put(m);
        waitUntil([&] { return library->writesPending() == 0; });
        return m.id;
    }
    // A voice file left by a past meeting, with nobody remembered.
    void voiceFile(const QString& meetingId, const QString& key = QStringLiteral("v1")) {
        MeetingPrint print;
        print.key = key;
        print.vector = {1.0F, float(key.size())};
        print.seconds = 5;
        vault->keep({print}, meetingId);
    }
    // Someone named in a past meeting and remembered since.
    void rememberPerson(const QString& name) {
        const QString id = savedMeeting(2);
        voiceFile(id, name);
        vault->remember(name, name, std::nullopt, *library->find(id));
    }
};

}  // namespace velmo::test
