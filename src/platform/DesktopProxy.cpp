#include "platform/DesktopProxy.h"

#include <proxy.h>

#include <mutex>

namespace velmo {

namespace {

std::mutex standInMutex;
std::function<QString(const QUrl&)> standInAnswer;

}  // namespace

QString DesktopProxy::lookup(const QUrl& url) {
    {
        std::lock_guard lock(standInMutex);
        if (standInAnswer)
            return standInAnswer(url);
    }
    // One factory for the process: it loads libproxy's modules once, and serialises the
    // lookups of several threads itself.
    static pxProxyFactory* const factory = px_proxy_factory_new();
    if (!factory)
        return {};
    char** proxies = px_proxy_factory_get_proxies(factory, url.toEncoded().constData());
    const QString first = proxies && proxies[0] ? QString::fromUtf8(proxies[0]) : QString();
    px_proxy_factory_free_proxies(proxies);
    return first.isEmpty() || first == QLatin1String("direct://") ? QString() : first;
}

void DesktopProxy::standIn(std::function<QString(const QUrl&)> answer) {
    std::lock_guard lock(standInMutex);
    standInAnswer = std::move(answer);
}

}  // namespace velmo
