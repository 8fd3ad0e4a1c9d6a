// The PLC module (module 8): the device's PLC bus and the PLC stations on
// it. The bus ("Bus1") lives in the book "BusBook" and is edited in the
// list-less form "Bus"; the stations live in the book "PlcBook" with the
// form and list "Plc". Both books are kept in the project's External
// section by a layout of the module's own (plcexternal.cpp), the station
// variables inside it by the variable module through the sent station
// calls. The form logic (plcformlogic.cpp) follows the user's choice of PLC
// system and bus from the PLC definition library. The module publishes its
// stations as a device list and the PLC variable types of every station's
// CPU model to the variable module.
//
// Every call that reaches the module becomes a message for its own thread;
// the calls marked "sent" wait until the module has run them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/book.h"
#include "framework/projectuser.h"
#include "modules/device/variabletypelib.h"
#include "modules/interfaces/devicesettingsif.h"
#include "modules/process/plcdefinitionlib.h"

class xmltag;

// The serial ports that a product book offers: port name -> label, and the
// number of ports of all products together.
struct PlcComPorts {
    std::map<std::string, std::string> labels;
    int total = 0;
};
PlcComPorts PlcComPortLabels(const Book& products);

// The facts behind the task states of the module.
struct PlcTaskFacts {
    bool editing = false;      // the current form is open for editing
    bool onStations = false;   // the current form is "Plc"
    bool selected = false;     // the module is active and a key is selected
    bool several = false;      // more than one station
    bool multiBus = false;     // the first bus allows more than one station
    bool busComplete = false;  // the bus form is valid and its family has buses
};
std::vector<std::pair<std::string, bool>> PlcTaskStates(const PlcTaskFacts& facts);

// Whether two station addresses are the same: compared as numbers when both
// are decimal numbers ("07" is "7"), else as texts.
bool SameStationId(const std::string& first, const std::string& second);

// The name of a default station: the bus product cut to the 16 characters
// of a station name, or the station key when there is no product.
std::string DefaultStationName(const std::string& product, const std::string& key);

// The bus of the library that a stored bus names: among the buses of that
// family and protocol, the first whose baud rates hold the stored rate,
// else the first of them. Null when the library has none; manufacturer
// becomes the bus's manufacturer.
const PlcBusDef* FindStoredBus(const PlcDefinitionLib& library, const std::string& family, const std::string& protocol,
                               const std::string& baudRate, const PlcManufacturerDef*& manufacturer);

class PlcModule : public ProjectUser, public DeviceSettingsUserIf, public VariableTypeLib {
public:
    // Message ids of this class.
    enum MsgId {
        IdTask = 304,
        IdProducts = 306,
        IdSettingsChanged = 307,
        IdInvalidCount = 311,
        IdTypeForm = 316,
        IdRequestPublish = 317,
    };

    PlcModule();
    ~PlcModule() override;

    // --- stubs (each posts, or sends where marked, into the module's thread)
    int OnTask(const std::string& taskId, const std::string& parameter) override;
    int OnInvalidCountChanged(FormIf* form, int count) override;
    // DeviceSettingsUserIf: the product book belongs to the module.
    int OnProducts(Book* products, std::string pnpText) override;
    int OnSettingsChanged(Entity entity) override;
    // VariableTypeLibIf
    int SetTypeForm(const FormDef* form) override;
    // Posts the publication, so that it runs after the current message.
    int RequestPublish();
    using ProjectUser::OnInvalidCountChanged;

    // --- overridden steps (module thread)
    int Dispatch(MsgBase* msg) override;
    int ReadModuleDef(xmlistream& reader) override;
    int HandleStartUI() override;
    int UpdateTasks() override;
    int AcceptChanges(bool accept) override;
    int PublishBooks() override { return Publish(); }
    void HandleDeactivate() override;
    void HandleEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override;
    void HandleWriteProject(ZuXMLProject& project) override { WriteExternal(project); }
    void HandleReadProject(const ZuXMLProject& project) override { ReadExternal(project); }
    void HandleNewProject() override;

    // --- the module's own steps (module thread)
    int Publish();
    void HandleProducts(std::unique_ptr<Book> products);
    void HandleInvalidCount(FormIf* form, int count);
    void EditBus();
    void ShowStations();
    void DeleteStation();
    // The External section (plcexternal.cpp).
    void WriteExternal(ZuXMLProject& project);
    void ReadExternal(const ZuXMLProject& project);
    // The form logic (plcformlogic.cpp).
    void BusFormReport(const Entity& entity, const FormItem* item);
    void StationFormReport(const Entity& entity, const FormItem* item);
    // True when the user cancelled: the module stays on the bus form.
    bool ConfirmBusChange();
    void RemoveStationsOfChangedBus();
    void AddDefaultStations();
    // Leaves the bus form: the bus-change check, the replaced stations, the
    // commit and the default stations; false when the user cancelled.
    bool LeaveBusForm();
    // Whether the bus form stands for a bus of the project: the bus book
    // holds "Bus1", or the user chose a PLC system on the fresh one.
    bool BusFormHoldsABus();
    // Adds the bus "Bus1" when the bus book is empty and selects it; true
    // when a bus was added.
    bool EnsureFirstBus();

    // --- what the module holds (module thread; tests look at it)
    Book& BusBook() { return m_busBook; }
    Book& PlcBook() { return m_plcBook; }
    const PlcDefinitionLib& Library() const { return m_library; }
    bool IsBusComplete() const { return m_busComplete; }
    bool FamilyHasBuses() const { return m_familyHasBuses; }
    const std::string& Root() const { return m_root; }
    // The name a station is stored under (its key, unless another bus's
    // station of that name had it first).
    std::string StationName(const std::string& key) const;

private:
    // The keys of the stations that belong to the bus of that key (every
    // station for an empty key), in key order.
    std::vector<std::string> StationsOf(const std::string& busKey) const;
    // The entity shown in the bus form (the stored bus when there is no
    // window), and the stored bus of its key (null when there is none).
    Entity ShownBus();
    // Takes a station out of the book and the list, and its variables out
    // of the variable module.
    void RemoveStation(const std::string& key);
    void UpdateBusComplete();
    void BuildPlcVariableTypes();
    // The attributes of an element that the module does not read, as
    // (name, value) in the order read.
    using KeptAttributes = std::vector<std::pair<std::string, std::string>>;
    // The entity's attributes in form order, then the kept ones that no
    // present item of the entity has taken over.
    void WriteAttributes(xmlostream& out, const Entity& entity, const std::string& name,
                         const KeptAttributes* kept) const;
    // Forgets what the module kept of a station that goes.
    void ForgetStation(const std::string& key);
    // The station's process path below the link path.
    std::string StationPath(const std::string& busKey, const std::string& key) const;
    // The entity of a bus or station element; kept receives the element's
    // attributes that no item read (no item has the name, or only items the
    // bus does not list).
    std::unique_ptr<Entity> ReadEntity(const xmltag* element, const std::string& key, const Book& book,
                                       const PlcTextList& extraItems, KeptAttributes& kept) const;

    Book m_busBook;
    Book m_plcBook;
    // Options.
    std::string m_definitionFile;
    std::string m_root;
    std::string m_linkPath;
    std::string m_busTag;
    std::string m_plcTag;
    // The form logic's state.
    bool m_productChanged = false;
    bool m_busComplete = false;
    bool m_busEdited = false;
    bool m_familyHasBuses = false;
    int m_busInvalidCount = 0;
    PlcDefinitionLib m_library;
    std::string m_confirmedFamily;
    std::string m_confirmedProduct;
    // What the External section holds that the module does not read, kept
    // to be written back as it was read: the elements of buses the library
    // does not know (with their stations) and any other element of the
    // section (with the key of a kept bus: a bus the user stores under that
    // key takes its place), and by bus key the elements inside a bus that
    // are no station the module reads.
    std::vector<std::pair<std::string, std::unique_ptr<xmltag>>> m_keptElements;
    std::map<std::string, std::vector<std::unique_ptr<xmltag>>> m_keptBusElements;
    // By bus key and by station key, the attributes of their elements that
    // the module does not read, written back after those it writes.
    std::map<std::string, KeptAttributes> m_keptBusAttributes;
    std::map<std::string, KeptAttributes> m_keptStationAttributes;
    // Station key -> the name it is stored under, for stations whose key
    // is not their name (a name that stations of several buses share).
    std::map<std::string, std::string> m_stationNames;
    // The section's text as the module last wrote it and the revision of
    // its element right after (0 when there is none).
    struct LastWrite {
        std::string text;
        uint64_t revision = 0;
    };
    LastWrite m_lastWrite;
    std::string m_building;  // the buffer the next text is built in
};
