// corvane: the desktop program.
//
//   corvane [FILE.pvd]     starts the program, opening FILE.pvd when given
//   corvane --version      prints the version (no display needed)
//   corvane --help         prints this usage (no display needed)
//
// Exit status 0 after a normal end, 1 when start-up failed (the user was told
// why), 2 for a wrong command line.
#include <cstring>
#include <iostream>
#include <string>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStringList>
#include <QTimer>

#include "CCorvaneApp.h"
#include "CStartupPrompts.h"
#include "Version.h"

namespace {

const char* const kUsage = "Usage: corvane [FILE.pvd]\n"
                           "       corvane --version | --help\n"
                           "Opens the Corvane window, and FILE.pvd in it when given.\n"
                           "Settings: $CORVANE_HOME/Corvane/Settings (default: $XDG_DATA_HOME or\n"
                           "~/.local/share); Corvane.ini and Corvane.cfg there, report templates in\n"
                           "Corvane/Templates beside it.\n";

bool Is(const char* argument, const char* longName, const char* shortName)
{
    return std::strcmp(argument, longName) == 0 || std::strcmp(argument, shortName) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before Qt starts: these work without a display.
    for (int i = 1; i < argc; ++i) {
        if (Is(argv[i], "--version", "-V")) {
            std::cout << "corvane " << CORVANE_VERSION << '\n';
            return 0;
        }
        if (Is(argv[i], "--help", "-h")) {
            std::cout << kUsage;
            return 0;
        }
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setDesktopFileName(QStringLiteral("corvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/corvane/corvane.svg")));

    // Qt has taken its own options (-platform ...); what is left is ours.
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() > 1 || (!arguments.isEmpty() && arguments.front().startsWith(QLatin1Char('-')))) {
        std::cerr << "corvane: unexpected argument\n" << kUsage;
        return 2;
    }

    CQtStartupPrompts prompts;
    CCorvaneApp app(prompts, CAppPaths::FromEnvironment());
    if (!app.InitInstance())
        return 1;
    if (!arguments.isEmpty()) {
        const std::string path = QFile::encodeName(arguments.front()).toStdString();
        // Once the window is up, so that a message about the file has its parent.
        QTimer::singleShot(0, &app, [&app, path] { app.OpenFile(path); });
    }
    return qapp.exec();
}
