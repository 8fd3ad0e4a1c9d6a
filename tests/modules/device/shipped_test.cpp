// The built-in product and country files against every count and rule the
// code relies on. The files are made by resources/tools/makedefinitions.py;
// this test fails when they are edited by hand into something else.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "framework/book.h"
#include "modules/device/countrylibrary.h"
#include "modules/device/productlibrary.h"
#include "modules/device/variabletypelib.h"
#include "tests/modules/device/definitiontests.h"

namespace {

// Holds the built-in product and country definitions to fixed counts and to the rules their rows
// share. The product library is read once for the whole suite and shared by its tests, so they
// must leave it unchanged; the test that needs a path set works on a copy. One test turns the
// types of every product into entities and compares the two. The country tests each read a library
// of their own, check the rows and look up their names in the language table. The last test
// searches the raw text of the definition files.
class ShippedProducts : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite, so the file is parsed a
    // single time. It has to be static, and so does the library it fills.
    static void SetUpTestSuite() { ASSERT_EQ(library.Read(deftest::Shipped("NALOProducts.xml")), 0); }

    // Finds a part by its name and gives a pointer into the product passed in, or null when there
    // is none. The tests use null as "this product lacks the part", so callers must check before
    // dereferencing. With duplicate names the first entry would be returned.
    static const ProductModule* Module(const Product& product, const std::string& name)
    {
        for (const ProductModule& module : product.Modules)
            if (module.Name == name)
                return &module;
        return nullptr;
    }
    // Searches by Name, not by the field Type. The difference matters for "GSM Account", which is
    // the Name of an entry whose Type is "System"; asking for "System" here would not find that
    // entry.
    static const ProductVariableType* Type(const Product& product, const std::string& name)
    {
        for (const ProductVariableType& type : product.VariableTypes)
            if (type.Name == name)
                return &type;
        return nullptr;
    }

    static ProductLibrary library;
};
// The static member is only declared inside the class; without this definition the program would
// not link.
ProductLibrary ShippedProducts::library;

TEST_F(ShippedProducts, FamiliesAndCounts)
{
    const auto& families = library.GetFamilies();
    // The eight families are seven of modems and one of extension modules; the loop counts the two
    // kinds apart.
    ASSERT_EQ(families.size(), 8u);
    size_t modems = 0, modemFamilies = 0, types = 0, modules = 0, detections = 0;
    std::map<std::string, int> networks, lines;
    std::set<std::string> names;
    for (const ProductFamily& family : families) {
        // The model prefix, then the kind and line in parentheses.
        EXPECT_GT(family.Name.find(" ("), 0u) << family.Name;
        // The check above passes when " (" is missing as well, because npos is the largest size_t
        // and so greater than 0. This one catches that case; together they demand at least one
        // character before the parenthesis.
        EXPECT_NE(family.Name.find(" ("), std::string::npos) << family.Name;
        EXPECT_EQ(family.Name.back(), ')') << family.Name;
        for (const Product& product : family.Products) {
            // The insert reports false for a name seen before. Names must be unique across
            // families, since FindProduct is given nothing but a name.
            EXPECT_TRUE(names.insert(product.Name).second) << "two products named " << product.Name;
            // These three sums are taken before the extension family is left out, so they cover
            // modems and extension modules alike, unlike the modem counts further down.
            types += product.VariableTypes.size();
            modules += product.Modules.size();
            detections += product.Detections.size();
        }
        if (family.Extension) {
            EXPECT_EQ(family.NetworkType, "");
            EXPECT_EQ(family.ProductLine, "Dorvan");
            EXPECT_EQ(family.Products.size(), 3u);
            // Leaves the extension family out of the network and line counts. Without this its
            // empty network type would appear as an additional key in the map.
            continue;
        }
        ++modemFamilies;
        modems += family.Products.size();
        ++networks[family.NetworkType];
        ++lines[family.ProductLine];
    }
    EXPECT_EQ(modemFamilies, 7u);
    EXPECT_EQ(modems, 39u);
    // 39 modems and the 3 extension modules.
    EXPECT_EQ(names.size(), 42u);
    // The four counts add up to the seven modem families: 3 + 2 + 1 + 1.
    EXPECT_EQ(networks, (std::map<std::string, int>{{"Analog", 3}, {"GSM", 2}, {"ISDN+FAX", 1}, {"ISDN", 1}}));
    // Checked before the lookup below, because operator[] would itself add a missing key. With
    // seven modem families and four in the named line, the second line has three.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines["Dorvan"], 4);
    // Two types for each of the 3 extension modules make 6, which leaves 121 for the modems.
    EXPECT_EQ(types, 127u);
    // Each extension module has one entry, so 217 of these belong to the modems.
    EXPECT_EQ(modules, 220u);
    // Eight slots for each of the 3 extension modules already make 24, so no modem has a
    // detection.
    EXPECT_EQ(detections, 24u);
}

TEST_F(ShippedProducts, ModemsAreBuiltAlike)
{
    // Parts and types that not every modem has. They are counted over all modems and compared
    // after the loops, so that a row dropped from the file is noticed even though its absence is
    // allowed for a single product.
    int services = 0, gsmAccounts = 0, s0Parts = 0;
    for (const ProductFamily& family : library.GetFamilies()) {
        if (family.Extension)
            continue;
        for (const Product& product : family.Products) {
            SCOPED_TRACE(product.Name);
            // The ASSERT guards the dereference that follows. A failure here ends the whole test,
            // not just the turn for this product; the trace above then names the product.
            ASSERT_NE(Module(product, "Modem0"), nullptr);
            EXPECT_EQ(Module(product, "Modem0")->Type, product.Name);
            ASSERT_NE(Module(product, "RTC"), nullptr);
            ASSERT_NE(Module(product, "FlashOnboard"), nullptr);
            EXPECT_EQ(Module(product, "FlashOnboard")->Type, "2MB");
            ASSERT_NE(Module(product, "COM1"), nullptr);
            EXPECT_EQ(Module(product, "COM1")->Type, "RS232 (Host)");
            // The further ports are optional, and a missing one is no failure. When present, the
            // type is bare, without the "(Host)" that COM1 carries.
            for (const char* port : {"COM2", "COM3"}) {
                if (const ProductModule* module = Module(product, port)) {
                    EXPECT_TRUE(module->Type == "RS232" || module->Type == "RS485") << module->Type;
                }
            }

            // The process values are the same on every modem: indexes 0 to 34, so 35 of them,
            // readable and either 0 or 1.
            const ProductVariableType* p = Type(product, "P");
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->Type, "P");
            EXPECT_EQ(p->Device, "Mainboard");
            EXPECT_EQ(p->Path, "PV");
            EXPECT_EQ(p->Group, "System");
            EXPECT_EQ(p->Class, "PROC");
            EXPECT_EQ(p->LastIndex, 34);
            EXPECT_EQ(p->Access, "R");
            EXPECT_EQ(p->ValueMax, 1);
            // Optional: 36 of the 39 modems have it, as the count at the end demands.
            if (const ProductVariableType* service = Type(product, "Service")) {
                ++services;
                EXPECT_EQ(service->Device, "Mainboard");
                EXPECT_EQ(service->Path, "MB/PollButton");
                EXPECT_EQ(service->Group, "System");
                EXPECT_EQ(service->Class, "PROC");
                EXPECT_EQ(service->LastIndex, 0);
                EXPECT_EQ(service->Access, "R");
                EXPECT_EQ(service->ValueMax, 1);
            }
            // This entry is found by its Name, while its Type is "System". Its path starts with a
            // slash and is taken as it stands, where the other paths are completed later with
            // "/Process/".
            if (const ProductVariableType* gsm = Type(product, "GSM Account")) {
                ++gsmAccounts;
                EXPECT_EQ(product.NetworkType, "GSM");
                EXPECT_EQ(gsm->Type, "System");
                EXPECT_EQ(gsm->SubType, "GSM Account");
                EXPECT_EQ(gsm->Path, "/GSM/Account");
                EXPECT_EQ(gsm->Device, "Mainboard");
                EXPECT_EQ(gsm->LastIndex, 0);
                EXPECT_EQ(gsm->ValueMax, 65535);
            }

            // The digital and the analog part on the board go together: a modem has both or
            // neither. The flags found here decide which devices the types further down may name.
            const bool onBoard = Module(product, "MBDIO") != nullptr;
            EXPECT_EQ(onBoard, Module(product, "MBAIO") != nullptr);
            // C0 and C3e are looked for as modules, because types refer to these parts through
            // their Path. A type that does so on a modem without the part fails in the loop below.
            const bool bus = Module(product, "C0") != nullptr;
            const bool s0 = Module(product, "C3e") != nullptr;
            s0Parts += s0 ? 1 : 0;
            if (onBoard) {
                EXPECT_EQ(Module(product, "MBAIO")->Type, "ADC 1*12bit");
            }
            if (s0) {
                EXPECT_EQ(Module(product, "C3e")->Type, "S0 (PIC)");
            }
            // Goes through the inputs and outputs alone; the types skipped here were checked above
            // or fall under the rules for every type. The device of a type settles its path and
            // limits.
            for (const ProductVariableType& type : product.VariableTypes) {
                if (type.Name != "I" && type.Name != "Q" && type.Name != "AI")
                    continue;
                EXPECT_EQ(type.Class, "IO");
                EXPECT_EQ(type.Group, type.Name == "Q" ? "Outputs" : "Inputs");
                EXPECT_EQ(type.Access, type.Name == "Q" ? "RW" : "R");
                if (type.Device == "MBDIO") {
                    EXPECT_TRUE(onBoard);
                    EXPECT_EQ(type.Path, "MB/IO");
                    EXPECT_EQ(type.ZeroIsClosed, 1);
                    EXPECT_EQ(type.ValueMax, 1);
                } else if (type.Device == "MBAIO") {
                    EXPECT_TRUE(onBoard);
                    EXPECT_EQ(type.Path, "MB/A");
                    // The upper limit is the full unsigned 32-bit range, 2^32 - 1. It does not
                    // follow from the 12 bits in the module's type, which would end at 4095.
                    EXPECT_EQ(type.ValueMax, 4294967295);
                } else if (type.Device == "C0") {
                    EXPECT_TRUE(bus);
                    EXPECT_EQ(type.Path, "C0");
                } else {
                    // The last branch takes whatever the others did not, so a device name outside
                    // the four known ones fails here. The device is called "S0", but its module is
                    // named "C3e"; the path is what ties the two together.
                    EXPECT_EQ(type.Device, "S0");
                    EXPECT_TRUE(s0);
                    EXPECT_EQ(type.Path, "C3e");
                    // Indexes 0 to 5, so six inputs.
                    EXPECT_EQ(type.LastIndex, 5);
                }
            }
            // The analog input is on the board exactly when the board has the parts. Without them
            // the product may lack AI or have it on another device, such as C0; both make the
            // right side false. The null test must come first, as the second half dereferences the
            // result.
            EXPECT_EQ(onBoard, Type(product, "AI") != nullptr && Type(product, "AI")->Device == "MBAIO");
        }
    }
    // 36 of 39 modems: three go without the type, so it cannot be demanded inside the loop.
    EXPECT_EQ(services, 36);
    EXPECT_EQ(gsmAccounts, 1);
    EXPECT_EQ(s0Parts, 1);
}

TEST_F(ShippedProducts, RulesOfEveryVariableType)
{
    for (const ProductFamily& family : library.GetFamilies()) {
        for (const Product& product : family.Products) {
            SCOPED_TRACE(product.Name);
            // Rebuilt for each product, so the same pair of Type and SubType may appear in
            // different products but not twice in one.
            std::set<std::pair<std::string, std::string>> keys;
            for (const ProductVariableType& type : product.VariableTypes) {
                EXPECT_TRUE(keys.emplace(type.Type, type.SubType).second) << type.Type << "/" << type.SubType;
                EXPECT_EQ(type.FirstIndex, 0) << type.Name;
                EXPECT_EQ(type.ValueMin, 0) << type.Name;
                // With the first index fixed at 0, this rules out a negative last index, which
                // would make an empty range. A last index of 0 is allowed and means a single
                // element.
                EXPECT_LE(type.FirstIndex, type.LastIndex) << type.Name;
                // Everything but the process values is created automatically. Both directions are
                // checked: a "P" with the flag set fails just as another type without it.
                EXPECT_EQ(type.AutoCreate, type.Type != "P") << type.Name;
                if (type.Type == "P") {
                    EXPECT_EQ(type.Name, "P");
                }
                // Every device of a type is a part of its product.
                const bool known = type.Device == "Mainboard" || type.Device == product.Name
                    || Module(product, type.Device) != nullptr
                    || (type.Device == "S0" && Module(product, type.Path) != nullptr);
                // Four ways to belong: the main board, the product itself as with extension
                // modules, a module of that name such as "MBDIO", or "S0". The last has no module
                // of its own name and is looked up by its path instead, "C3e".
                EXPECT_TRUE(known) << type.Name << " on " << type.Device;
            }
        }
    }
}

TEST_F(ShippedProducts, ExtensionModulesAreFoundInEverySlot)
{
    // The slots in the order the file must list them. The names rise by two in hexadecimal, so
    // "C48" is followed by "C4a", not "C50".
    const char* slotNames[] = {"C40", "C42", "C44", "C46", "C48", "C4a", "C4c", "C4e"};
    for (const ProductFamily& family : library.GetFamilies()) {
        if (!family.Extension)
            continue;
        for (const Product& product : family.Products) {
            SCOPED_TRACE(product.Name);
            // Must hold before front() is called, which is undefined on an empty list.
            ASSERT_EQ(product.Modules.size(), 1u);
            const ProductModule& module = product.Modules.front();
            EXPECT_EQ(module.Name, product.Name);
            // Needed for the next line: with fewer than four characters the unsigned subtraction
            // would wrap around and substr would throw. For a type such as "XX8-I/O", 7 - 4 = 3
            // and the rest from there is "-I/O".
            ASSERT_GE(module.Type.size(), 4u);
            EXPECT_EQ(module.Type.substr(module.Type.size() - 4), "-I/O");
            ASSERT_EQ(product.VariableTypes.size(), 2u);
            const ProductVariableType* in = Type(product, "I");
            const ProductVariableType* out = Type(product, "Q");
            ASSERT_TRUE(in && out);
            EXPECT_EQ(in->LastIndex, 7);
            // Eight inputs on each module, but four or eight outputs, depending on the product.
            EXPECT_TRUE(out->LastIndex == 3 || out->LastIndex == 7);
            for (const ProductVariableType* type : {in, out}) {
                EXPECT_EQ(type->Device, product.Name);
                // The slot is not known until a module is detected or given a path, so the file
                // has to leave the path empty. It is filled in on the product in use.
                EXPECT_EQ(type->Path, "");
                EXPECT_EQ(type->ZeroIsClosed, 1);
            }
            // Has to be fatal, because the loop indexes both the detections and the slot names up
            // to 7.
            ASSERT_EQ(product.Detections.size(), 8u);
            for (size_t i = 0; i < 8; ++i) {
                EXPECT_EQ(product.Detections[i].Name, slotNames[i]);
                EXPECT_EQ(product.Detections[i].Path, slotNames[i]);
                EXPECT_EQ(product.Detections[i].Type, module.Type);
                // Compares addresses, so the lookup must return this very record. Every extension
                // module lists the same eight slots, which means the module type alone tells them
                // apart; two products with the same type would make this fail for one of them.
                EXPECT_EQ(library.FindExtensionProduct(slotNames[i], module.Type), &product);
            }
        }
    }
}

TEST_F(ShippedProducts, EveryProductsTypesBecomeEntities)
{
    class Types : public VariableTypeLib {
    public:
        Types() : VariableTypeLib("ProductVar_") { }
        // Does nothing, since the form is set directly on the local book below. Without a form no
        // entities would be made.
        int SetTypeForm(const FormDef*) override { return 0; }
    } types;
    types.GetLocalBook().SetFormDef(deftest::VariableTypeForm());
    for (const ProductFamily& family : library.GetFamilies()) {
        for (const Product& product : family.Products) {
            SCOPED_TRACE(product.Name);
            // The library is shared by the suite, so the path is set on a copy. The comparisons
            // below also use the copy, because setting the path fills the paths of its types.
            Product copy = product;
            if (family.Extension)
                copy.SetPath("C46");
            // The lookups below expect the keys to begin at ProductVar_0 for every product, so the
            // entities of the one before must go. The form set before the loops serves for all
            // products.
            types.GetLocalBook().Clear();
            copy.CreateVariableTypeEntities("Product_1", "/Process", types);
            const Book& book = types.GetLocalBook();
            // One entity per type, none dropped and none added; the loop below can then pair them
            // by index.
            ASSERT_EQ(book.size(), copy.VariableTypes.size());
            for (size_t i = 0; i < copy.VariableTypes.size(); ++i) {
                const ProductVariableType& type = copy.VariableTypes[i];
                const Entity* entity = book.FindEntity("ProductVar_" + std::to_string(i));
                ASSERT_NE(entity, nullptr) << type.Name;
                // The entity's type is the file's Name, not its Type, which shows for "GSM
                // Account" with the file's Type "System".
                EXPECT_EQ(entity->GetProperty("VariableTypeType").GetValue(), type.Name);
                const std::string path = entity->GetProperty("VariableTypePath").GetValue();
                // "PV" becomes "/Process/PV" and an extension module in slot C46 gets
                // "/Process/C46", while "/GSM/Account" stays as it is.
                EXPECT_EQ(path, type.Type == "System" ? type.Path : "/Process/" + type.Path);
                EXPECT_EQ(path[0], '/');
                // A trailing slash would mean an empty path was completed, as would happen to an
                // extension module without SetPath above.
                EXPECT_NE(path.back(), '/') << type.Name;
                // The process values are the ones marked hidden, with the value 2; the other types
                // have 0.
                EXPECT_EQ(entity->GetHidden(), type.Type == "P" ? 2 : 0);
            }
        }
    }
}

TEST(ShippedCountries, RowsCountsAndTellingRows)
{
    CountryLibrary library;
    ASSERT_EQ(library.Read(deftest::Shipped("NALOCountries.xml"), true), 0);
    // Refers to the library's own list. The second Read further down fills that list anew, so rows
    // must not be used after it.
    const auto& rows = library.GetCountries();
    // The rows in the order of the file, which is not strictly alphabetical: "KaribischeInseln"
    // stands between "AmerikanischSamoa" and "Andorra". Do not sort the list. The spelling counts
    // as well, odd or not, because each name is also the key of its text in the language table; a
    // name changed here has to change in the file and in that table too.
    const std::vector<std::string> expectedNames = {"Aegypten",
                                                    "Aequatorialguinea",
                                                    "Aethiopien",
                                                    "Albanien",
                                                    "Algerien",
                                                    "AmerikanischSamoa",
                                                    "KaribischeInseln",
                                                    "Andorra",
                                                    "Angola",
                                                    "AntarktisCasey",
                                                    "AntarktisMacquarrie",
                                                    "AntarktisDavis",
                                                    "AntarktisMawson",
                                                    "Argentinien",
                                                    "Armenien",
                                                    "Aruba",
                                                    "Ascension",
                                                    "AtlantischerOzeanOst",
                                                    "AtlantischerOzeanWest",
                                                    "Australien",
                                                    "AustralienNorfolkinsel",
                                                    "AustralienWeihnachtsinsel",
                                                    "Bahrain",
                                                    "Bangladesch",
                                                    "Belgien",
                                                    "Belize",
                                                    "Benin",
                                                    "Bhutan",
                                                    "Birma",
                                                    "Bolivien",
                                                    "BosnienHerzegowina",
                                                    "Botsuana",
                                                    "Brasilien",
                                                    "Brunei",
                                                    "Bulgarien",
                                                    "BurkinaFasoObervolta",
                                                    "Burundi",
                                                    "Chile",
                                                    "ChinaTaiwan",
                                                    "ChinaVolksrepublik",
                                                    "Cookinseln",
                                                    "CostaRica",
                                                    "Daenemark",
                                                    "Deutschland",
                                                    "DiegoGarcia",
                                                    "Dschibuti",
                                                    "Ecuador",
                                                    "Elfenbeinkueste",
                                                    "ElSalvador",
                                                    "Eritrea",
                                                    "Estland",
                                                    "Faeroeer",
                                                    "Falklandinseln",
                                                    "Fidschi",
                                                    "Finnland",
                                                    "Frankreich",
                                                    "FranzoesischGuayana",
                                                    "FranzoesischPolynesien",
                                                    "Gabun",
                                                    "Gambia",
                                                    "Ghana",
                                                    "Gibraltar",
                                                    "Griechenland",
                                                    "Groenland",
                                                    "Grossbritannien",
                                                    "Guadeloupe",
                                                    "Guam",
                                                    "Guatemala",
                                                    "Guinea",
                                                    "GuineaBissau",
                                                    "GUS",
                                                    "Guyana",
                                                    "Haiti",
                                                    "Honduras",
                                                    "Hongkong",
                                                    "Indien",
                                                    "IndischerOzean",
                                                    "Indonesien",
                                                    "Irak",
                                                    "Iran",
                                                    "Irland",
                                                    "Island",
                                                    "Israel",
                                                    "Italien",
                                                    "Jamaika",
                                                    "Japan",
                                                    "Jemen",
                                                    "Jordanien",
                                                    "Jugoslawien",
                                                    "Kambodscha",
                                                    "Kamerun",
                                                    "UsaKanada",
                                                    "KapVerde",
                                                    "Katar",
                                                    "Kenia",
                                                    "Kiribati",
                                                    "Kolumbien",
                                                    "Kongo",
                                                    "KoreaDemokratischeRepublik",
                                                    "KoreaRepublik",
                                                    "Kroatien",
                                                    "Kuba",
                                                    "Kuwait",
                                                    "Laos",
                                                    "Lesotho",
                                                    "Lettland",
                                                    "Libanon",
                                                    "Liberia",
                                                    "Libyen",
                                                    "Liechtenstein",
                                                    "Litauen",
                                                    "Luxemburg",
                                                    "Macau",
                                                    "Madagaskar",
                                                    "Malawi",
                                                    "Malaysia",
                                                    "Malediven",
                                                    "Mali",
                                                    "Malta",
                                                    "Marianen",
                                                    "Marokko",
                                                    "Marshallinseln",
                                                    "Martinique",
                                                    "Mauretanien",
                                                    "Mauritius",
                                                    "Mayotte",
                                                    "Mazedonien",
                                                    "Mexiko",
                                                    "Mikronesien",
                                                    "Monaco",
                                                    "Mongolei",
                                                    "Mosambik",
                                                    "Namibia",
                                                    "Nauru",
                                                    "Nepal",
                                                    "Neukaledonien",
                                                    "Neuseeland",
                                                    "Nicaragua",
                                                    "NiederlaendischeAntillen",
                                                    "Niederlande",
                                                    "Niger",
                                                    "Nigeria",
                                                    "NiueInseln",
                                                    "Norwegen",
                                                    "Oesterreich",
                                                    "Oman",
                                                    "Pakistan",
                                                    "Palau",
                                                    "Panama",
                                                    "PapuaNeuguinea",
                                                    "Paraguay",
                                                    "PazifischerOzean",
                                                    "Peru",
                                                    "Philippinen",
                                                    "Polen",
                                                    "Portugal",
                                                    "Reunion",
                                                    "Ruanda",
                                                    "Rumaenien",
                                                    "Salomonen",
                                                    "Sambia",
                                                    "Samoa",
                                                    "SanMarino",
                                                    "Sansibar",
                                                    "SaoTomePrincipe",
                                                    "SaudiArabien",
                                                    "Schweden",
                                                    "Schweiz",
                                                    "Senegal",
                                                    "SerbienMontenegro",
                                                    "Seschellen",
                                                    "SierraLeone",
                                                    "Simbabwe",
                                                    "Singapur",
                                                    "Slowakei",
                                                    "Slowenien",
                                                    "Somalia",
                                                    "Spanien",
                                                    "SriLanka",
                                                    "StHelena",
                                                    "StPierraMiquelon",
                                                    "Sudan",
                                                    "Suedafrika",
                                                    "Suriname",
                                                    "Swasiland",
                                                    "Syrien",
                                                    "Tansania",
                                                    "Thailand",
                                                    "Togo",
                                                    "Tokelan",
                                                    "Tonga",
                                                    "TrinidadTobago2",
                                                    "Tschad",
                                                    "Tschechien",
                                                    "Tuerkei",
                                                    "Tunesien",
                                                    "Tuvalu",
                                                    "Uganda",
                                                    "Ukraine",
                                                    "Ungarn",
                                                    "Uruguay",
                                                    "Vanuatu",
                                                    "Vatikanstadt",
                                                    "Venezuela",
                                                    "VereinigteArabischeEmirate",
                                                    "Vietnam",
                                                    "WallisFutuna",
                                                    "Zaire",
                                                    "ZentralafrikanischeRepublik",
                                                    "Zypern",
                                                    "Other"};
    // Checks the list above rather than the file, so a line lost while editing it is told apart
    // from a row missing in the file: 210 countries and "Other".
    ASSERT_EQ(expectedNames.size(), 211u);
    std::vector<std::string> names;
    // How often each prefix and each calling code occurs, filled in one pass over the rows.
    std::map<std::string, int> countryPrefixes, areaPrefixes, values;
    for (const Country& country : rows) {
        names.push_back(country.Name);
        ++countryPrefixes[country.CountryPrefix];
        ++areaPrefixes[country.AreaPrefix];
        ++values[country.Value];
        // Plain ASCII letters and digits only, which is why umlauts are written out as in
        // "Oesterreich". The ranges are spelled out so that the result does not depend on the
        // locale, as isalnum would.
        EXPECT_TRUE(std::all_of(country.Name.begin(), country.Name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        })) << country.Name;
        // One to five digits, with no plus sign, blank or dash. The code is kept as text and
        // looked up as text, so "49" has to match exactly.
        EXPECT_TRUE(!country.Value.empty() && country.Value.size() <= 5
                    && country.Value.find_first_not_of("0123456789") == std::string::npos)
            << country.Name << " " << country.Value;
    }
    EXPECT_EQ(names, expectedNames);
    // 164 rows with "00" and 11 without a prefix leave 36 of the 211 with something else, such as
    // "0011" in Australia or "011" for the USA and Canada.
    EXPECT_EQ(countryPrefixes["00"], 164);
    EXPECT_EQ(countryPrefixes[""], 11);
    // 109 and 83 make 192, so 19 rows have another area prefix, such as "1" or "8". An empty one
    // is a valid entry, not a gap in the file.
    EXPECT_EQ(areaPrefixes["0"], 109);
    EXPECT_EQ(areaPrefixes[""], 83);
    // 255 is the one code that two rows share, so 211 rows have 210 different codes. Any further
    // duplicate would leave a country that FindByValue cannot reach.
    for (const auto& [value, count] : values)
        EXPECT_EQ(count, value == "255" ? 2 : 1) << "calling code " << value;

    struct Row {
        const char* name;
        const char* value;
        const char* countryPrefix;
        const char* areaPrefix;
    } telling[] = {
        {"Deutschland", "49", "00", "0"},  {"Oesterreich", "43", "00", "0"}, {"Schweiz", "41", "00", "0"},
        {"Australien", "61", "0011", "0"}, {"UsaKanada", "1", "011", "1"},   {"GUS", "7", "8", "8"},
        {"Other", "0", "00", ""},
    };
    // Looks the rows up by calling code, as a caller would, and checks the name found. "Other" is
    // reachable under "0" here because this Read was asked to include it.
    for (const Row& row : telling) {
        const Country* country = library.FindByValue(row.value);
        ASSERT_NE(country, nullptr) << row.name;
        EXPECT_EQ(country->Name, row.name);
        EXPECT_EQ(country->CountryPrefix, row.countryPrefix) << row.name;
        EXPECT_EQ(country->AreaPrefix, row.areaPrefix) << row.name;
    }

    // As the device settings module reads it: without "Other"; of the two
    // rows of 255 the first one, "Sansibar", is found and named.
    ASSERT_EQ(library.Read("NALOCountries.xml", false), 0);
    // 211 rows less "Other". The number also shows that a second Read replaces the rows and does
    // not add to them.
    EXPECT_EQ(library.GetCountries().size(), 210u);
    EXPECT_EQ(library.FindByValue("0"), nullptr);
    ASSERT_NE(library.FindByValue("255"), nullptr);
    EXPECT_EQ(library.FindByValue("255")->Name, "Sansibar");
    const auto nameMap = library.GetNameMap();
    // The map is keyed by calling code, so the two rows of 255 share one entry: 210 - 1 = 209. The
    // earlier row keeps the entry; a map that let later rows overwrite would give the other name.
    EXPECT_EQ(nameMap.size(), 209u);
    EXPECT_EQ(nameMap.at("255"), "Sansibar");
}

TEST(ShippedCountries, EveryCountryHasItsNameInBothLanguages)
{
    CountryLibrary library;
    ASSERT_EQ(library.Read(deftest::Shipped("NALOCountries.xml"), true), 0);
    // The texts go into a table that is global to the program, which is why it is cleared at the
    // end.
    ASSERT_EQ(MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml")), 0);
    for (const Country& country : library.GetCountries()) {
        // The key is built from the row's name, not its calling code, so the two countries with
        // code 255 still have a text each.
        const MLString* text = MLStringTable::Instance().Find("CountryCode." + country.Name);
        ASSERT_NE(text, nullptr) << country.Name;
        // The count is tested before at(), which would throw for a missing language; written this
        // way, a country without a text is reported by name and the loop goes on. An empty text
        // counts as missing.
        EXPECT_FALSE(text->texts.count("de") == 0 || text->texts.at("de").empty()) << country.Name;
        EXPECT_FALSE(text->texts.count("en") == 0 || text->texts.at("en").empty()) << country.Name;
    }
    EXPECT_EQ(MLStringTable::Instance().Find("CountryCode.Deutschland")->texts.at("en"), "Germany");
    // The texts are held in a single-byte encoding: \xd6 is the capital O with umlaut in Latin-1,
    // where UTF-8 would need two bytes. The escape ends before the "s", which is no hexadecimal
    // digit.
    EXPECT_EQ(MLStringTable::Instance().Find("CountryCode.Oesterreich")->texts.at("de"), "\xd6sterreich");
    // Empties the global table again, so that tests run later in the same program do not find
    // these texts.
    MLStringTable::ClearGlobal();
}

}  // namespace

namespace {

// Works on the text of the files, not on a library, since a reader passes over comments and could
// not show that the notice is there.
TEST(ShippedDefinitionFiles, EachSaysItsRowsAreIllustrative)
{
    for (const char* name : {"NALOProducts.xml", "NALOCountries.xml", "NALOPLC.xml"}) {
        const std::string text = ImageLib::GetXmlText(deftest::Shipped(name));
        ASSERT_FALSE(text.empty()) << name;
        const size_t comment = text.find("<!--");
        ASSERT_NE(comment, std::string::npos) << name;
        // The first tag after the XML declaration has to be the comment itself. Should the
        // declaration be missing, the inner find gives npos, the outer one finds nothing from
        // there, and the comparison fails too.
        EXPECT_EQ(text.find('<', text.find("?>")), comment) << name << ": the comment comes first";
        // The opening mark is four characters long, so an offset of 5 allows exactly one
        // character, such as a blank, before the sentence. With the comment at 40 the sentence has
        // to start at 45.
        EXPECT_EQ(text.find("Illustrative data for this tool"), comment + 5) << name;
        // This phrase may stand anywhere in the text; its position is not checked.
        EXPECT_NE(text.find("not a manufacturer's list"), std::string::npos) << name;
    }
}

}  // namespace
