#include "dictation/PermissionHelper.h"

#include "support/FakeDesktop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testutil::FakeAccessibilityStatus;
using testutil::FakeUrlOpener;

TEST(PermissionHelper, TrustedMeansBusAndSyntheticKeys)
{
    struct Case
    {
        bool bus, xtest, trusted;
    };
    for (const Case &c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        FakeAccessibilityStatus status;
        status.bus = c.bus;
        status.xtest = c.xtest;
        FakeUrlOpener opener;
        PermissionHelper helper(&status, &opener);
        EXPECT_EQ(helper.isAccessibilityTrusted(), c.trusted);
        EXPECT_EQ(helper.isAccessibilityGranted(), c.trusted);
    }
}

TEST(PermissionHelper, FlagsKeepTheirFirstCheckUntilCheckedAgain)
{
    FakeAccessibilityStatus status;
    status.bus = false;
    status.microphone = false;
    FakeUrlOpener opener;
    PermissionHelper helper(&status, &opener);
    EXPECT_FALSE(helper.isAccessibilityGranted());
    EXPECT_FALSE(helper.isMicrophoneGranted());

    status.bus = true;
    status.microphone = true;
    EXPECT_TRUE(helper.isAccessibilityTrusted());
    EXPECT_FALSE(helper.isAccessibilityGranted());

    QSignalSpy accessibility(&helper, &PermissionHelper::isAccessibilityGrantedChanged);
    QSignalSpy microphone(&helper, &PermissionHelper::isMicrophoneGrantedChanged);
    helper.checkPermissions();
    EXPECT_TRUE(helper.isAccessibilityGranted());
    EXPECT_TRUE(helper.isMicrophoneGranted());
    EXPECT_EQ(accessibility.count(), 1);
    EXPECT_EQ(microphone.count(), 1);
}

TEST(PermissionHelper, PicksTheSettingsProgramOfTheCurrentDesktop)
{
    const auto &commands = parlivo::accessibilitySettingsCommands();
    auto installed = [](QStringList names) {
        return [names](const QString &name) { return names.contains(name) ? "/usr/bin/" + name : QString(); };
    };
    struct Case
    {
        const char *name;
        QString desktop;
        QStringList installed;
        QStringList expected;  // program and arguments; empty when nothing fits
    };
    const Case cases[] = {
        {"gnome", "ubuntu:GNOME", {"gnome-control-center"}, {"/usr/bin/gnome-control-center", "universal-access"}},
        {"kde with gnome installed too", "KDE", {"gnome-control-center", "systemsettings"},
         {"/usr/bin/systemsettings", "kcm_access"}},
        {"unknown desktop takes any", "i3", {"xfce4-accessibility-settings"}, {"/usr/bin/xfce4-accessibility-settings"}},
        {"nothing installed", "GNOME", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const parlivo::SettingsCommand got = parlivo::pickSettingsCommand(commands, c.desktop, installed(c.installed));
        EXPECT_EQ(got.program.isEmpty() ? QStringList{} : QStringList{got.program} + got.arguments, c.expected);
    }
}

TEST(PermissionHelper, OpensSettingsOnlyWhenAProgramIsInstalled)
{
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    FakeAccessibilityStatus status;
    FakeUrlOpener opener;
    PermissionHelper helper(&status, &opener);
    helper.openAccessibilitySettings();
    EXPECT_TRUE(opener.started.isEmpty());

    opener.installed.insert("gnome-control-center", "/usr/bin/gnome-control-center");
    opener.installed.insert("pavucontrol", "/usr/bin/pavucontrol");
    helper.openAccessibilitySettings();
    helper.openMicrophoneSettings();
    EXPECT_EQ(opener.started, (QList<QStringList>{{"/usr/bin/gnome-control-center", "universal-access"},
                                                  {"/usr/bin/gnome-control-center", "sound"}}));
}

}  // namespace
