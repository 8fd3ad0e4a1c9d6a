/*
 * Reads the product definition XML into families, products and their rows, answers look-ups over
 * them, and turns a product into entities for the module's books. Reading runs top down, each
 * record taking its own attributes and handing its child elements on; SetPath may later overwrite
 * the paths read. Look-ups scan in file order, and where a single record is wanted the first match
 * wins. The pointers they return lead into the library's own lists and hold only until the next
 * Read or Clear.
 */
#include "modules/device/productlibrary.h"

#include <memory>

#include "core/xml.h"
#include "framework/book.h"
#include "framework/entity.h"
#include "framework/formitem.h"
#include "modules/device/definitionvalues.h"
#include "modules/device/variabletypelib.h"

using definition::Attr;
using definition::Elements;

void ProductVariableType::Read(const xmltag* element)
{
    Device = Attr(element, "Device");
    Name = Attr(element, "Name");
    Type = Attr(element, "Type");
    SubType = Attr(element, "SubType");
    Path = Attr(element, "Path");
    Group = Attr(element, "Group");
    Class = Attr(element, "Class");
    Access = Attr(element, "Access");
    FirstIndex = definition::Index(Attr(element, "FirstIndex"));
    LastIndex = definition::Index(Attr(element, "LastIndex"));
    ZeroIsClosed = DefinitionNumber(Attr(element, "ZeroIsClosed"));
    ValueMin = definition::Value(Attr(element, "ValueMin"));
    ValueMax = definition::Value(Attr(element, "ValueMax"));
    // Any number but zero counts as set. ZeroIsClosed above keeps its number instead, because it
    // is later written into the entity as text.
    AutoCreate = DefinitionNumber(Attr(element, "AutoCreate")) != 0;
}

void ProductModule::Read(const xmltag* element)
{
    Name = Attr(element, "Name");
    Type = Attr(element, "Type");
}

void ProductDetection::Read(const xmltag* element)
{
    Name = Attr(element, "Name");
    Type = Attr(element, "Type");
    Path = Attr(element, "Path");
}

// Rows are appended and nothing is cleared first, so this expects a fresh record. The three groups
// may come in any order, a repeated group adds to its list, and elements of other names are
// skipped. NetworkType is not read here: the family sets it afterwards.
void Product::Read(const xmltag* element)
{
    Name = Attr(element, "Name");
    for (const xmltag* child : Elements(element)) {
        if (child->GetName() == "VariableTypes") {
            for (const xmltag* row : Elements(child, "VariableType"))
                VariableTypes.emplace_back().Read(row);
        } else if (child->GetName() == "Modules") {
            for (const xmltag* row : Elements(child, "Module"))
                Modules.emplace_back().Read(row);
        } else if (child->GetName() == "Detections") {
            for (const xmltag* row : Elements(child, "Detection"))
                Detections.emplace_back().Read(row);
        }
    }
}

// A name shorter than three characters compares unequal rather than failing, so "CO" is simply no
// port.
static bool IsComPort(const ProductModule& module) { return module.Name.compare(0, 3, "COM") == 0; }

std::string Product::GetInterfaceDesc() const
{
    std::string desc;
    // A flag rather than a test for an empty text: a first port with an empty Type must still be
    // followed by a bar, or the second port would look like the first. Types "RS232-A" and "RS485"
    // give "RS232|RS485"; a Type shorter than five characters is taken whole.
    bool first = true;
    for (const ProductModule& module : Modules) {
        if (!IsComPort(module))
            continue;
        if (!first)
            desc += "|";
        desc += module.Type.substr(0, 5);
        first = false;
    }
    return desc;
}

int Product::GetCOMPortCount() const
{
    int count = 0;
    for (const ProductModule& module : Modules)
        count += IsComPort(module) ? 1 : 0;
    return count;
}

std::string Product::GetIOPorts() const
{
    int64_t sum = 0;
    // Each type counts as LastIndex + 1, so types with the last indexes 3 and 1 give 4 + 2 = "6".
    // Widening to 64 bits before adding keeps the largest 32-bit index from overflowing.
    for (const ProductVariableType& type : VariableTypes)
        if (type.Device != "Mainboard")
            sum += int64_t(type.LastIndex) + 1;
    return sum > 0 ? std::to_string(sum) : std::string();
}

bool Product::MatchesDetection(const std::string& slot, const std::string& moduleType) const
{
    for (const ProductDetection& detection : Detections)
        if (detection.Name == slot && detection.Type == moduleType)
            return true;
    return false;
}

// Uses the same test as MatchesDetection, so a product found by FindExtensionProduct matches here
// for the same slot and type. It changes the record it is called on: a product reached through the
// library keeps the new path there for later callers.
bool Product::ApplyDetection(const std::string& slot, const std::string& moduleType)
{
    for (const ProductDetection& detection : Detections) {
        if (detection.Name == slot && detection.Type == moduleType) {
            SetPath(detection.Path);
            return true;
        }
    }
    return false;
}

// The path replaces whatever each variable type had read from the definition; the old values come
// back only by reading the file again.
void Product::SetPath(const std::string& path)
{
    Path = path;
    for (ProductVariableType& type : VariableTypes)
        type.Path = path;
}

// The caller chooses deviceKey and basePath; the product supplies the rest from its current
// records. A detected path must therefore be applied before this call, since the entities take the
// path as it stands now. Calling it twice adds a second set of entities, because existing ones are
// not looked for.
void Product::CreateVariableTypeEntities(const std::string& deviceKey, const std::string& basePath,
                                         VariableTypeLib& library) const
{
    Book& book = library.GetLocalBook();
    const FormDef* form = book.GetFormDef();
    if (form == nullptr)
        return;
    for (const ProductVariableType& type : VariableTypes) {
        auto entity = std::make_unique<Entity>(form);
        entity->SetValue("VariableTypeDevice", deviceKey);
        entity->SetValue("VariableTypeName", type.Type);
        entity->SetValue("VariableTypeGroup", type.Group);
        entity->SetValue("VariableTypeType", type.Name);
        entity->SetValue("VariableTypeSubType", type.SubType);
        // A "System" type's path is absolute and goes in unchanged; any other is placed under the
        // base path, so "base" and "io" become "base/io".
        entity->SetValue("VariableTypePath", type.Type == "System" ? type.Path : basePath + "/" + type.Path);
        entity->SetValue("VariableTypeClass", type.Class);
        entity->SetValue("VariableTypeAccess", type.Access);
        entity->SetValue("VariableTypeFirstIndex", std::to_string(type.FirstIndex));
        entity->SetValue("VariableTypeLastIndex", std::to_string(type.LastIndex));
        entity->SetValue("VariableTypeFirstValue", std::to_string(type.ValueMin));
        entity->SetValue("VariableTypeLastValue", std::to_string(type.ValueMax));
        entity->SetValue("VariableTypeZeroIsClosed", std::to_string(type.ZeroIsClosed));
        entity->SetIntValue("VariableTypeAutoCreate", type.AutoCreate ? 1 : 0);
        if (type.Type == "P")
            entity->SetHidden(2);
        // The book takes the raw pointer and owns the entity from here on, hence the release.
        book.AddEntity(entity.release());
    }
}

void ProductFamily::Read(const xmltag* element)
{
    Name = Attr(element, "Name");
    NetworkType = Attr(element, "NetworkType");
    ProductLine = Attr(element, "ProductLine");
    Extension = DefinitionNumber(Attr(element, "Extension")) != 0;
    for (const xmltag* child : Elements(element, "Product")) {
        Product product;
        product.Read(child);
        // Has to happen before the copy goes into the list, as the copy is what later look-ups
        // see. It lets a product tell its network without a search for its family.
        product.NetworkType = NetworkType;
        Products.push_back(product);
    }
}

// The old content goes first, so a failed parse leaves an empty library and not the families of
// the previous file. Pointers obtained earlier are invalid after this call, whatever its result.
int ProductLibrary::Read(const std::string& fileName)
{
    Clear();
    xmlistream document;
    if (definition::ParseFile(fileName, document) != 0)
        return 1;
    const xmltag* root = definition::Element(document.GetRoot(), "NALOProductDef");
    const xmltag* def = definition::Element(root, "ProductDef");
    for (const xmltag* child : Elements(def, "ProductFamily"))
        m_families.emplace_back().Read(child);
    return 0;
}

void ProductLibrary::Clear() { m_families.clear(); }

// Shares the search with the const overload. Casting the const away is allowed because this
// library object itself is not const here.
Product* ProductLibrary::FindProduct(const std::string& name)
{
    return const_cast<Product*>(static_cast<const ProductLibrary*>(this)->FindProduct(name));
}

const Product* ProductLibrary::FindProduct(const std::string& name) const
{
    for (const ProductFamily& family : m_families)
        for (const Product& product : family.Products)
            if (product.Name == name)
                return &product;
    return nullptr;
}

// Families without the Extension flag are passed over even if one of their products lists the same
// slot and type. The result is the library's own record, so that ApplyDetection can be called on
// it.
Product* ProductLibrary::FindExtensionProduct(const std::string& slot, const std::string& moduleType)
{
    for (ProductFamily& family : m_families) {
        if (!family.Extension)
            continue;
        for (Product& product : family.Products)
            if (product.MatchesDetection(slot, moduleType))
                return &product;
    }
    return nullptr;
}

// Compares names, not addresses, so a copy of a product gets the same answer as the record itself.
// FamilyOf below goes by address instead.
bool ProductLibrary::IsExtensionProduct(const Product& product) const
{
    for (const ProductFamily& family : m_families) {
        if (!family.Extension)
            continue;
        for (const Product& candidate : family.Products)
            if (candidate.Name == product.Name)
                return true;
    }
    return false;
}

// Appends to the caller's list without clearing it, as the two name look-ups below also do; a
// caller that reuses a vector has to empty it first.
void ProductLibrary::GetProductNames(bool extension, std::vector<std::string>& names) const
{
    for (const ProductFamily& family : m_families)
        if (family.Extension == extension)
            for (const Product& product : family.Products)
                names.push_back(product.Name);
}

void ProductLibrary::GetFamilyNames(bool extension, std::vector<std::string>& names) const
{
    for (const ProductFamily& family : m_families)
        if (family.Extension == extension)
            names.push_back(family.Name);
}

void ProductLibrary::GetFamilyProductNames(const std::string& familyName, std::vector<std::string>& names) const
{
    for (const ProductFamily& family : m_families) {
        if (family.Name != familyName)
            continue;
        for (const Product& product : family.Products)
            names.push_back(product.Name);
        // Only the first family of that name counts. An unknown name gets as far as the end of the
        // loop and leaves the list as it was.
        return;
    }
}

// Looks for the very record by its address, which works because lists do not move their elements.
// A copied Product belongs to no family here, and a null pointer finds none either.
const ProductFamily* ProductLibrary::FamilyOf(const Product* product) const
{
    for (const ProductFamily& family : m_families)
        for (const Product& candidate : family.Products)
            if (&candidate == product)
                return &family;
    return nullptr;
}

std::string ProductLibrary::GetFamilyName(const Product* product) const
{
    const ProductFamily* family = FamilyOf(product);
    return family ? family->Name : std::string();
}

std::string ProductLibrary::GetProductLine(const Product* product) const
{
    const ProductFamily* family = FamilyOf(product);
    return family ? family->ProductLine : std::string();
}

// Builds the new entity first, then removes the old main product if asked to, and adds the new one
// last. Adding it before the search would let the loop meet the new entity and possibly remove
// that one.
bool ProductLibrary::WriteProductEntity(Book& productBook, const Product* product, bool replace) const
{
    if (product == nullptr)
        return true;
    auto entity = std::make_unique<Entity>(productBook.GetFormDef());
    entity->SetValue("ProductName", product->Name);
    entity->SetValue("ProductNetType", product->NetworkType);
    entity->SetValue("ProductInterfaceDesc", product->GetInterfaceDesc());
    entity->SetValue("ProductCOMPortCount", std::to_string(product->GetCOMPortCount()));
    entity->SetValue("ProductIOPorts", product->GetIOPorts());
    entity->SetValue("ProductPath", product->Path);
    entity->SetValue("ProductExtension", IsExtensionProduct(*product) ? "1" : "0");
    if (replace) {
        // The main product is the first entity in key order that is no
        // extension module; an extension is never replaced. A product read
        // from a project carries no flag of its own (it stands at the item's
        // default): what the library knows of it decides.
        auto isExtension = [this](const Entity& e) {
            if (const Product* known = FindProduct(e.GetProperty("ProductName").GetValue()))
                return IsExtensionProduct(*known);
            // For a name the library does not know, only the stored flag is left to go by. Just an
            // explicit "0" marks a main product; any other value, an empty one included, protects
            // the entity from being replaced.
            return e.GetProperty("ProductExtension").GetValue() != "0";
        };
        for (auto it = productBook.begin(); it != productBook.end(); ++it) {
            if (it->second && !isExtension(*it->second)) {
                // At most one entity is removed, and the loop is left at once, so the iterator is
                // not used after its element is gone.
                productBook.RemoveEntity(it);
                break;
            }
        }
    }
    productBook.AddEntity(entity.release());
    return true;
}
