// Headers nearly every view uses; compiled once per target.
#pragma once

#include "PrecompiledCore.h"

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
