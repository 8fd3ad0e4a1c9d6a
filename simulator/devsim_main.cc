// nalo-devsim: the simulated alarm modem as a program of its own.
//
//   nalo-devsim [--tcp [HOST:]PORT] [--no-pty] [--login none|pap|chap] ...
//
// Prints "pty PATH" and "tcp HOST:PORT" for the lines it serves, then runs
// until SIGINT or SIGTERM.

#include <semaphore.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "simulator/devicesimulator.h"
#include "simulator/systemscenarios.h"

namespace {

// Posted by the signal handler and awaited by main. A signal that arrives before main waits is
// kept in the count, so it is not lost.
sem_t stopRequest;

void OnStopSignal(int) { sem_post(&stopRequest); }  // async-signal-safe

// Goes to the error stream, so standard output carries nothing but the "pty" and "tcp" lines a
// calling script may read. Limits, the default product and the scenarios are taken from the code's
// own values and need no upkeep here.
void Usage()
{
    std::cerr << "usage: nalo-devsim [options]\n"
                 "  --no-pty                 no pseudo-terminal (serial line)\n"
                 "  --zuxml                  the serial-line device starts in ZuXML mode\n"
                 "  --tcp [HOST:]PORT        listen for TCP (ZuXML mode); port 0 picks a free one;\n"
                 "                           at most "
              << kMaxTcpClients
              << " clients at once, a further one is answered\n"
                 "                           with error "
              << kRefusedClientError
              << " and closed\n"
                 "  --tcp-idle MS            close a TCP client that sends nothing for MS\n"
                 "                           milliseconds (default 300000; 0: never)\n"
                 "  --login none|pap|chap    login the device requires (default none); a refused\n"
                 "                           login also ends the session that was open\n"
                 "  --user NAME              user name (empty: any)\n"
                 "  --password-file FILE     device password, first line of FILE\n"
                 "  --remote-login none|pap|chap, --remote-password-file FILE\n"
                 "                           the same for the station reached by dialling\n"
                 "  --product NAME --serial TEXT --firmware VERSION --pnp TEXT\n"
                 "                           the identity (default product "
              << SimIdentity().product << ", a GSM modem with inputs)\n"
              << "  --module SLOT=TYPE       an extension module (repeatable), e.g. C40=IO8\n"
                 "  --no-gsm                 no GSM module\n"
                 "  --gsm-quality TEXT       the GSM signal quality reported (default 18)\n"
                 "  --scenario NAME          a named system tree (repeatable, applied in order):\n";
    for (const SimSystemScenario& s : SimSystemScenarios())
        std::cerr << "                             " << s.name << ": " << s.description << "\n";
    std::cerr << "  --state FILE             keeps the configuration between runs\n"
                 "  --magic CODE             factory-reset code over a dialled link\n"
                 "  --dial NUMBER=connect|busy|nocarrier|nodialtone (repeatable)\n"
                 "  --dial-delay MS --guard MS --pace BAUD --keep-unit MS\n"
                 "  --at-in-zuxml            also answer AT lines in ZuXML mode\n"
                 "  --fail CMD[#N]:KIND[=ARG] failure knob (repeatable); CMD an element name,\n"
                 "                           an AT prefix (ATD) or *; KIND noanswer, cutoff,\n"
                 "                           garbage[=TEXT], error=CODE, slow=MS, split=P,P.., drop\n";
}

// False only when the file cannot be opened; an empty file succeeds and gives an empty string. A
// trailing carriage return is cut, so a file with CRLF line ends yields the same text as one with
// LF.
bool ReadFirstLine(const std::string& path, std::string& out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::getline(in, out);
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return true;
}

// Names are matched exactly, in lower case; an unknown one leaves out as it was.
bool ParseLogin(const std::string& s, SimLogin& out)
{
    if (s == "none")
        out = SimLogin::None;
    else if (s == "pap")
        out = SimLogin::Pap;
    else if (s == "chap")
        out = SimLogin::Chap;
    else
        return false;
    return true;
}

// The whole string must be a number: "12x" fails because end stops at the x, and an empty string
// is refused too. The range check keeps the value within an int, and also catches overflow, where
// strtol returns its largest or smallest value. On failure out is unchanged.
bool ParseInt(const std::string& s, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < -100000000 || v > 100000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Reads CMD[#N]:KIND[=ARG]. For example "ATD#2:slow=500" gives command "ATD", nth 2, kind Slow and
// delayMs 500. The cut is at the first colon, so garbage text may contain colons itself. On
// failure the rule may be half filled, and the caller must discard it.
bool ParseFailure(const std::string& spec, SimFailureRule& rule)
{
    const auto colon = spec.find(':');
    if (colon == std::string::npos)
        return false;
    std::string target = spec.substr(0, colon);
    std::string kind = spec.substr(colon + 1);
    if (const auto hash = target.find('#'); hash != std::string::npos) {
        if (!ParseInt(target.substr(hash + 1), rule.nth) || rule.nth < 1)
            return false;
        target.erase(hash);
    }
    // An empty target means every command, so "#3:drop" is stored as command "*" with nth 3.
    rule.command = target.empty() ? "*" : target;
    std::string arg;
    // Cut at the first equals sign, so the argument may contain more of them. The kinds noanswer,
    // cutoff and drop ignore an argument.
    if (const auto eq = kind.find('='); eq != std::string::npos) {
        arg = kind.substr(eq + 1);
        kind.erase(eq);
    }
    if (kind == "noanswer")
        rule.kind = SimFailure::NoAnswer;
    else if (kind == "cutoff")
        rule.kind = SimFailure::CutOff;
    else if (kind == "garbage") {
        rule.kind = SimFailure::Garbage;
        rule.bytes = arg;
    } else if (kind == "error") {
        rule.kind = SimFailure::Error;
        // A missing argument arrives as an empty string, which ParseInt refuses, so "error" needs
        // its code just as "slow" needs its delay.
        return ParseInt(arg, rule.code);
    } else if (kind == "slow") {
        rule.kind = SimFailure::Slow;
        return ParseInt(arg, rule.delayMs);
    } else if (kind == "split") {
        rule.kind = SimFailure::Split;
        std::string item;
        // The added comma flushes the last item: "3,10" is read as "3,10," and stores 3, then 10.
        // Empty items are skipped, so "3,,10" gives the same list; a value below 1 is refused.
        for (char c : arg + ",") {
            if (c != ',') {
                item += c;
                continue;
            }
            int p = 0;
            if (!item.empty() && (!ParseInt(item, p) || p < 1))
                return false;
            if (!item.empty())
                rule.splitAt.push_back(static_cast<std::size_t>(p));
            item.clear();
        }
    } else if (kind == "drop")
        rule.kind = SimFailure::Drop;
    else
        return false;
    return true;
}

bool ParseDial(const std::string& spec, SimConfig& config)
{
    const auto eq = spec.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string outcome = spec.substr(eq + 1);
    SimDialResult r;
    if (outcome == "connect")
        r = SimDialResult::Connect;
    else if (outcome == "busy")
        r = SimDialResult::Busy;
    else if (outcome == "nocarrier")
        r = SimDialResult::NoCarrier;
    else if (outcome == "nodialtone")
        r = SimDialResult::NoDialtone;
    else
        return false;
    // Written only after the outcome was recognized. A number given twice keeps its last outcome:
    // "100=busy" followed by "100=connect" connects.
    config.dialPlan[spec.substr(0, eq)] = r;
    return true;
}

}  // namespace

// Exit codes are 0 after a signal or --help, 1 when the simulator cannot start and 2 for a bad
// option.
int main(int argc, char** argv)
{
    SimConfig config;
    config.tcp = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Takes the next argument and moves i past it, or fails at the end of the list. It does
        // not look at the text, so in "--user --login" the user name becomes "--login".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        bool ok = true;
        if (opt == "--help" || opt == "-h") {
            Usage();
            return 0;
        } else if (opt == "--no-pty")
            config.pty = false;
        else if (opt == "--zuxml")
            config.ptyStartsInZuXml = true;
        else if (opt == "--at-in-zuxml")
            config.device.answersAtInZuXml = true;
        else if (opt == "--no-gsm")
            config.device.identity.gsmOperator.clear();
        else if (opt == "--gsm-quality")
            ok = value(config.device.identity.gsmQuality);
        else if (opt == "--scenario")
            ok = value(v) && ApplySimSystemScenario(v, config.device.identity);
        else if (opt == "--tcp") {
            ok = value(v);
            if (ok) {
                config.tcp = true;
                if (const auto c = v.rfind(':'); c != std::string::npos) {
                    config.tcpHost = v.substr(0, c);
                    v = v.substr(c + 1);
                }
                ok = ParseInt(v, config.tcpPort) && config.tcpPort >= 0 && config.tcpPort < 65536;
            }
        } else if (opt == "--tcp-idle")
            ok = value(v) && ParseInt(v, config.tcpIdleMs) && config.tcpIdleMs >= 0;
        else if (opt == "--login")
            ok = value(v) && ParseLogin(v, config.device.login);
        else if (opt == "--remote-login")
            ok = value(v) && ParseLogin(v, config.remote.login);
        else if (opt == "--user")
            ok = value(config.device.user);
        else if (opt == "--password-file")
            ok = value(v) && ReadFirstLine(v, config.device.password);
        else if (opt == "--remote-password-file")
            ok = value(v) && ReadFirstLine(v, config.remote.password);
        else if (opt == "--product")
            ok = value(config.device.identity.product);
        else if (opt == "--serial")
            ok = value(config.device.identity.serialNo);
        else if (opt == "--firmware")
            ok = value(config.device.identity.firmware);
        else if (opt == "--pnp")
            ok = value(config.device.identity.pnp);
        else if (opt == "--module") {
            // Only the equals sign is required; the cut is at the first one, and each use of the
            // option appends another module.
            ok = value(v) && v.find('=') != std::string::npos;
            if (ok)
                config.device.identity.modules.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        } else if (opt == "--state")
            ok = value(config.device.statePath);
        else if (opt == "--magic")
            ok = value(config.device.magic);
        else if (opt == "--dial")
            ok = value(v) && ParseDial(v, config);
        else if (opt == "--dial-delay")
            ok = value(v) && ParseInt(v, config.timing.dialDelayMs);
        else if (opt == "--guard")
            ok = value(v) && ParseInt(v, config.timing.guardMs);
        else if (opt == "--pace")
            ok = value(v) && ParseInt(v, config.timing.paceBaud);
        else if (opt == "--keep-unit")
            ok = value(v) && ParseInt(v, config.timing.keepUnitMs);
        else if (opt == "--fail") {
            // A fresh rule for each option, stored only when it parsed in full, so no half-filled
            // rule reaches the device.
            SimFailureRule rule;
            ok = value(v) && ParseFailure(v, rule);
            if (ok)
                config.device.failures.push_back(rule);
        } else
            ok = false;
        if (!ok) {
            // v is empty for options that store their value directly, and then only the option's
            // name is printed.
            std::cerr << "nalo-devsim: bad option " << opt << (v.empty() ? "" : " " + v) << "\n";
            Usage();
            return 2;
        }
    }
    // The station behind a dialled link shares the identity; its magic is the same.
    config.remote.identity = config.device.identity;
    config.remote.magic = config.device.magic;
    // Done after the option loop, so identity options count wherever they stand on the command
    // line. A serial number "A1" becomes "A1-R" at the remote station, which tells the two apart;
    // its login and password come from their own options.
    config.remote.identity.serialNo += "-R";

    // Must come before the handlers are installed, since a signal may post to it at once.
    sem_init(&stopRequest, 0, 0);
    struct sigaction stop { };
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    // Writing to a closed pipe or socket then returns an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    DeviceSimulator sim(config);
    std::string error;
    // Nothing needs undoing on failure here, as the destructor calls Stop and closes what was
    // opened.
    if (!sim.Start(error)) {
        std::cerr << "nalo-devsim: " << error << "\n";
        return 1;
    }
    // Printed after Start, when the path exists and port 0 has been replaced by the real one.
    if (config.pty)
        std::cout << "pty " << sim.PtyPath() << "\n";
    if (config.tcp)
        std::cout << "tcp " << config.tcpHost << ":" << sim.TcpPort() << "\n";
    // Output to a pipe is buffered, and the program now blocks; without the flush a parent process
    // would wait in vain for these lines.
    std::cout.flush();
    // A signal can interrupt the wait with EINTR, so it is repeated until a post has really been
    // taken.
    while (sem_wait(&stopRequest) != 0) { }
    sim.Stop();
    return 0;
}
