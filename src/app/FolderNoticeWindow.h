#pragma once
// The window that tells the user a data folder cannot be written: a small window of its
// own, titled with the notice's heading (so a window list names the folder too), shown at
// once and closed by its button, by Return or Escape, or by the window manager.
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <memory>

class QQmlEngine;
class QQuickItem;

namespace velmo {

class FolderNoticeWindow : public QObject {
    Q_OBJECT
public:
    FolderNoticeWindow(const QString& heading, const QString& message, QObject* parent = nullptr);
    ~FolderNoticeWindow() override;

    // False when the view could not be made (logged); nothing shows then.
    bool show();
    QQuickWindow* window() const { return window_; }

signals:
    // The user closed it.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void dismiss();

private:

    QString heading_;
    QString message_;
    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
    bool closed_ = false;
};

}  // namespace velmo
