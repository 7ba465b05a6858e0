// The common headers and Qt Quick's, for the targets with views (their compiled QML
// included) and the tests.
#pragma once
#include "Common.h"
#ifdef __cplusplus
#include <QQmlEngine>
#include <QtQml/qqmlprivate.h>
#include <QQuickItem>
#include <QQuickWindow>
#endif
