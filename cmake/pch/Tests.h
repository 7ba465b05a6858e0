// The view headers and QtTest's, for the test programs and the gallery.
#pragma once
#include "Views.h"
#ifdef __cplusplus
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#endif
