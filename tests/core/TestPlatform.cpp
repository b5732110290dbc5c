/*
 * Tests two platform helpers that read the process environment. DisplayPlatformsWithFallback
 * builds the list of display platforms from QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY, and
 * SuspendMachine runs the command named by TAVO_POWER_COMMAND. TEnvironment changes these
 * variables for one loop pass and restores them when it leaves scope, so no case leaks into the
 * next one or into later tests.
 */
#include "platform/UPlatform.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets environment variables for the life of the object and puts back what was there.
class TEnvironment
{
public:
    // Restores each variable touched through Set: a variable that existed gets its saved value
    // back, and one that did not exist is removed again.
    ~TEnvironment()
    {
        for (auto it = FSaved.cbegin(); it != FSaved.cend(); ++it) {
            if (it.value().has_value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }
    void Set(const char* name, const char* value)
    {
        // Only the first Set of a name records the original value, so setting the same variable
        // twice still restores what it held before the object existed.
        if (!FSaved.contains(name))
            FSaved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        // A null value means the variable must be absent for this case.
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> FSaved;
};

} // namespace

TEST(Platform, DisplayPlatformsEndWithTheOffscreenFallback)
{
    // An explicit QT_QPA_PLATFORM is used as given and gets ";offscreen" added when it lacks it.
    // Without it, xcb comes from DISPLAY and wayland from WAYLAND_DISPLAY, with xcb first when
    // both are set.
    const struct
    {
        const char* Platform;
        const char* Display;
        const char* Wayland;
        const char* Expected;
    } cases[] = {
        {nullptr, ":0", nullptr, "xcb;offscreen"},
        {nullptr, nullptr, "wayland-0", "wayland;offscreen"},
        {nullptr, ":0", "wayland-0", "xcb;wayland;offscreen"},
        {"wayland", ":0", nullptr, "wayland;offscreen"},
        {"offscreen", nullptr, nullptr, "offscreen"},
        {"xcb;offscreen", ":0", nullptr, "xcb;offscreen"},
    };
    for (const auto& c : cases) {
        TEnvironment env;
        env.Set("QT_QPA_PLATFORM", c.Platform);
        env.Set("DISPLAY", c.Display);
        env.Set("WAYLAND_DISPLAY", c.Wayland);
        EXPECT_EQ(DisplayPlatformsWithFallback(), QByteArray(c.Expected)) << c.Expected;
    }
}

TEST(Platform, PowerCommandOutcomes)
{
    QTemporaryDir dir;
    const QString recorder = dir.filePath(QStringLiteral("calls.txt"));
    const QString script = dir.filePath(QStringLiteral("power.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script appends its arguments to the recorder file and exits with code 4 when its first
    // argument is "fail". That lets the test check both the arguments SuspendMachine passes and
    // how it reports a non-zero exit.
    f.write("#!/bin/sh\necho \"$@\" >> '" + recorder.toUtf8() + "'\n[ \"$1\" = fail ] && exit 4\nexit 0\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const struct
    {
        QString Command;
        bool Hibernate;
        bool Succeeds;
        const char* ErrorPart;
    } cases[] = {
        {script, false, true, ""},
        {script, true, true, ""},
        {script + QStringLiteral(" fail"), false, false, "ended with exit code 4"},
        {dir.filePath(QStringLiteral("missing.sh")), false, false, "missing.sh"},
    };
    for (const auto& c : cases) {
        TEnvironment env;
        env.Set("TAVO_POWER_COMMAND", c.Command.toUtf8().constData());
        QString error;
        EXPECT_EQ(SuspendMachine(c.Hibernate, &error), c.Succeeds) << c.Command.toStdString();
        // An empty ErrorPart is contained in any string, so for the rows that succeed this check
        // always passes.
        EXPECT_TRUE(error.contains(QLatin1String(c.ErrorPart))) << error.toStdString();
    }
    QFile calls(recorder);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // The missing script never ran, so the recorder holds exactly three calls, in the order of the
    // cases.
    EXPECT_EQ(calls.readAll(), QByteArray("suspend\nhibernate\nfail suspend\n"));
}
