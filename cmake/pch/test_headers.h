// The program's common headers and Qt Test's, for the test programs.
#pragma once

#include "qt_headers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
