// The options module: the installation's SMS providers (form
// "SmsOutGateways", a list with an editor) and the service centres for
// receiving fixed-network SMS (form "SmsInGateways"), reached from a start
// page (form "OptionsStartPage").
//
// The providers of the options file and of the current project live in one
// book: every distributed project is merged with the options file before it
// is read (MergeProjectSmsProviders), the book goes back into the project at
// every write and into the options file when the user accepts or deletes a
// provider, and it is published to the address book. Reading a project
// changes nothing in the options file. The centre form shows the project's
// centre; choosing or editing a centre changes the options file, which is
// saved when the form is left.
//
// Every call that reaches the module becomes a message for its own thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/contacts/optiondeflibrary.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/interfaces/optionsmoduleif.h"

class OptionsModule : public ProjectUser, public OptionsModuleIf, public DeviceSettingsUserIf {
public:
    // Message ids of this class.
    enum MsgId {
        IdTask = 288,
        IdEntityChanged = 289,
        IdProducts = 290,
        IdReadProject = 291,
        IdMergeProjectSmsProviders = 292,
        IdSettingsChanged = 293,
        IdStarted = 294,
    };

    OptionsModule();
    ~OptionsModule() override;

    // Before the module reads its definition: the folder of the user's
    // options file (the user's configuration folder unless set; tests give
    // a temporary one).
    void SetOptionsFolder(const std::string& folder) { m_folder = folder; }

    // --- stubs (each posts, or sends where marked, into the module's thread)
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    int OnStarted() override;
    int ReadProject(const ZuXMLProject& project) override;          // sent
    int MergeProjectSmsProviders(ZuXMLProject& document) override;  // sent
    int OnProducts(Book* products, std::string pnpText) override;   // frees the copy
    int OnSettingsChanged(Entity entity) override;                  // drops it

    // --- overridden steps
    int Dispatch(MsgBase* msg) override;
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    int AcceptChanges(bool accept) override;
    int PublishBooks() override;
    void HandleDeactivate() override;
    void HandleNewProject() override;
    void HandleWriteProject(ZuXMLProject& project) override;
    int OnExit() override;

    // --- what the module holds (module thread)
    const Book& GetProviderBook() const { return m_providers; }
    OptionDefLibrary& GetLibrary() { return m_library; }
    const std::string& GetLoadError() const { return m_loadError; }

protected:
    void HandleTask(const std::string& taskId, const std::string& parameter);
    void HandleEntity(std::unique_ptr<Entity> entity, const FormItem* item);
    void HandleMerge(ZuXMLProject& document);
    void HandleRead(const ZuXMLProject& project);
    void DeleteProvider();
    // The options file takes the provider book and is saved.
    void StoreProviders();
    // Saves the options file; a failed write is told to the user.
    void SaveOptions();
    // Saves the centres changed on the centre form once it is left.
    void LeaveCentres();
    // The centre form shows the module's centre (a new entity when there is
    // none yet).
    void ShowCentre();

private:
    Book m_providers{"SmsProviderBook", "SmsProvider_", 0};
    OptionDefLibrary m_library;
    std::vector<SmsProviderBookUserIf*> m_users;  // not owned, in link order
    std::string m_folder;
    std::string m_loadError;
    bool m_centresChanged = false;
    // The centre of the project as the centre form shows it, kept so that a
    // project written before the form window exists holds it too.
    std::unique_ptr<Entity> m_centre;
};
