#pragma once
// The settings' view of an AppUpdate: its state, its automatic-download setting and the
// user's check, for the general pane, which lives below the shell.
#include <QPointer>

#include "app/AppUpdate.h"
#include "settings/UpdateAccess.h"

namespace velmo {

class AppUpdateAccess final : public UpdateAccess {
    Q_OBJECT
public:
    explicit AppUpdateAccess(AppUpdate* update, QObject* parent = nullptr);

    bool enabled() const override { return update_ && update_->enabled(); }
    Kind kind() const override;
    QString version() const override { return update_ ? update_->version() : QString(); }
    bool autoDownload() const override { return !update_ || update_->autoDownload(); }
    void setAutoDownload(bool on) override;
    void checkNow() override;

private:
    QPointer<AppUpdate> update_;
};

}  // namespace velmo
