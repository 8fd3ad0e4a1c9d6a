/*
 * Carries console callbacks from the console's thread to a module's thread and keeps the module's
 * console pointer and transaction flag. An On... callback packs its arguments into a message under
 * the id from the module's table and posts it to the owner's queue. DispatchConsoleCallback later
 * compares the message id with the same table, recovers the arguments and runs the matching
 * Handle... method. The On... side touches only the constant table and the queue reference, while
 * the console pointer and the held transaction belong to the module thread. UseConsole has to
 * succeed before Begin can.
 */
#include "console/consoleuser.h"

#include <tuple>
#include <utility>

#include "core/messages.h"
#include "core/threads.h"

namespace {

using PortList = std::unique_ptr<CCommPortInfoContainer>;

// Runs f with the arguments of a posted callback (the message's own copies).
template <class... Ts, class F>
void Deliver(MsgBase* msg, F&& f)
{
    // The cast is unchecked, so Ts must repeat, in type and order, what the matching On... method
    // passed to PostCallback. Changing a callback's arguments means changing its Deliver list too;
    // the compiler does not compare the two.
    std::apply(std::forward<F>(f), static_cast<MsgNv<Ts...>*>(msg)->Stored());
}

}  // namespace

// The owner is kept by reference and must outlive this object. ConsoleUserModule passes its own
// Base part, which is constructed first because it is the first base class. The id table is copied
// and stays constant.
ConsoleUser::ConsoleUser(MsgThread& owner, const ConsoleUserIds& ids) : m_owner(owner), m_ids(ids) { }

ConsoleUser::~ConsoleUser() = default;

// Ts is deduced from by-value parameters, so references and const fall away and the message type
// is built from plain types: OnPortClosed gives MsgNv<bool, ErrorFrame>, the type its Deliver call
// names.
template <class... Ts>
void ConsoleUser::PostCallback(int id, Ts... args)
{
    // Arguments of a callback that is left out are destroyed on return, which is what frees a port
    // list.
    if (id == 0)
        return;
    MsgNv<Ts...>* m = nullptr;
    // A non-zero result means there is no message to post; the callback is dropped and the console
    // thread gets no sign of it.
    if (MsgNv<Ts...>::Create(m, id, std::move(args)...) != 0)
        return;
    m_owner.Post(m);  // a refused message is freed by the queue
}

// ---------------------------------------------------------------- callbacks (console thread)

void ConsoleUser::OnTransactionFailed(MLString title, ErrorFrame frame)
{
    PostCallback(m_ids.transactionFailed, std::move(title), std::move(frame));
}
// The message carries a full copy of the twelve flags, so the handler sees the state as it was at
// this callback, even if the console has moved on since.
void ConsoleUser::OnStateChanged(ZuvoConsoleState state) { PostCallback(m_ids.stateChanged, std::move(state)); }
void ConsoleUser::OnModemScanFinished(bool ok, CCommPortInfoContainer* ports, ErrorFrame frame)
{
    // The raw pointer is wrapped before PostCallback looks at the id, so ownership is taken on
    // every path. A null pointer becomes an empty PortList, which the handler then receives as
    // null.
    PostCallback(m_ids.modemScanFinished, ok, PortList(ports), std::move(frame));  // freed when left out
}
void ConsoleUser::OnPortReopened(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, ErrorFrame frame)
{
    PostCallback(m_ids.portReopened, ok, port, baud, mode, std::move(frame));
}
void ConsoleUser::OnSerialOpened(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, ErrorFrame frame)
{
    PostCallback(m_ids.serialOpened, ok, port, baud, mode, std::move(frame));
}
void ConsoleUser::OnTcpConnected(bool ok, std::string host, uint16_t port, EDeviceMode mode, ErrorFrame frame)
{
    PostCallback(m_ids.tcpConnected, ok, std::move(host), port, mode, std::move(frame));
}
void ConsoleUser::OnLocalConnected(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, ErrorFrame frame)
{
    PostCallback(m_ids.localConnected, ok, port, baud, mode, std::move(frame));
}
void ConsoleUser::OnPortClosed(bool ok, ErrorFrame frame) { PostCallback(m_ids.portClosed, ok, std::move(frame)); }
void ConsoleUser::OnSwitched(ErrorFrame frame) { PostCallback(m_ids.switched, std::move(frame)); }
void ConsoleUser::OnReset(ErrorFrame frame) { PostCallback(m_ids.reset, std::move(frame)); }
void ConsoleUser::OnLoggedIn(ErrorFrame frame) { PostCallback(m_ids.loggedIn, std::move(frame)); }
void ConsoleUser::OnLoggedOut(ErrorFrame frame) { PostCallback(m_ids.loggedOut, std::move(frame)); }
void ConsoleUser::OnTimeSet(ErrorFrame frame) { PostCallback(m_ids.timeSet, std::move(frame)); }
void ConsoleUser::OnTimeGot(_datetime_t time, ErrorFrame frame) { PostCallback(m_ids.timeGot, time, std::move(frame)); }
void ConsoleUser::OnRemoteConnected(ErrorFrame frame) { PostCallback(m_ids.remoteConnected, std::move(frame)); }
void ConsoleUser::OnRemoteDisconnected(ErrorFrame frame) { PostCallback(m_ids.remoteDisconnected, std::move(frame)); }
void ConsoleUser::OnTransModeStarted(bool ok, EComPort port, EBaudRate baud)
{
    // No ErrorFrame comes with this callback; ok is the only sign of success or failure.
    PostCallback(m_ids.transModeStarted, ok, port, baud);
}
void ConsoleUser::OnConfigSet(ErrorFrame frame) { PostCallback(m_ids.configSet, std::move(frame)); }
void ConsoleUser::OnConfigGot(std::string config, ErrorFrame frame)
{
    PostCallback(m_ids.configGot, std::move(config), std::move(frame));
}
void ConsoleUser::OnGot(std::string answer, ErrorFrame frame)
{
    PostCallback(m_ids.got, std::move(answer), std::move(frame));
}
void ConsoleUser::OnSet(ErrorFrame frame) { PostCallback(m_ids.set, std::move(frame)); }
void ConsoleUser::OnDoneOn(ErrorFrame frame) { PostCallback(m_ids.doneOn, std::move(frame)); }
void ConsoleUser::OnLogRead(std::string log, ErrorFrame frame)
{
    PostCallback(m_ids.logRead, std::move(log), std::move(frame));
}
void ConsoleUser::OnOtherAnswer(std::string answer, ErrorFrame frame)
{
    PostCallback(m_ids.otherAnswer, std::move(answer), std::move(frame));
}

// ---------------------------------------------------------------- dispatch (module thread)

bool ConsoleUser::DispatchConsoleCallback(MsgBase* msg)
{
    const int id = msg->GetId();
    // Entries left out of the table hold 0, so a message with id 0 would match the first of them
    // and be cast to the wrong type.
    if (id == 0)
        return false;
    const ConsoleUserIds& t = m_ids;
    // The first match wins, so ids must differ from each other and from the module's other
    // messages. With stateChanged = 401 and loggedIn = 402, message 402 passes the zero entries
    // and 401, then reaches the loggedIn branch and is read as MsgNv<ErrorFrame>.
    if (id == t.transactionFailed)
        Deliver<MLString, ErrorFrame>(msg, [&](auto& title, auto& f) { HandleTransactionFailed(title, f); });
    else if (id == t.stateChanged)
        Deliver<ZuvoConsoleState>(msg, [&](auto& state) { HandleStateChanged(state); });
    else if (id == t.modemScanFinished)
        Deliver<bool, PortList, ErrorFrame>(
            msg, [&](bool ok, PortList& ports, auto& f) { HandleModemScanFinished(ok, std::move(ports), f); });
    else if (id == t.portReopened)
        Deliver<bool, EComPort, EBaudRate, EDeviceMode, ErrorFrame>(
            msg, [&](bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, auto& f) {
                // The reopened, serial-opened and local-connected branches share one argument
                // list, so a handler swapped between them would still compile.
                HandlePortReopened(ok, port, baud, mode, f);
            });
    else if (id == t.serialOpened)
        Deliver<bool, EComPort, EBaudRate, EDeviceMode, ErrorFrame>(
            msg, [&](bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, auto& f) {
                HandleSerialOpened(ok, port, baud, mode, f);
            });
    else if (id == t.tcpConnected)
        Deliver<bool, std::string, uint16_t, EDeviceMode, ErrorFrame>(
            msg, [&](bool ok, auto& host, uint16_t port, EDeviceMode mode, auto& f) {
                HandleTcpConnected(ok, host, port, mode, f);
            });
    else if (id == t.localConnected)
        Deliver<bool, EComPort, EBaudRate, EDeviceMode, ErrorFrame>(
            msg, [&](bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, auto& f) {
                HandleLocalConnected(ok, port, baud, mode, f);
            });
    else if (id == t.portClosed)
        Deliver<bool, ErrorFrame>(msg, [&](bool ok, auto& f) { HandlePortClosed(ok, f); });
    else if (id == t.switched)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleSwitched(f); });
    else if (id == t.reset)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleReset(f); });
    else if (id == t.loggedIn)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleLoggedIn(f); });
    else if (id == t.loggedOut)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleLoggedOut(f); });
    else if (id == t.timeSet)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleTimeSet(f); });
    else if (id == t.timeGot)
        Deliver<_datetime_t, ErrorFrame>(msg, [&](auto& time, auto& f) { HandleTimeGot(time, f); });
    else if (id == t.remoteConnected)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleRemoteConnected(f); });
    else if (id == t.remoteDisconnected)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleRemoteDisconnected(f); });
    else if (id == t.transModeStarted)
        Deliver<bool, EComPort, EBaudRate>(
            msg, [&](bool ok, EComPort port, EBaudRate baud) { HandleTransModeStarted(ok, port, baud); });
    else if (id == t.configSet)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleConfigSet(f); });
    else if (id == t.configGot)
        Deliver<std::string, ErrorFrame>(msg, [&](auto& config, auto& f) { HandleConfigGot(config, f); });
    else if (id == t.got)
        Deliver<std::string, ErrorFrame>(msg, [&](auto& answer, auto& f) { HandleGot(answer, f); });
    else if (id == t.set)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleSet(f); });
    else if (id == t.doneOn)
        Deliver<ErrorFrame>(msg, [&](auto& f) { HandleDoneOn(f); });
    else if (id == t.logRead)
        Deliver<std::string, ErrorFrame>(msg, [&](auto& log, auto& f) { HandleLogRead(log, f); });
    else if (id == t.otherAnswer)
        Deliver<std::string, ErrorFrame>(msg, [&](auto& answer, auto& f) { HandleOtherAnswer(answer, f); });
    else
        return false;
    // The handler has already run here. A match counts as handled even when the handler is the
    // empty body, so the module's base dispatch does not see the message.
    return true;
}

// ---------------------------------------------------------------- handlers left empty

void ConsoleUser::HandleTransactionFailed(const MLString&, const ErrorFrame&) { }
void ConsoleUser::HandleStateChanged(const ZuvoConsoleState&) { }
// The list is taken by value, so it is freed even though this body ignores it.
void ConsoleUser::HandleModemScanFinished(bool, std::unique_ptr<CCommPortInfoContainer>, const ErrorFrame&) { }
void ConsoleUser::HandlePortReopened(bool, EComPort, EBaudRate, EDeviceMode, const ErrorFrame&) { }
void ConsoleUser::HandleSerialOpened(bool, EComPort, EBaudRate, EDeviceMode, const ErrorFrame&) { }
void ConsoleUser::HandleTcpConnected(bool, const std::string&, uint16_t, EDeviceMode, const ErrorFrame&) { }
void ConsoleUser::HandleLocalConnected(bool, EComPort, EBaudRate, EDeviceMode, const ErrorFrame&) { }
void ConsoleUser::HandlePortClosed(bool, const ErrorFrame&) { }
void ConsoleUser::HandleSwitched(const ErrorFrame&) { }
void ConsoleUser::HandleReset(const ErrorFrame&) { }
void ConsoleUser::HandleLoggedIn(const ErrorFrame&) { }
void ConsoleUser::HandleLoggedOut(const ErrorFrame&) { }
void ConsoleUser::HandleTimeSet(const ErrorFrame&) { }
void ConsoleUser::HandleTimeGot(const _datetime_t&, const ErrorFrame&) { }
void ConsoleUser::HandleRemoteConnected(const ErrorFrame&) { }
void ConsoleUser::HandleRemoteDisconnected(const ErrorFrame&) { }
void ConsoleUser::HandleTransModeStarted(bool, EComPort, EBaudRate) { }
void ConsoleUser::HandleConfigSet(const ErrorFrame&) { }
void ConsoleUser::HandleConfigGot(const std::string&, const ErrorFrame&) { }
void ConsoleUser::HandleGot(const std::string&, const ErrorFrame&) { }
void ConsoleUser::HandleSet(const ErrorFrame&) { }
void ConsoleUser::HandleDoneOn(const ErrorFrame&) { }
void ConsoleUser::HandleLogRead(const std::string&, const ErrorFrame&) { }
void ConsoleUser::HandleOtherAnswer(const std::string&, const ErrorFrame&) { }
void ConsoleUser::HandleConsole(ZuvoConsoleIf*) { }

// ---------------------------------------------------------------- console and transaction (module thread)

bool ConsoleUser::TakeConsole(const std::string& name, PublicObject* object)
{
    if (name != "ZuvoConsoleIf")
        return false;
    // The name alone is not enough: an object of another type, or null, yields null here and is
    // left to the module's base class.
    auto* console = dynamic_cast<ZuvoConsoleIf*>(object);
    if (console == nullptr)
        return false;
    // The result is ignored on purpose of the return value's meaning: a second console is still
    // reported as a console, though the first stays in use.
    UseConsole(console);
    return true;
}

bool ConsoleUser::UseConsole(ZuvoConsoleIf* console)
{
    if (m_console != nullptr || console == nullptr)
        return false;
    // Set before HandleConsole runs, so that an override can already call Begin; a nested
    // UseConsole would return false.
    m_console = console;
    m_console->AddUser(this);
    HandleConsole(console);
    return true;
}

bool ConsoleUser::Begin(const std::string& titleKey)
{
    if (m_console == nullptr)
        return false;
    // Starts as true, so a call that returns 0 without writing the flag counts as busy.
    bool busy = true;
    if (m_console->BeginTransaction(this, MLString(titleKey), busy) != 0 || busy)
        return false;
    // Reached only on success. After Begin("a") succeeds, a Begin("b") refused as busy leaves
    // Held() true and HeldTitle() "a".
    m_held = true;
    m_heldTitle = titleKey;
    return true;
}

void ConsoleUser::End()
{
    if (m_console == nullptr || !Held())
        return;
    m_console->EndTransaction(this);
    // Only End clears the flag; a posted failure callback does not, so a module whose transaction
    // was lost still reads Held() as true until it calls End. A second End returns early.
    m_held = false;
    m_heldTitle.clear();
}
