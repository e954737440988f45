#pragma once

#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

// The charts need a QApplication; the tests run without a display.
class QtEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        m_App = new QApplication(argc, argv);
    }
    void TearDown() override { delete m_App; }

private:
    QApplication* m_App = nullptr;
};

// Runs a poppler tool (an independent reader of the PDFs) and returns its
// standard output; fails the test when it does not end with 0.
inline QByteArray RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}
