#pragma once

#include <QApplication>
#include <QDir>
#include <QtTest>

// The main window remembers its state in the application's settings: the
// tests keep theirs in a folder of their own, emptied at start.
#define CORVANE_FRAME_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        const QByteArray tmp = qgetenv("CORVANE_TEST_TMP");                                                  \
        const QString config = (tmp.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(tmp)) + "/config"; \
        QDir(config).removeRecursively();                                                                    \
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());                                                    \
        QApplication app(argc, argv);                                                                        \
        app.setOrganizationName("CorvaneTest");                                                              \
        app.setApplicationName(#TestClass);                                                                  \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
