#pragma once
// The meeting files read, and the meetings folders listed, on the main thread while it
// lives (MeetingStore::ReadWatch): such a read or listing holds the main thread for as long
// as the disk takes, however long that is. Those on other threads (the meetings folder's
// writer, a worker, the keeps' thread) are not counted.
#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <memory>
#include <mutex>

#include "archive/store/MeetingStore.h"

namespace velmo::test {

class MainThreadReads {
public:
    MainThreadReads() = default;
    MainThreadReads(const MainThreadReads&) = delete;
    MainThreadReads& operator=(const MainThreadReads&) = delete;

    // The files read there, by name, in order.
    QStringList files() const {
        const std::lock_guard<std::mutex> held(state_->lock);
        return state_->files;
    }
    qsizetype count() const { return files().size(); }
    // The folders listed there, by path, in order.
    QStringList listings() const {
        const std::lock_guard<std::mutex> held(state_->lock);
        return state_->listings;
    }

private:
    struct State {
        std::mutex lock;
        QStringList files;
        QStringList listings;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    MeetingStore::ReadWatch watch_{[state = state_](const QString& name) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        const std::lock_guard<std::mutex> held(state->lock);
        state->files.append(name);
    }};
    MeetingStore::ReadWatch listingWatch_{[state = state_](const QString& folder) {
                                              if (QThread::currentThread() != QCoreApplication::instance()->thread())
                                                  return;
                                              const std::lock_guard<std::mutex> held(state->lock);
                                              state->listings.append(folder);
                                          },
                                          MeetingStore::ReadWatch::Of::listings};
};

}  // namespace velmo::test
