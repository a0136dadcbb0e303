#pragma once

#include "platform/UrlOpener.h"

// Opens addresses with the desktop's handlers and starts installed programs.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QString &url) override;
    QString findProgram(const QString &name) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;
};
