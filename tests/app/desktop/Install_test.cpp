// The installed app: `cmake --install` into a temporary prefix, the desktop entry validated, and the installed
// program started from that prefix (no PARLIVO_RESOURCES) with the fake whisper-cli in its resource folder:
// its window shows and a dictation is transcribed by the program found there (run inside scripts/desktop).
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kSentence = "Installed and ready.";

struct Output
{
    int exitCode = -1;
    QString text;
};

Output run(const QString &program, const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        return {-1, "did not finish: " + program};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll()).trimmed()};
}

QString buildDir()
{
    return QFileInfo(testutil::fixtureProgram("parlivo")).dir().absoluteFilePath("..");
}

// What `cmake --install build --prefix PREFIX` does, without writing into the build tree (tests run as a normal
// user may not): the build's own install script, with the list of installed files written to `scratch`.
Output install(const QString &prefix, const QString &scratch)
{
    QFile original(buildDir() + "/cmake_install.cmake");
    if (!original.open(QIODevice::ReadOnly))
        return {-1, "no install script: " + original.fileName()};
    QString script = QString::fromUtf8(original.readAll());
    const QString manifest = "\"" + QDir(buildDir()).canonicalPath() + "/${CMAKE_INSTALL_MANIFEST}\"";
    if (!script.contains(manifest))
        return {-1, "the install script writes its manifest elsewhere than " + manifest};
    script.replace(manifest, "\"" + scratch + "/${CMAKE_INSTALL_MANIFEST}\"");
    QFile copy(scratch + "/cmake_install.cmake");
    if (!copy.open(QIODevice::WriteOnly) || copy.write(script.toUtf8()) != script.toUtf8().size())
        return {-1, "cannot write " + copy.fileName()};
    copy.close();
    return run("cmake", {"-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", copy.fileName()});
}

// The keys of a desktop entry's main group, as written.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMainGroup = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.contains('='))
            keys.insert(line.section('=', 0, 0).trimmed(), line.section('=', 1).trimmed());
    }
    return keys;
}

bool mainWindowShown()
{
    const Output ids = run("xdotool", {"search", "--onlyvisible", "--name", "^Parlivo$"});
    for (const QString &id : ids.text.split('\n')) {
        if (!id.isEmpty() && run("xdotool", {"getwindowgeometry", id}).text.contains("Geometry: 1200x750"))
            return true;
    }
    return false;
}

TEST(Install, InstalledAppFindsItsResourcesAndShowsItsWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = dir.filePath("prefix");

    const Output installed = install(prefix, dir.path());
    ASSERT_EQ(installed.exitCode, 0) << installed.text.toStdString();
    for (const char *path : {"bin/parlivo", "share/parlivo/README", "share/applications/parlivo.desktop",
                             "share/icons/hicolor/scalable/apps/parlivo.svg"})
        EXPECT_TRUE(QFileInfo(prefix + "/" + path).isFile()) << path;
    EXPECT_TRUE(QFileInfo(prefix + "/share/parlivo/bin").isDir());
    EXPECT_TRUE(QFileInfo(prefix + "/share/parlivo/models").isDir());

    // The desktop entry: valid, and starting the installed program by its full path.
    const QString entryPath = prefix + "/share/applications/parlivo.desktop";
    const Output validate = run("desktop-file-validate", {entryPath});
    EXPECT_EQ(validate.exitCode, 0) << validate.text.toStdString();
    const QMap<QString, QString> entry = desktopEntry(entryPath);
    EXPECT_EQ(entry.value("Name"), "Parlivo");
    EXPECT_EQ(entry.value("Icon"), "parlivo");
    EXPECT_EQ(entry.value("Terminal"), "false");
    EXPECT_EQ(entry.value("TryExec"), prefix + "/bin/parlivo");
    EXPECT_EQ(entry.value("Exec"), "\"" + prefix + "/bin/parlivo\"");
    EXPECT_EQ(entry.value("Categories"), "Utility;Accessibility;");

    // The speech recognizer goes into the installed resource folder, as its README says.
    ASSERT_TRUE(QFile::copy(testutil::fixtureProgram("fake-whisper-cli"), prefix + "/share/parlivo/bin/whisper-cli"));
    QFile model(prefix + "/share/parlivo/models/ggml-small.bin");
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("dummy model");
    model.close();

    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home + "/Documents"));
    const QString speech = dir.filePath("speech.wav");
    ASSERT_EQ(QProcess::execute("espeak-ng", {"-w", speech, kSentence}), 0);

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.remove("PARLIVO_RESOURCES");
    env.insert("PARLIVO_SERVICE_URL", "http://127.0.0.1:9");
    env.insert("FAKE_WHISPER_SAY", kSentence);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    QStringList log;
    QObject::connect(&app, &QProcess::readyRead, [&] {
        while (app.canReadLine())
            log << QString::fromUtf8(app.readLine()).trimmed();
    });
    // Started as the desktop starts it: the entry's program, from another folder.
    app.setWorkingDirectory(QDir::rootPath());
    app.start(entry.value("TryExec"));
    ASSERT_TRUE(app.waitForStarted());

    // No tray host runs here, so the main window opens at launch.
    EXPECT_TRUE(testutil::waitUntil(mainWindowShown, 15000)) << log.join('\n').toStdString();
    ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("Keyboard monitoring started (Alt+Super)"); }, 15000))
        << log.join('\n').toStdString();

    ASSERT_EQ(QProcess::execute("xdotool", {"keydown", "alt", "super"}), 0);
    ASSERT_TRUE(testutil::waitUntil([&] { return !log.filter("✅ Started recording to: ").isEmpty(); }))
        << log.join('\n').toStdString();
    ASSERT_EQ(QProcess::execute("paplay", {"--device=mic_feed", speech}), 0);
    testutil::spin(300);
    ASSERT_EQ(QProcess::execute("xdotool", {"keyup", "super", "alt"}), 0);

    const QDir recordings(home + "/Documents/Parlivo/recordings");
    const auto transcribed = [&] { return !recordings.entryList({"*.txt"}, QDir::Files).isEmpty(); };
    ASSERT_TRUE(testutil::waitUntil(transcribed, 30000)) << log.join('\n').toStdString();
    QFile text(recordings.filePath(recordings.entryList({"*.txt"}, QDir::Files).first()));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(text.readAll()), kSentence);

    app.kill();
    app.waitForFinished(5000);
}

}  // namespace
