/*
 * Forwards the settings' calls to an AppUpdate it does not own. The QPointer turns null when that
 * object is destroyed, and the calls then give defaults or do nothing.
 */
#include "app/AppUpdateAccess.h"

namespace velmo {

AppUpdateAccess::AppUpdateAccess(AppUpdate* update, QObject* parent) : UpdateAccess(parent), update_(update) {
    if (!update)
        return;
    // Three signals end in the one changed(), so a listener has to read all values again.
    connect(update, &AppUpdate::stateChanged, this, &UpdateAccess::changed);
    connect(update, &AppUpdate::enabledChanged, this, &UpdateAccess::changed);
    connect(update, &AppUpdate::autoDownloadChanged, this, &UpdateAccess::changed);
}

UpdateAccess::Kind AppUpdateAccess::kind() const {
    if (!update_)
        return Kind::none;
    switch (update_->state().kind()) {
    case UpdateState::Kind::available: return Kind::available;
    case UpdateState::Kind::ready: return Kind::ready;
    case UpdateState::Kind::none: break;
    }
    return Kind::none;
}

void AppUpdateAccess::setAutoDownload(bool on) {
    if (update_)
        update_->setAutoDownload(on);
}

void AppUpdateAccess::checkNow() {
    if (update_)
        update_->checkNow();
}

}  // namespace velmo
