// Nalo: configuration tool for alarm and remote-control modems.
//
// The desktop program: one optional project file on the command line.
// Started where there is no display, it says how to run it instead of
// letting the window system give up.
#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/naloapp.h"

namespace {

// Whether the X server the DISPLAY names takes connections (a local one by
// its socket; a remote one is taken on trust).
bool XServerReachable(const std::string& display)
{
    if (display.empty())
        return false;
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix" && host != "localhost")
        return true;
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    const std::string path = "/tmp/.X11-unix/X" + number;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bool reached = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (!reached) {
        // The abstract socket of the same name.
        sockaddr_un abstractAddress{};
        abstractAddress.sun_family = AF_UNIX;
        std::strncpy(abstractAddress.sun_path + 1, path.c_str(), sizeof(abstractAddress.sun_path) - 2);
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        reached = ::connect(fd, reinterpret_cast<sockaddr*>(&abstractAddress), length) == 0;
    }
    ::close(fd);
    return reached;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// true when the chosen window system can be reached.
bool DisplayAvailable()
{
    const std::string platform = Env("QT_QPA_PLATFORM");
    if (platform.rfind("offscreen", 0) == 0 || platform.rfind("minimal", 0) == 0 || platform.rfind("vnc", 0) == 0)
        return true;
    if (platform.rfind("wayland", 0) == 0)
        return !Env("WAYLAND_DISPLAY").empty();
    if (platform.empty() && !Env("WAYLAND_DISPLAY").empty())
        return true;
    return XServerReachable(Env("DISPLAY"));
}

// SIGTERM and SIGINT ask the program to close as its close button does:
// every module is asked first.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    // A request to close (SIGTERM, SIGINT) that comes before the program can
    // answer it is held, not lost and not fatal: it is delivered once the
    // handler below is in place, and the program then closes when it is up.
    sigset_t closing;
    sigemptyset(&closing);
    sigaddset(&closing, SIGTERM);
    sigaddset(&closing, SIGINT);
    sigprocmask(SIG_BLOCK, &closing, nullptr);
    if (!DisplayAvailable()) {
        sigprocmask(SIG_UNBLOCK, &closing, nullptr);
        std::fprintf(stderr,
                     "nalo: no display to show the main window on.\n"
                     "Run it in a desktop session, under a virtual X server (xvfb-run -a %s),\n"
                     "or without a visible window with QT_QPA_PLATFORM=offscreen.\n",
                     argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nalo"));
    QApplication::setApplicationVersion(QString::fromLatin1(CNaloApp::Version()));
    // The desktop finds the menu entry (and so the icon) of the program's
    // windows by this name.
    QApplication::setDesktopFileName(QStringLiteral("nalo"));
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    CNaloApp app;
    if (::pipe(g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, [&app] {
            char byte;
            [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
            app.RequestClose();
        });
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
    }
    // What was held back (by the starter or above) comes now.
    sigprocmask(SIG_UNBLOCK, &closing, nullptr);
    if (!app.InitInstance(args)) {
        app.ExitInstance();
        return 1;
    }
    const int result = QApplication::exec();
    return app.ExitInstance() != 0 ? 1 : result;
}
