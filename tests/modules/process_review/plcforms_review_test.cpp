// The PLC module's forms and station list as the form engine and the entity
// list paint them, from the shipped bundle, definition file and language
// table, in both languages: each bus and station shows the items its bus
// lists, and every shown caption is a text. With NALO_SCREENSHOTS=DIR the
// pictures are saved for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QTableView>
#include <QWidget>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "core/xml.h"
#include "forms/formgroupwnd.h"
#include "forms/formitemlabel.h"
#include "forms/formitemrow.h"
#include "forms/formwnd.h"
#include "framework/book.h"
#include "framework/forms.h"
#include "modules/process/plcdefinitionlib.h"
#include "platform/guithread.h"
#include "shell/listwnd.h"
#include "tests/support/formreview.h"
#include "tests/support/guipictures.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace {

const auto* const kResources = ::testing::AddGlobalTestEnvironment(
    new formreview::BuiltinResources(formreview::BuiltinResources::FillPlaceholders));
using formreview::Flush;
using formreview::Users;

std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The form of that Id in module 8 of the shipped bundle.
FormDef PlcForm(const std::string& formId)
{
    xmlistream bundle(ReadSourceFile("resources/builtin/bundle.xml"));
    const xmltag* def = bundle.GetRoot()->FindChild("BundleDef");
    if (def == nullptr) {
        ADD_FAILURE() << "no bundle";
        return FormDef();
    }
    for (const xmltag* module : def->Children()) {
        const xmltag* id = module->FindChild("ModuleId");
        if (module->GetName() != "ModuleDef" || id == nullptr || id->text != "8")
            continue;
        if (const xmltag* formsElement = module->FindChild("Forms")) {
            xmlistream reader(formsElement);
            Forms forms;
            forms.ReadXml(reader);
            if (FormEntry* entry = forms.Find(formId))
                return entry->form;
        }
    }
    ADD_FAILURE() << "no form " << formId << " in module 8";
    return FormDef();
}

const PlcDefinitionLib& Library()
{
    static PlcDefinitionLib library;
    static const bool read = library.Read("NALOPLC.xml") == 0;
    EXPECT_TRUE(read);
    return library;
}

const PlcBusDef* Bus(const std::string& family, const std::string& name)
{
    const PlcBusDef* bus = PlcManufacturerDef::FindBusByName(Library().FindManufacturer(family), name);
    EXPECT_NE(bus, nullptr) << family << " " << name;
    return bus;
}

// A key, or a text whose placeholder was not filled.
bool IsRawKey(const std::string& text)
{
    if (text.find("%%") != std::string::npos)
        return true;
    return formreview::StartsWithAny(
        text, {"FormItem.", "FormGroup.", "FormDef.", "BusFamily.", "BusHandshake.", "PlcBus.", "YesNo."});
}

class PlcReview : public formreview::LanguageReview {
protected:
    // The form with the entity; the items of the form's Dynamic groups (all
    // of them for the station form) present exactly when the bus lists them.
    void ShowForm(const FormDef& def, const Entity& entity, const PlcTextList& listed, bool stationForm)
    {
        host.reset();
        shownDef = std::make_unique<FormDef>(def);
        form = formreview::OpenForm(host, users, shownDef.get(), 760, 640);
        form->SetEntity(std::make_unique<Entity>(entity, shownDef.get()), false);
        Flush();
        for (const FormGroup& group : shownDef->GetGroups()) {
            if (!stationForm && group.Id == "Bus")
                continue;
            for (const FormItem& item : group.Items)
                if (item.Dynamic && item.Id != "BusProduct")
                    form->SetItemPresent(item.Id, ListContains(listed, item.Id) || item.Id == "BusButton");
        }
        form->UpdateLayout();
        Flush();
    }
    // The bus form showing a bus of the family as the module fills it; the
    // bus's definition, or none when the library does not know it.
    const PlcBusDef* ShowBus(const FormDef& def, const std::string& family, const std::string& name)
    {
        const PlcBusDef* bus = Bus(family, name);
        if (bus == nullptr)
            return nullptr;
        Entity entity("Bus1", &def);
        entity.SetValue("BusFamily", family);
        entity.SetValue("BusProduct", name);
        entity.SetValue("BusProtocol", bus->Type);
        entity.SetIntValue("BusMaxStations", bus->MaxStations);
        ShowForm(def, entity, bus->ExtraBusItems, false);
        form->SetItemList("BusFamily", std::make_unique<PlcTextList>(PlcTextList{"", family}), family);
        form->SetItemList("BusProduct", std::make_unique<PlcTextList>(PlcTextList{name}), name);
        form->SetItemList("BusBaudrate", std::make_unique<PlcTextList>(bus->Baudrates), bus->Baudrate);
        // The ports of a device with two RS232 ports, as the module labels
        // them from the product.
        form->SetItemSelection(
            "BusPort",
            std::make_unique<FormIf::ChoiceMap>(FormIf::ChoiceMap{{"COM1", "COM1 (RS232)"}, {"COM2", "COM2 (RS232)"}}),
            "COM2");
        form->UpdateLayout();
        Flush();
        return bus;
    }
    // Every caption of a shown row is a text; the listed items are shown.
    void ExpectRows(const PlcTextList& listed)
    {
        for (const auto& group : form->Groups())
            EXPECT_FALSE(IsRawKey(group->GetGroup().Name.ToString())) << group->GetGroup().Name.ToString();
        formreview::ExpectNoRawCaption(*form, IsRawKey);
        for (const std::string& id : listed) {
            FormItemRow* row = form->FindRow(id);
            if (row == nullptr || row->GetItem().Invisible)
                continue;  // a listed Id the form does not show (e.g. "BusRetryCount")
            EXPECT_TRUE(row->IsPresent()) << id;
        }
    }
    void Save(const std::string& name) { SavePicture(*host, name); }

    Users users;
    std::unique_ptr<FormDef> shownDef;
    std::unique_ptr<QWidget> host;
    FormWnd* form = nullptr;  // a child of host
};

TEST_P(PlcReview, BusFormsOfTwoSystems)
{
    TestWatchdog dog("plc bus forms");
    const FormDef def = PlcForm("Bus");
    const struct {
        const char* family;
        const char* bus;
        const char* picture;
    } cases[] = {{"Siemens", "S7-200", "plc_bus_s7"},
                 {"Modbus", "RTU", "plc_bus_modbus"},
                 {"Moeller", "EASY 800/MFD", "plc_bus_easy800"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus);
        const PlcBusDef* bus = ShowBus(def, c.family, c.bus);
        ASSERT_NE(bus, nullptr);
        ExpectRows(bus->ExtraBusItems);
        Save(c.picture);
    }
}

// Each PLC system that has a wiring picture shows it, whole and only its
// own, below its bus settings: the modem's port and the PLC's with the data
// lines drawn between them.
TEST_P(PlcReview, EachWiringPictureShowsOnTheBusFormOfItsSystem)
{
    TestWatchdog dog("plc wiring pictures");
    const FormDef def = PlcForm("Bus");
    const struct {
        const char* family;
        const char* bus;
        const char* item;
        const char* picture;
    } cases[] = {{"Mitsubishi", "MELSEC FX", "PlcSchemaMitsubishiFX", "plc_wiring_fx"},
                 {"Mitsubishi", "Alpha XL", "PlcSchemaMitsubishiAlphaXL", "plc_wiring_alphaxl"},
                 {"Moeller", "EASY 800/MFD", "PlcSchemaMoellerEasy800MFD", "plc_wiring_easy800"},
                 {"Moeller", "EASY 400/600", "PlcSchemaMoellerEasy400600", "plc_wiring_easy400"},
                 {"Moeller", "PS4-200 (141/151/201/271)", "PlcSchemaMoellerPS4", "plc_wiring_ps4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus);
        const PlcBusDef* bus = ShowBus(def, c.family, c.bus);
        ASSERT_NE(bus, nullptr);
        for (const FormItem& item : def) {
            if (item.Id.rfind("PlcSchema", 0) != 0)
                continue;
            FormItemRow* row = form->FindRow(item.Id);
            ASSERT_NE(row, nullptr) << item.Id;
            EXPECT_EQ(row->IsPresent(), item.Id == c.item) << item.Id;
        }
        FormItemRow* row = form->FindRow(c.item);
        ASSERT_FALSE(row->Windows().empty());
        auto* shape = dynamic_cast<QWidget*>(row->Windows().front());
        ASSERT_NE(shape, nullptr);
        ASSERT_TRUE(shape->isVisible());
        // The picture is drawn at its own size, within the form's width.
        const QImage drawn = Snapshot(*shape);
        EXPECT_EQ(drawn.size(), QSize(400, 160));
        EXPECT_LE(shape->mapTo(host.get(), QPoint(shape->width(), 0)).x(), host->width());
        // Its data lines: the blue of the drawn lines across the middle.
        int blue = 0;
        for (int y = 60; y < drawn.height(); ++y) {
            const QColor colour = drawn.pixelColor(drawn.width() / 2, y);
            if (colour.blue() > 130 && colour.red() < 80)
                ++blue;
        }
        EXPECT_GE(blue, 2) << "no data lines in the middle of the picture";
        // The port the bus is wired to, chosen and valid.
        auto* port = dynamic_cast<QComboBox*>(form->FindRow("BusPort")->Windows().front());
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->currentText().toStdString(), "COM2 (RS232)");
        EXPECT_EQ(form->FindRow("BusPort")->GetText(true), "COM2");
        Save(c.picture);
    }
}

TEST_P(PlcReview, StationFormsAndList)
{
    TestWatchdog dog("plc station forms");
    const FormDef def = PlcForm("Plc");
    Book stations("PlcBook", "Device_", 0);
    stations.SetFormDef(def);
    const struct {
        const char* family;
        const char* bus;
        const char* name;
        const char* cpu;
        const char* picture;
    } cases[] = {{"Siemens", "S7-200", "Boiler S7", "214", "plc_station_s7"},
                 {"Modbus", "RTU", "Pump RTU", "", "plc_station_modbus"},
                 {"M-Bus", "M-Bus Standard", "Heat meter", "", "plc_station_mbus"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus);
        const PlcBusDef* bus = Bus(c.family, c.bus);
        ASSERT_NE(bus, nullptr);
        auto* station = new Entity(stations.NewKey(), stations.GetFormDef());
        station->SetValue("PlcName", c.name);
        station->SetValue("PlcBusProtocol", bus->Type);
        for (const FormItem& item : def)
            if (item.Dynamic)
                station->SetPresent(item.Id, ListContains(bus->ExtraPlcItems, item.Id), true);
        if (*c.cpu)
            station->SetValue("PlcCpu", c.cpu);
        stations.AddEntity(station);
        ShowForm(def, *station, bus->ExtraPlcItems, true);
        PlcTextMap cpus;
        const bool hasCpu = PlcBusDef::GetDeviceTypeChoices(bus, cpus);
        form->SetItemSelection("PlcCpu", std::make_unique<FormIf::ChoiceMap>(cpus), "");
        form->ShowItem("PlcCpu", hasCpu);
        form->UpdateLayout();
        Flush();
        ExpectRows(bus->ExtraPlcItems);
        Save(c.picture);
    }

    auto list = std::make_unique<ListWnd>();
    ASSERT_EQ(list->Create(FrameWndParams::WithColour(0xFFFFFFFF), FrameWnd::StyleChild | FrameWnd::StyleVisible,
                           QRect(0, 0, 760, 360), nullptr),
              1);
    list->show();
    list->SetForm(&users, &def);
    PlcTextMap cpuNames;
    Library().GetAllDeviceTypeNames(cpuNames);
    list->SetColumnValueNames("PlcCpu", cpuNames);
    Flush();
    list->SetBook(stations);
    Flush();
    ASSERT_EQ(list->RowCount(), 3);
    QTableView* table = list->Table();
    formreview::ExpectNoRawHeader(*table, IsRawKey);
    table->selectRow(0);
    Flush();
    SaveReviewPicture(Snapshot(*list), std::string("plc_station_list_") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Languages, PlcReview, ::testing::Values("en", "de"));

}  // namespace
