#pragma once
// The application's AI key check over a key in a memory store and an AI service on
// 127.0.0.1 answering the models request with `status`, made the shared one and settled
// before the constructor returns; the destructor puts no check in its place. Given `at`,
// the check uses the service at that address instead (one it may refuse).
#include <QTemporaryDir>
#include <memory>

#include "account/MemoryTokenStore.h"
#include "engine/link/AIKeyCheck.h"
#include "platform/UserDefaults.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

// What the AI service answers its models request with `status`: the list of models, or its
// JSON error object (the form its refusals and demands for payment take).
inline std::string modelsAnswer(int status) {
    if (status >= 200 && status < 300)
        return R"({"data":[]})";
    return R"({"error":{"message":"no","code":)" + std::to_string(status) + "}}";
}

struct KeyCheckStage {
    explicit KeyCheckStage(int status, const QString& key = QStringLiteral("sk-or-v1-typo"), const QUrl& at = {}) {
        service.on("GET", "/api/v1/models", FakeHttpServer::Reply{status, modelsAnswer(status)});
        store.save(key);
        AIKeyCheck::Seams seams;
        seams.readKey = [this] { return store.read(); };
        seams.service = [this, at] { return at.isEmpty() ? service.url(QStringLiteral("/api/v1")) : at; };
        seams.defaults = &defaults;
        check = std::make_unique<AIKeyCheck>(seams);
        AIKeyCheck::setShared(check.get());
        runTask(check->refresh());
    }
    ~KeyCheckStage() {
        if (AIKeyCheck::shared() == check.get())
            AIKeyCheck::setShared(nullptr);
    }
    size_t asked() const { return service.requests("GET", "/api/v1/models").size(); }

    QTemporaryDir dir;
    FakeHttpServer service;
    MemoryTokenStore store;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    std::unique_ptr<AIKeyCheck> check;
};

}  // namespace velmo::test
