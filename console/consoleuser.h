// The base of a module that uses the device console.
//
// The console calls its users' callbacks on its own thread. A module gives
// the base a table of its own message ids, one per callback it takes
// (ConsoleUserIds); the base posts every such callback into the module's
// thread and dispatches it there to the matching virtual Handle... of the
// module. A callback the table leaves out (id 0) keeps an empty body (a
// delivered port list is freed).
//
// The base also finds the console: the first public object "ZuvoConsoleIf"
// (or the console a module made itself, UseConsole) becomes m_console and
// the module one of its users. Its one transaction helper begins a
// transaction under a title key, ends only a transaction the module holds
// and tells whether it holds one.
//
// A module class derives from ConsoleUserModule<ProjectUser> (or
// <UIModuleThread>):
//   class MyModule : public ConsoleUserModule<ProjectUser> {
//   public:
//       enum MsgId { IdStateChanged = 401, IdLoggedIn = 402 };
//       MyModule() : ConsoleUserModule({.stateChanged = IdStateChanged, .loggedIn = IdLoggedIn}) { }
//       void HandleStateChanged(const ZuvoConsoleState& state) override;
//       void HandleLoggedIn(const ErrorFrame& frame) override;
//   };
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/zuvoconsoleif.h"

class MsgBase;
class MsgThread;

// The module's message id of each console callback; 0 leaves it out.
struct ConsoleUserIds {
    int transactionFailed = 0;
    int stateChanged = 0;
    int modemScanFinished = 0;
    int portReopened = 0;
    int serialOpened = 0;
    int tcpConnected = 0;
    int localConnected = 0;
    int portClosed = 0;
    int switched = 0;
    int reset = 0;
    int loggedIn = 0;
    int loggedOut = 0;
    int timeSet = 0;
    int timeGot = 0;
    int remoteConnected = 0;
    int remoteDisconnected = 0;
    int transModeStarted = 0;
    int configSet = 0;
    int configGot = 0;
    int got = 0;
    int set = 0;
    int doneOn = 0;
    int logRead = 0;
    int otherAnswer = 0;
};

class ConsoleUser : public ZuvoConsoleUserIf {
public:
    // The callbacks are posted into owner's queue.
    ConsoleUser(MsgThread& owner, const ConsoleUserIds& ids);
    ~ConsoleUser() override;
    ConsoleUser(const ConsoleUser&) = delete;
    ConsoleUser& operator=(const ConsoleUser&) = delete;

    const ConsoleUserIds& GetConsoleIds() const { return m_ids; }
    ZuvoConsoleIf* GetConsole() const { return m_console; }

    // --- ZuvoConsoleUserIf (console thread): each posts, when its id is set
    void OnTransactionFailed(MLString title, ErrorFrame frame) final;
    void OnStateChanged(ZuvoConsoleState state) final;
    void OnModemScanFinished(bool ok, CCommPortInfoContainer* ports, ErrorFrame frame) final;
    void OnPortReopened(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, ErrorFrame frame) final;
    void OnSerialOpened(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, ErrorFrame frame) final;
    void OnTcpConnected(bool ok, std::string host, uint16_t port, EDeviceMode mode, ErrorFrame frame) final;
    void OnLocalConnected(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, ErrorFrame frame) final;
    void OnPortClosed(bool ok, ErrorFrame frame) final;
    void OnSwitched(ErrorFrame frame) final;
    void OnReset(ErrorFrame frame) final;
    void OnLoggedIn(ErrorFrame frame) final;
    void OnLoggedOut(ErrorFrame frame) final;
    void OnTimeSet(ErrorFrame frame) final;
    void OnTimeGot(_datetime_t time, ErrorFrame frame) final;
    void OnRemoteConnected(ErrorFrame frame) final;
    void OnRemoteDisconnected(ErrorFrame frame) final;
    void OnTransModeStarted(bool ok, EComPort port, EBaudRate baud) final;
    void OnConfigSet(ErrorFrame frame) final;
    void OnConfigGot(std::string config, ErrorFrame frame) final;
    void OnGot(std::string answer, ErrorFrame frame) final;
    void OnSet(ErrorFrame frame) final;
    void OnDoneOn(ErrorFrame frame) final;
    void OnLogRead(std::string log, ErrorFrame frame) final;
    void OnOtherAnswer(std::string answer, ErrorFrame frame) final;

    // --- handlers (module thread); the bodies here do nothing
    virtual void HandleTransactionFailed(const MLString& title, const ErrorFrame& frame);
    virtual void HandleStateChanged(const ZuvoConsoleState& state);
    // The list belongs to the handler.
    virtual void HandleModemScanFinished(bool ok, std::unique_ptr<CCommPortInfoContainer> ports,
                                         const ErrorFrame& frame);
    virtual void HandlePortReopened(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, const ErrorFrame& frame);
    virtual void HandleSerialOpened(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, const ErrorFrame& frame);
    virtual void HandleTcpConnected(bool ok, const std::string& host, uint16_t port, EDeviceMode mode,
                                    const ErrorFrame& frame);
    virtual void HandleLocalConnected(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode,
                                      const ErrorFrame& frame);
    virtual void HandlePortClosed(bool ok, const ErrorFrame& frame);
    virtual void HandleSwitched(const ErrorFrame& frame);
    virtual void HandleReset(const ErrorFrame& frame);
    virtual void HandleLoggedIn(const ErrorFrame& frame);
    virtual void HandleLoggedOut(const ErrorFrame& frame);
    virtual void HandleTimeSet(const ErrorFrame& frame);
    virtual void HandleTimeGot(const _datetime_t& time, const ErrorFrame& frame);
    virtual void HandleRemoteConnected(const ErrorFrame& frame);
    virtual void HandleRemoteDisconnected(const ErrorFrame& frame);
    virtual void HandleTransModeStarted(bool ok, EComPort port, EBaudRate baud);
    virtual void HandleConfigSet(const ErrorFrame& frame);
    virtual void HandleConfigGot(const std::string& config, const ErrorFrame& frame);
    virtual void HandleGot(const std::string& answer, const ErrorFrame& frame);
    virtual void HandleSet(const ErrorFrame& frame);
    virtual void HandleDoneOn(const ErrorFrame& frame);
    virtual void HandleLogRead(const std::string& log, const ErrorFrame& frame);
    virtual void HandleOtherAnswer(const std::string& answer, const ErrorFrame& frame);

    // Called once, on the module's thread, when the console has been found
    // and the module added as its user. The body here does nothing.
    virtual void HandleConsole(ZuvoConsoleIf* console);

    // --- module thread
    // Runs the handler of a posted callback: true when the message was one
    // of the table's (it is then done with), false for any other.
    bool DispatchConsoleCallback(MsgBase* msg);
    // A public object: the first "ZuvoConsoleIf" becomes the console (see
    // UseConsole). True when the object was a console, taken or not.
    bool TakeConsole(const std::string& name, PublicObject* object);
    // Takes the console when the module has none yet: adds the module as its
    // user, then runs HandleConsole. False when it already had one (or the
    // console is null).
    bool UseConsole(ZuvoConsoleIf* console);

    // The transaction helper. Begin: begins a transaction of the console
    // under that title key; true when the module holds it now. False
    // without a console, when the console refuses the call or is busy
    // (another transaction, the module's own one included).
    bool Begin(const std::string& titleKey);
    // Ends the transaction the module holds; nothing when it holds none.
    void End();
    // Whether the module holds a transaction it began (the console may
    // have freed it since, after a lost line or a time-out: End stays right).
    bool Held() const { return m_held; }
    // The title key of the transaction held; empty when none is.
    const std::string& HeldTitle() const { return m_heldTitle; }

protected:
    ZuvoConsoleIf* m_console = nullptr;  // not owned

private:
    template <class... Ts>
    void PostCallback(int id, Ts... args);

    MsgThread& m_owner;
    const ConsoleUserIds m_ids;
    bool m_held = false;
    std::string m_heldTitle;
};

// A module base (UIModuleThread, ProjectUser) with the console user mixed
// in: its dispatch runs the posted callbacks first, and the public object
// "ZuvoConsoleIf" becomes its console.
template <class Base>
class ConsoleUserModule : public Base, public ConsoleUser {
public:
    explicit ConsoleUserModule(const ConsoleUserIds& ids) : ConsoleUser(static_cast<Base&>(*this), ids) { }

    int Dispatch(MsgBase* msg) override
    {
        if (DispatchConsoleCallback(msg))
            return 0;
        return Base::Dispatch(msg);
    }
    void HandlePublicObject(const std::string& name, PublicObject* object) override
    {
        if (!TakeConsole(name, object))
            Base::HandlePublicObject(name, object);
    }
};
