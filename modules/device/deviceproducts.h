// The products of the project: the two definition libraries, the book
// "ProductBook" (the main modem under the first key, then the extension
// modules), the name of the main product, and what follows from them: the
// variable types the products offer and the states of the module's tasks.
// Owned by the device settings module and used on its thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/book.h"
#include "modules/device/countrylibrary.h"
#include "modules/device/productlibrary.h"

class DeviceProducts {
public:
    DeviceProducts();

    ProductLibrary& Library() { return m_library; }
    const ProductLibrary& Library() const { return m_library; }
    CountryLibrary& Countries() { return m_countries; }
    const CountryLibrary& Countries() const { return m_countries; }
    Book& GetBook() { return m_book; }
    const Book& GetBook() const { return m_book; }

    const std::string& MainProductName() const { return m_mainProduct; }
    void SetMainProductName(const std::string& name) { m_mainProduct = name; }

    // The user declined to let a connected device's product override the
    // project's and asked for a new project instead: the device's product
    // becomes the main product only once that new project exists (the user
    // may still decline it), never before.
    void AwaitNewProject(const std::string& deviceProduct) { m_awaited = deviceProduct; }
    // A new project has been made: the awaited product, if any, becomes the
    // main product; true when there was one.
    bool TakeAwaitedProduct();
    // A new request of the device forgets a product still awaited.
    void ForgetAwaitedProduct() { m_awaited.clear(); }
    const std::string& AwaitedProduct() const { return m_awaited; }

    // The product chosen on the form "Modem": nothing (false) when it is the
    // main product already. Otherwise it becomes the main product; a known
    // product replaces the book's first entity, an empty name with an empty
    // family empties the book, anything else leaves the book as it is; true.
    bool SelectMainProduct(const std::string& name, const std::string& family);

    // Empties the book so that the products also leave the project at its
    // next write (Book::Clear would forget them there).
    void EmptyBook();
    // The products a detection found (a book of the same form) replace the
    // book's content, the old ones leaving the project at its next write.
    void TakeDetected(const Book& detected);

    // A product read from a project carries its name and slot only: a main
    // product the library knows gets the network type it has there (an item
    // the project does not store), so that the users learn the line.
    void CompleteReadProducts();

    // The network type of every product that has one, in key order (the
    // main product first, the extension modules have none).
    std::vector<std::string> NetworkTypes() const;

    // Whether the main product belongs to a family of the product line that
    // takes extension modules by hand ("Dorvan").
    bool MainProductTakesExtensions() const;

    // The variable types of every product into the local book (emptied
    // first), each under its product's key below the process base path.
    // Nothing while the book has no form with items. Extension entities get
    // their derived items again, and the library's record the entity's slot
    // right before its types are made.
    void RebuildProductTypes(Book& localBook, const std::string& processBasePath, VariableTypeLib& library);

    // A new copy of the product book for a settings user, who owns it.
    std::unique_ptr<Book> CopyBook() const { return std::make_unique<Book>(m_book); }

private:
    ProductLibrary m_library;
    CountryLibrary m_countries;
    Book m_book;
    std::string m_mainProduct;
    std::string m_awaited;
};

// What the task states of the module are computed from.
struct DeviceTaskInputs {
    bool editing = false;              // the current form's entity is open for editing
    std::string currentForm;           // id of the current form
    std::string selectedKey;           // key selected in the current form's list
    bool connected = false;            // the console is local or remote connected
    std::vector<std::string> formIds;  // every form of the module, in bundle order
};

// Each task id with its state, in the order the module sets them: the device
// commands, the editing commands, the product commands, then every form's
// own task ("ModemProperties" last again, as it needs a connection).
std::vector<std::pair<std::string, bool>> DeviceTaskStates(const DeviceTaskInputs& in, const DeviceProducts& products);
