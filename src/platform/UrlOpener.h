#pragma once

#include <QString>
#include <QStringList>

// Hands addresses and programs to the desktop.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QString &url) = 0;
    // Full path of an installed program, empty when it is not installed.
    virtual QString findProgram(const QString &name) = 0;
    // Starts a program without waiting for it.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;
};
