// Headers that nearly every test file parses: compiled once, included ahead of each test file of
// the programs that link the core (never included by hand).
#pragma once
#include "Korvane/Precompiled.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
