// Headers every test uses; compiled once and shared by all test executables.
#pragma once

#include "PrecompiledWidgets.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
