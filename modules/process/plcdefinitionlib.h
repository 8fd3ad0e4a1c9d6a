// The PLC definition library: the PLC manufacturers of the PLC definition
// file, their buses (protocol, serial settings, station limit), the device
// types (CPU models) of each bus and the PLC variable types (operand kinds)
// of each device type. Read once by the PLC module, then only looked up, on
// that module's thread. Lookups compare whole texts exactly and give the
// first match in file order; record pointers live as long as the library.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Entity;
class FormDef;
class VariableTypeLib;
class xmltag;

using PlcTextList = std::vector<std::string>;
using PlcTextMap = std::map<std::string, std::string>;

// Whether the list holds an entry equal to the text.
bool ListContains(const PlcTextList& list, const std::string& text);

class PlcVariableTypeDef {
public:
    void Read(const xmltag* element);

    std::string Name;  // full identifier, such as "Moeller.Easy800.Input.I"
    std::string Group;
    std::string Class;  // "PLC" when absent or empty
    std::string Type;   // operand code
    std::string SubType;
    std::string SimpleType;
    std::string SimpleTypes;  // SimpleType when absent
    std::string Access;
    std::string Exp;
    std::string IndexType;  // "", "Oct" or "Byte.Bit"
    std::string FirstIndex;
    std::string LastIndex;
    std::string Formats;
    int64_t ValueMin = 0;
    int64_t ValueMax = 0;
    bool ZeroIsClosed = false;
    bool AutoCreate = false;
};

class PlcDeviceTypeDef {
public:
    void Read(const xmltag* element);

    // One VariableType entity per variable type, added to the library's
    // local book under new keys; nothing while the book has no form. The
    // types' path is basePath + "/" + the station's name (its key when no
    // name is given).
    void CreateVariableTypeEntities(const std::string& stationKey, const std::string& cpuType,
                                    const std::string& basePath, VariableTypeLib& library,
                                    const std::string& stationName = std::string()) const;
    // The same entities, appended to made (their keys still empty), for a
    // caller that adds those of many stations to the book at once.
    void MakeVariableTypeEntities(const std::string& stationKey, const std::string& cpuType,
                                  const std::string& basePath, const FormDef* form,
                                  std::vector<std::unique_ptr<Entity>>& made,
                                  const std::string& stationName = std::string()) const;

    std::string Name;  // CPU model as shown
    std::string Type;  // CPU identifier stored in projects; Name when absent
    std::list<PlcVariableTypeDef> VariableTypes;
};

class PlcBusDef {
public:
    void Read(const xmltag* element);

    // The lookups accept a null bus.
    // The baud rates offered; def becomes the default (unchanged for null).
    static PlcTextList GetBaudRates(const PlcBusDef* bus, std::string& def);
    // Type -> Name of every device type; true when there is one and the
    // first has a Name.
    static bool GetDeviceTypeChoices(const PlcBusDef* bus, PlcTextMap& choices);
    static const PlcDeviceTypeDef* FindDeviceType(const PlcBusDef* bus, const std::string& type);

    std::string Name;
    std::string Type;      // protocol: manufacturer, a comma and the protocol
    std::string Baudrate;  // the default
    int32_t MaxStations = 1;
    PlcTextList Baudrates;
    PlcTextList ExtraBusItems;
    PlcTextList ExtraPlcItems;
    std::list<PlcDeviceTypeDef> DeviceTypes;
};

class PlcManufacturerDef {
public:
    void Read(const xmltag* element);

    // The lookups accept a null manufacturer.
    // Appends every bus Name; single becomes the Name of the one bus when
    // there is exactly one.
    static void GetBusNames(const PlcManufacturerDef* manufacturer, PlcTextList& names, std::string& single);
    static const PlcBusDef* FindBusByName(const PlcManufacturerDef* manufacturer, const std::string& name);
    static const PlcBusDef* FindBusByType(const PlcManufacturerDef* manufacturer, const std::string& type);
    static void GetDeviceTypeNames(const PlcManufacturerDef* manufacturer, PlcTextMap& names);

    std::string Name;
    std::list<PlcBusDef> Buses;
};

class PlcDefinitionLib {
public:
    // Reads the PLC definition file of that name: 0, or 1 when its text
    // does not parse (the library is then empty).
    int Read(const std::string& fileName);
    void Clear();

    const std::list<PlcManufacturerDef>& GetManufacturers() const { return m_manufacturers; }
    void GetManufacturerNames(PlcTextList& names) const;
    const PlcManufacturerDef* FindManufacturer(const std::string& name) const;
    // Over the manufacturers of that Name, the first bus of that Type; out
    // becomes its manufacturer (unchanged when there is none).
    const PlcBusDef* FindBusByType(const std::string& manufacturer, const std::string& busType,
                                   const PlcManufacturerDef*& out) const;
    // Over the manufacturers of that Name and their buses of that Type, the
    // first device type of that Type.
    const PlcDeviceTypeDef* FindDeviceType(const std::string& manufacturer, const std::string& busType,
                                           const std::string& deviceType) const;
    // Type -> Name over every device type; the first Name of a Type stays.
    void GetAllDeviceTypeNames(PlcTextMap& names) const;

private:
    std::list<PlcManufacturerDef> m_manufacturers;
};
