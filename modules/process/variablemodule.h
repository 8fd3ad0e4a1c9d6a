// The variable module: the variables a device and its PLC stations offer, in
// one book. Permanent variables come from the products' auto-create types,
// station variables from the PLC module's stations (their share of the
// project's External section goes through the sent station calls), process
// variables from the project's section ProcessVars and from the alarm
// module. The module takes the variable types of both device libraries,
// derives its variables from them (variablebooks.h), lets the user edit them
// in the form "Variable" (variableformlogic.h) and publishes the book with
// the number of free process variables to the modules that use variables.
//
// Every call that reaches the module becomes a message for its own thread;
// the calls marked "sent" wait until the module has run them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/consoleuser.h"
#include "console/zuvoconsoleif.h"
#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/device/variabletypelib.h"
#include "modules/interfaces/devicelibif.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/variablebookif.h"
#include "modules/interfaces/variabletypelibif.h"
#include "modules/process/variablebooks.h"

class VariableModule : public ConsoleUserModule<ProjectUser>,
                       public DeviceLibUser,
                       public DeviceSettingsUserIf,
                       public VariableTypeLibUserIf,
                       public VariableBookIf {
public:
    // Message ids of this class.
    enum MsgId {
        IdDeactivate = 327,
        IdTask = 328,
        IdWriteProject = 329,
        IdReadProject = 330,
        IdEntityChanged = 332,
        IdVariableTypes = 334,
        IdSetDevices = 335,
        IdWriteDeviceVariables = 337,
        IdReadDeviceVariables = 338,
        IdStateChanged = 340,
        IdGot = 341,
        IdTransactionFailed = 342,
        IdSet = 343,
        IdAddProcessVariable = 345,
        IdRemoveVariable = 346,
        IdAnnouncePublicObject = 348,
        IdStarted = 349,
        IdProducts = 351,
        IdSettingsChanged = 352,
        IdRemoveDeviceVariables = 353,
    };

    VariableModule();
    ~VariableModule() override;

    // --- stubs (each posts, or sends where marked, into the module's thread)
    int Deactivate() override;
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int WriteProject(ZuXMLProject& project) override;       // sent
    int ReadProject(const ZuXMLProject& project) override;  // sent
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int AnnouncePublicObject(const std::string& name, PublicObject* object) override;
    int OnStarted() override;

    // VariableTypeLibUserIf, DeviceLibUserIf
    int OnVariableTypes(const VariableTypeLibIf* library, std::unique_ptr<Book> types) override;
    int SetDevices(const VariableTypeLibIf* provider, const DeviceMap& devices) override;  // sent
    int WriteDeviceVariables(const std::string& deviceKey, xmlostream& out) override;      // sent
    int ReadDeviceVariables(const std::string& deviceKey, const std::string& basePath,
                            const xmltag* element) override;           // sent
    int RemoveDeviceVariables(const std::string& deviceKey) override;  // sent

    // VariableBookIf
    int AddProcessVariable(std::string key, std::string value) override;
    int RemoveVariable(std::string key) override;

    // DeviceSettingsUserIf
    int OnProducts(Book* products, std::string pnpText) override;
    int OnSettingsChanged(Entity entity) override;

    // The console's state and answers (module thread).
    void HandleStateChanged(const ZuvoConsoleState& state) override;
    void HandleGot(const std::string& answer, const ErrorFrame& frame) override;
    void HandleSet(const ErrorFrame& frame) override;
    void HandleTransactionFailed(const MLString& title, const ErrorFrame& frame) override;

    // --- overridden steps
    int Dispatch(MsgBase* msg) override;
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    int AcceptChanges(bool accept) override;
    // Also after a record went through a form (deleted among others).
    int PublishBooks() override;
    void PrepareNewEntity(Entity& entity) override;

    // --- the module's own steps (module thread)
    int Publish();
    void HandleTask(const std::string& taskId, const std::string& parameter);
    void HandleDeactivateRequest();
    void HandleFormItemChanged(std::unique_ptr<Entity> entity, const FormItem* item);
    void HandleVariableTypes(std::unique_ptr<Book> types);
    void HandleAddProcessVariable(const std::string& key, const std::string& value);
    void HandleRemoveVariable(const std::string& key);
    void HandleProducts(std::unique_ptr<Book> products);
    void HandleStarted();
    void HandleWriteProject(ZuXMLProject& project) override;
    void HandleReadProject(const ZuXMLProject& project) override;
    void HandleNewProject() override;
    void HandleRemoveDeviceVariables(const std::string& deviceKey);

    // --- value transactions on the device (module thread)
    // The variable selected in the list of the form "Variable", or null.
    const Entity* SelectedVariable();
    // Reads every value below the process base path.
    void PollValues();
    // Writes "1" (set) or "0" (reset) to the selected variable.
    void SetValue(bool set);
    // Asks for a value within the variable's range, then writes it.
    void EditValue();
    // The poll's answer: the values of every variable, from its path.
    void TakePolledValues(const std::string& answer);

    // What the module holds (module thread).
    VariableBooks& Books() { return m_books; }
    const std::string& GetProcessBasePath() const { return m_processBasePath; }
    const ZuvoConsoleState& GetConsoleState() const { return m_consoleState; }

private:
    VariableBooks m_books;
    std::optional<VariableBooks::StationIndex> m_stationIndex;  // see Dispatch
    std::string m_processBasePath;
    ZuvoConsoleState m_consoleState;
    std::vector<VariableTypeLibIf*> m_typeLibraries;  // not owned, in link order
    std::vector<VariableBookUserIf*> m_bookUsers;     // not owned, in link order
};
