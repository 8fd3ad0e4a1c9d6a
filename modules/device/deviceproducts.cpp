/*
 * Keeps the product book and the main product's name in step with what the user picks, a project
 * holds or a device reports, and derives variable types and task states from them. Book entities
 * point to library records only by the item "ProductName", so an entity whose name the library
 * does not know is passed over without an error. The book and the name are separate state: some
 * methods change one without the other.
 */
#include "modules/device/deviceproducts.h"

#include "framework/entity.h"
#include "framework/formdef.h"

DeviceProducts::DeviceProducts() : m_book("ProductBook", "Product_", 0) { }

bool DeviceProducts::SelectMainProduct(const std::string& name, const std::string& family)
{
    if (name == m_mainProduct)
        return false;
    m_mainProduct = name;
    if (!name.empty()) {
        if (const Product* product = m_library.FindProduct(name))
            m_library.WriteProductEntity(m_book, product, true);
    } else if (family.empty()) {
        EmptyBook();
    }
    return true;
}

bool DeviceProducts::TakeAwaitedProduct()
{
    if (m_awaited.empty())
        return false;
    // Only the name changes here; the book keeps its entities.
    m_mainProduct = m_awaited;
    m_awaited.clear();
    return true;
}

void DeviceProducts::EmptyBook()
{
    // The first position is asked for anew in each round, so no iterator is used after its entity
    // has gone.
    while (!m_book.empty())
        m_book.RemoveEntity(m_book.begin());
}

void DeviceProducts::TakeDetected(const Book& detected)
{
    EmptyBook();
    for (const auto& [key, entity] : detected)
        m_book.AddEntity(new Entity(*entity));
}

void DeviceProducts::CompleteReadProducts()
{
    for (auto& [key, entity] : m_book) {
        // A network type already present wins over the library's, so a repeated call changes
        // nothing.
        if (!entity->GetProperty("ProductNetType").IsEmpty())
            continue;
        const Product* product = m_library.FindProduct(entity->GetProperty("ProductName").GetValue());
        if (product != nullptr && !m_library.IsExtensionProduct(*product) && !product->NetworkType.empty())
            entity->SetValue("ProductNetType", product->NetworkType);
    }
}

std::vector<std::string> DeviceProducts::NetworkTypes() const
{
    // Duplicates stay: two products with the same network type give two entries.
    std::vector<std::string> types;
    for (const auto& [key, entity] : m_book) {
        const std::string& net = entity->GetProperty("ProductNetType").GetValue();
        if (!net.empty())
            types.push_back(net);
    }
    return types;
}

bool DeviceProducts::MainProductTakesExtensions() const
{
    const Product* product = m_library.FindProduct(m_mainProduct);
    return product != nullptr && m_library.GetProductLine(product) == "Dorvan";
}

void DeviceProducts::RebuildProductTypes(Book& localBook, const std::string& processBasePath, VariableTypeLib& library)
{
    const FormDef* form = localBook.GetFormDef();
    bool hasItems = false;
    if (form != nullptr) {
        for (const FormGroup& group : form->GetGroups())
            hasItems = hasItems || !group.Items.empty();
    }
    // This test must come before the clearing, or the types already in the local book would be
    // lost with nothing to replace them.
    if (!hasItems)
        return;
    localBook.Clear();
    for (auto& [key, entity] : m_book) {
        Product* product = m_library.FindProduct(entity->GetProperty("ProductName").GetValue());
        if (product == nullptr)
            continue;
        if (m_library.IsExtensionProduct(*product)) {
            entity->SetValue("ProductExtension", "1");
            entity->SetValue("ProductIOPorts", product->GetIOPorts());
            entity->SetValue("ProductCOMPortCount", std::to_string(product->GetCOMPortCount()));
            // Entities of the same product share one library record. With the slots 1 and 2 set
            // for both beforehand, the types of both would be made for slot 2.
            product->SetPath(entity->GetProperty("ProductPath").GetValue());
        }
        product->CreateVariableTypeEntities(entity->GetKeyProperty().GetValue(), processBasePath, library);
    }
}

std::vector<std::pair<std::string, bool>> DeviceTaskStates(const DeviceTaskInputs& in, const DeviceProducts& products)
{
    const Book& book = products.GetBook();
    const bool hasProducts = !book.empty();
    const bool hasSelection = !in.selectedKey.empty();
    const bool editingProduct = in.editing && in.currentForm == "Product";
    bool extensionSelected = book.size() > 1;
    if (hasSelection && hasProducts) {
        const Entity* selected = book.FindEntity(in.selectedKey);
        extensionSelected
            = selected != nullptr && in.currentForm == "Product" && selected->GetProperty("ProductExtension").GetBool();
    }
    const bool productLine = products.MainProductTakesExtensions();
    const bool device = in.connected && !editingProduct;
    // Offline, on the form "Product", with an extension selected and nothing being edited, the
    // edit, duplicate and delete tasks are on. Once editing starts they go off, and "Accept" and
    // "Discard" come on.
    const bool handEdit = extensionSelected && !in.connected && !in.editing && hasSelection;

    std::vector<std::pair<std::string, bool>> states = {
        {"PollModemStatus", device}, {"Reset", device},
        {"FactoryReset", device},    {"Accept", editingProduct},
        {"Discard", editingProduct}, {"NewProduct", !in.connected && productLine && !in.editing},
        {"EditProduct", handEdit},   {"DuplicateProduct", handEdit},
        {"DeleteProduct", handEdit},
    };
    for (const std::string& id : in.formIds) {
        if (id == "Edit")
            continue;
        // "Modem" does not wait for a product, since the main product is chosen there.
        states.emplace_back(id, id == "Modem" ? !editingProduct : hasProducts && !editingProduct);
    }
    // Offline with a filled book and no editing, the loop gives this id true, and this later entry
    // turns it to false.
    states.emplace_back("ModemProperties", device);
    return states;
}
