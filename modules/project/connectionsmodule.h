// The connections module: it owns the device console, shows the form
// "Connections" with the five connection kinds and their settings, keeps the
// list of local modems with the port scan, and brings a link to the device up
// and down (connectionprocedures.cpp).  Its connection users learn when a link
// is up.
//
// Every call that reaches the module becomes a message for its own thread;
// the console's callbacks arrive on the console thread and only post.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/consoleuser.h"
#include "console/zuvoconsoleif.h"
#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/interfaces/connectionuserif.h"
#include "modules/interfaces/devicesettingsif.h"

class ZuvoConsole;

class ConnectionsModule : public ConsoleUserModule<ProjectUser>, public DeviceSettingsUserIf {
public:
    // Message ids of this class.
    enum MsgId {
        IdProducts = 363,
        IdSettingsChanged = 364,
        IdReadProject = 365,
        IdNewProject = 366,
        IdActivate = 367,
        IdDeactivate = 368,
        IdTask = 369,
        IdAnnouncePublicObject = 370,
        IdEntityChanged = 371,
        IdTransactionFailed = 372,
        IdLocalConnected = 373,
        IdTcpConnected = 374,
        IdPortClosed = 375,
        IdModemScanFinished = 376,
        IdStateChanged = 377,
        IdRemoteConnected = 378,
        IdRemoteDisconnected = 379,
        IdLoggedIn = 380,
        IdTransModeStarted = 381,
        IdPortReopened = 382,
    };

    // Connection kinds (item "ConnectionType").
    enum Kind { KindLocal = 0, KindRemote = 1, KindIp = 2, KindTransmodeRemote = 3, KindTransmodeLocal = 4 };

    ConnectionsModule();
    ~ConnectionsModule() override;

    // Before the module starts: a step run on the new console before its
    // thread starts (tests give it their clock, line set-up and port source).
    void SetConsoleSetup(std::function<void(ZuvoConsole&)> setup) { m_consoleSetup = std::move(setup); }

    // --- stubs (each posts, or sends where marked, into the module's thread)
    int Activate() override;
    int Deactivate() override;
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int AnnouncePublicObject(const std::string& name, PublicObject* object) override;
    int ReadProject(const ZuXMLProject& project) override;  // sent
    int NewProject() override;                              // sent

    // DeviceSettingsUserIf
    int OnProducts(Book* products, std::string pnpText) override;
    int OnSettingsChanged(Entity entity) override;

    // --- overridden steps
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    // The connection settings are no part of the project.
    void HandleWriteProject(ZuXMLProject&) override { }
    void HandleActivate() override;
    void HandleDeactivate() override;

    // --- what the module shows and holds (module thread)
    std::string StateText() const;
    int GetKind() const { return m_kind; }
    bool IsAdvancedView() const { return m_advanced; }
    bool IsTransModeActive() const { return m_transModeActive; }
    bool IsFixedBaudRateInUse() const { return m_fixedBaudInUse; }
    // The local and the transparent baud rate a connect would use.
    std::pair<std::string, std::string> BaudRates() const { return {m_baudLocal, m_baudTransmode}; }

    int Dispatch(MsgBase* msg) override;
    int OnExit() override;

protected:
    // Module (connectionsmodule.cpp)
    // The module's own tasks (every other id is a form task).
    void AddOwnTaskRoutes();
    void HandleEntity(std::unique_ptr<Entity> entity, const FormItem* item);
    void HandleStateChanged(const ZuvoConsoleState& state) override;
    void HandleProducts(const std::string& pnpText);
    void HandleModemScanFinished(bool ok, std::unique_ptr<CCommPortInfoContainer> ports,
                                 const ErrorFrame& frame) override;
    void ApplyKind(const std::string& kindText);
    // The fixed transparent rate and device port in the settings.
    void KeepFixedBaud();
    void UpdateForm();
    void EnableSettings(bool enable);
    void FillModemList(const std::string& productId);
    void ScanModems();
    bool IsConnectEnabled() const;
    bool IsDisconnectEnabled() const;
    FormIf* Form();
    // Stops and frees the console thread, once.
    void StopConsole();

    // Procedures (connectionprocedures.cpp)
    void Connect();
    void Disconnect();
    void Abort();
    void NotifyConnectionUsers();
    int Box(const char* key, unsigned flags);
    // Console results (posted by the console-user base).
    void HandleTransactionFailed(const MLString& title, const ErrorFrame& frame) override;
    void HandleLocalConnected(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode,
                              const ErrorFrame& frame) override;
    void HandleTcpConnected(bool ok, const std::string& host, uint16_t port, EDeviceMode mode,
                            const ErrorFrame& frame) override;
    void HandlePortClosed(bool ok, const ErrorFrame& frame) override;
    void HandleRemoteConnected(const ErrorFrame& frame) override;
    void HandleRemoteDisconnected(const ErrorFrame& frame) override;
    void HandleLoggedIn(const ErrorFrame& frame) override;
    void HandleTransModeStarted(bool ok, EComPort port, EBaudRate baud) override;
    void HandlePortReopened(bool ok, EComPort port, EBaudRate baud, EDeviceMode mode, const ErrorFrame& frame) override;
    // What follows a closed line: the end of the transparent mode.
    void AfterPortClosed();
    void StartTransModeLocal();
    void ConvertSettings();

private:
    std::vector<ConnectionUserIf*> m_connectionUsers;  // not owned
    FormIf* m_form = nullptr;                          // not owned
    int m_kind = KindLocal;
    bool m_advanced = false;
    bool m_modemGroup = true;
    bool m_remoteGroup = true;
    bool m_ipGroup = true;
    bool m_authGroup = true;
    bool m_transmodeGroup = true;
    bool m_transModeActive = false;
    bool m_scanning = false;
    ZuvoConsole* m_consoleThread = nullptr;  // owned
    ZuvoConsoleState m_state;
    CCommPortInfoContainer m_ports;

    // Settings, as the form's texts.
    std::string m_modemLocal;
    std::string m_baudLocal;
    std::string m_dataBitsLocal;
    std::string m_parityLocal;
    std::string m_stopBitsLocal;
    bool m_toneDial = true;
    bool m_waitForDialTone = false;
    std::string m_atInit;
    std::string m_phoneNumber;
    std::string m_ipAddress;
    std::string m_ipPort;
    std::string m_portTransmodeLocal;
    std::string m_portTransmodeRemote;
    std::string m_baudTransmode;
    std::string m_dataBitsTransmode;
    std::string m_parityTransmode;
    std::string m_stopBitsTransmode;
    std::string m_handshakeTransmode;
    std::string m_keepTimeTransmode;
    std::string m_authUser;
    std::string m_authPassword;  // a secret: never logged or shown

    // Options.
    std::string m_fixedBaud = "none";
    bool m_fixedBaudInUse = false;
    bool m_baudFree = true;
    std::string m_pnpToBeReplaced;
    std::string m_pnpReplaceWith;
    std::string m_pnpSelectTrigger;

    // Numbers of the connect step, held for its later steps.
    int m_portNumber = 0;
    int m_localBaud = 0;
    int m_transBaud = 0;
    int m_transDataBits = 8;
    int m_transParity = 0;
    int m_transStopBits = 0;

    std::function<void(ZuvoConsole&)> m_consoleSetup;
};

// Whether a text is an IPv4 address of four decimal numbers 0 .. 255.
bool IsDottedQuad(const std::string& text);
// The TCP port of a text: all digits, 1 .. 65535; false otherwise.
bool ParseTcpPort(const std::string& text, uint16_t& port);
// The modem names with the PnP replacements: the pattern and replacement
// lists, separated by "|", walked in parallel; the first occurrence of each
// non-empty pattern is replaced.
std::string ReplacePnpPatterns(std::string name, const std::string& patterns, const std::string& replacements);
// The product identification of a PnP text: what follows its fourth
// backslash, or "modem without productID".
std::string ProductIdOfPnp(const std::string& pnpText);
