// The device settings module (module 5): the modem side of a project. It
// owns the project's products (the connected modem and its extension
// modules, the book "ProductBook"), the modem, dialling, network, e-mail,
// time and password forms, and the device transactions that read the
// modem's identity and reset it. It offers the variable types and the list
// of its products to the variable and message text modules, tells its
// settings users about its products and settings, and tells the event
// module how SMS are sent.
//
// Every call that reaches the module becomes a message for its own thread;
// the console's callbacks arrive through the console-user base.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/consoleuser.h"
#include "framework/projectuser.h"
#include "modules/device/deviceproducts.h"
#include "modules/device/devicesteps.h"
#include "modules/device/settingsforms.h"
#include "modules/device/systeminfo.h"
#include "modules/device/variabletypelib.h"
#include "modules/interfaces/connectionuserif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/eventbookif.h"

class DeviceSettingsModule : public ConsoleUserModule<ProjectUser>,
                             public VariableTypeLib,
                             public ConnectionUserIf,
                             public DeviceSettingsIf {
public:
    enum MsgId {
        IdActivate = 315,
        IdDeactivate = 316,
        IdTask = 317,
        IdEntityChanged = 318,
        IdAnnouncePublicObject = 319,
        IdReadProject = 320,
        IdTypeForm = 322,
        IdConnected = 324,
        IdTransactionFailed = 326,
        IdGot = 327,
        IdStateChanged = 328,
        IdReset = 329,
        IdPortClosed = 330,
        IdRemoteDisconnected = 331,
        IdReadSystemConfiguration = 333,
    };

    DeviceSettingsModule();
    ~DeviceSettingsModule() override;

    // --- stubs (each posts into the module's thread, ReadProject sends)
    int Activate() override;
    int Deactivate() override;
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int AnnouncePublicObject(const std::string& name, PublicObject* object) override;
    int ReadProject(const ZuXMLProject& project) override;
    // VariableTypeLibIf
    int SetTypeForm(const FormDef* form) override;
    // ConnectionUserIf: a link to the device is up.
    int OnConnected() override;
    // DeviceSettingsIf
    int ReadSystemConfiguration() override;

    // --- overridden steps (module thread)
    int Dispatch(MsgBase* msg) override;
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    int AcceptChanges(bool accept) override;
    int PublishBooks() override;
    int RunTask(const std::string& taskId) override;
    void HandleActivate() override;
    void HandleDeactivate() override;
    void HandleReadProject(const ZuXMLProject& project) override;
    void HandleNewProject() override;

    // --- console results (module thread)
    void HandleTransactionFailed(const MLString& title, const ErrorFrame& frame) override;
    void HandleStateChanged(const ZuvoConsoleState& state) override;
    void HandleGot(const std::string& answer, const ErrorFrame& frame) override;
    void HandleReset(const ErrorFrame& frame) override;
    void HandlePortClosed(bool ok, const ErrorFrame& frame) override;
    void HandleRemoteDisconnected(const ErrorFrame& frame) override;

    // --- what the module holds (module thread; tests look at it)
    DeviceProducts& Products() { return m_products; }
    const SystemInfo& Info() const { return m_info; }
    const std::string& PnpText() const { return m_pnpText; }
    const SettingsFormLogic& FormLogic() const { return m_logic; }
    bool IsConnected() const { return m_state.IsLocalConnected() || m_state.IsRemoteConnected(); }
    const std::string& FirmwareVersionOption() const { return m_firmwareVersion; }
    const std::string& ProcessBasePath() const { return m_processBasePath; }

protected:
    // The publish: device map, variable types, products to the settings
    // users, then the device list and the types to their consumers.
    void PublishProducts();
    void HandleEntity(std::unique_ptr<Entity> entity, const FormItem* item);
    void HandleTypeForm(const FormDef* form);
    // The forms' logic on one entity, a form's report or (fromForm clear)
    // the values the module has just given it; the settings users are told
    // only about a form's own report.
    void ApplyFormLogic(const Entity& entity, const std::string& changedId, bool fromForm);
    // The logic on every form's values as just read from the project (or
    // reset, without one).
    void SettleForms(const ZuXMLProject* project);
    void RequestSystem(SystemRequest request);
    void ShowConnectionState();
    void ShowDetectedProduct(const std::string& productName);
    void ShowLocationSettings();
    void ShowCurrentFormName();
    void ShowFormOfTask(const std::string& taskId);
    // Runs the steps of a plan; the answer and the verdict belong to a
    // system answer's plan.
    void RunPlan(const std::vector<DeviceStep>& plan, const std::string& answer = std::string(),
                 const std::string& deviceProduct = std::string());
    void AcceptSystemAnswer(const std::string& answer);
    void ShowPolledProperties(const std::string& answer);
    FormIf* Form(const std::string& id);

private:
    DeviceProducts m_products;
    SystemInfo m_info;
    std::string m_pnpText;  // the PnP text after the replacement; empty before any answer
    ZuvoConsoleState m_state;
    EventBookIf* m_eventBook = nullptr;                  // not owned
    std::vector<DeviceSettingsUserIf*> m_settingsUsers;  // not owned, in link order
    TaskUserIf* m_projectTasks = nullptr;                // the project module, for "NewProject"
    SettingsFormLogic m_logic;
    SystemRequest m_request = SystemRequest::Configuration;  // whose answer the next Got is

    // Options.
    std::string m_firmwareVersion;
    std::string m_processBasePath;
    std::string m_pnpSearch;
    std::string m_pnpReplace;
    // The code a device asks for with a factory reset over a dialled link.
    // It comes from the settings file; it only guards against an accidental
    // reset and is no security (every device knows the same code).
    std::string m_factoryResetCode;

    bool m_consoleGivenToTimeForm = false;
};
