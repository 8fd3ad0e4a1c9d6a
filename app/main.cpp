// Nalo: configuration tool for alarm and remote-control modems.
//
// The desktop program: one optional project file on the command line.
// Started where there is no display, it says how to run it instead of
// letting the window system give up: also when the display is named and its
// socket answers but no window system can be reached there.
#include <QApplication>
#include <QSocketNotifier>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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

// How to run the program where there is no display; its exit status.
int NoDisplay(const char* program)
{
    std::fprintf(stderr,
                 "nalo: no display to show the main window on.\n"
                 "Run it in a desktop session, under a virtual X server (xvfb-run -a %s),\n"
                 "or without a visible window with QT_QPA_PLATFORM=offscreen.\n",
                 program);
    std::fflush(stderr);
    return 2;
}

// While the application reaches its window system. Qt ends the program
// with a fatal message (an abort, a core) when it cannot connect there;
// that message ends it with the program's own instead, and what Qt said on
// the way is dropped with it. Once connected, what was held goes out.
class ConnectingMessages {
public:
    explicit ConnectingMessages(const char* program) : m_program(program)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&ConnectingMessages::Handle);
    }
    ~ConnectingMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
        std::vector<Held> held;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            held.swap(m_held);
        }
        for (const Held& message : held) {
            if (m_previous == nullptr)
                break;
            const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                             message.category.c_str());
            m_previous(message.type, context, message.text);
        }
    }
    ConnectingMessages(const ConnectingMessages&) = delete;
    ConnectingMessages& operator=(const ConnectingMessages&) = delete;

private:
    struct Held {
        QtMsgType type;
        std::string file, function, category;
        int line;
        QString text;
    };
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        ConnectingMessages* self = s_current;
        if (self == nullptr)
            return;
        if (type == QtFatalMsg)
            ::_exit(NoDisplay(self->m_program));
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                                context.category ? context.category : "", context.line, text});
    }

    static inline ConnectingMessages* s_current = nullptr;
    const char* m_program;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    std::vector<Held> m_held;
};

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
    // A close request held back meanwhile does not hide the message.
    if (!DisplayAvailable())
        return NoDisplay(argv[0]);
    std::optional<ConnectingMessages> connecting(std::in_place, argv[0]);
    QApplication application(argc, argv);
    connecting.reset();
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
