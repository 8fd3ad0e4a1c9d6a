// The product library: the product families of the product definition file
// with their products, and for each product its process-variable types, its
// hardware modules and the slot rules by which a connected device reveals an
// extension module. Read once, never written back.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class Book;
class VariableTypeLib;
class xmltag;

class ProductVariableType {
public:
    ProductVariableType() = default;
    ProductVariableType(const ProductVariableType&) = default;
    ProductVariableType& operator=(const ProductVariableType&) = default;
    virtual ~ProductVariableType() = default;

    void Read(const xmltag* element);

    std::string Device;  // "Mainboard", an I/O part, or the extension module's own name
    std::string Name;
    std::string Type;  // "System": Path is absolute; "P": the process values
    std::string SubType;
    std::string Path;
    std::string Group;
    std::string Class;
    int32_t FirstIndex = 0;
    int32_t LastIndex = 0;
    int32_t ZeroIsClosed = 0;
    std::string Access;
    int64_t ValueMin = 0;
    int64_t ValueMax = 0;
    bool AutoCreate = false;
};

class ProductModule {
public:
    ProductModule() = default;
    ProductModule(const ProductModule&) = default;
    ProductModule& operator=(const ProductModule&) = default;
    virtual ~ProductModule() = default;

    void Read(const xmltag* element);

    std::string Name;  // slot or part: "Modem0", "RTC", "COM1", "MBDIO", "C0", ...
    std::string Type;
};

class ProductDetection {
public:
    ProductDetection() = default;
    ProductDetection(const ProductDetection&) = default;
    ProductDetection& operator=(const ProductDetection&) = default;
    virtual ~ProductDetection() = default;

    void Read(const xmltag* element);

    std::string Name;  // the slot the device reports the module under, such as "C40"
    std::string Type;  // the module type the device reports there
    std::string Path;  // the module's device path when found there
};

class Product {
public:
    void Read(const xmltag* element);

    // The first five characters of the Type of every module whose name
    // begins with "COM", joined with "|".
    std::string GetInterfaceDesc() const;
    int GetCOMPortCount() const;
    // The number of variables of the types not on the "Mainboard", as
    // decimal text; empty when there are none.
    std::string GetIOPorts() const;
    bool MatchesDetection(const std::string& slot, const std::string& moduleType) const;
    // Applies the Path of the first matching detection; false, and nothing
    // changed, when none matches.
    bool ApplyDetection(const std::string& slot, const std::string& moduleType);
    // The product's Path and that of each of its variable types.
    void SetPath(const std::string& path);

    // One VariableType entity per variable type, added to the library's
    // local book under new keys; nothing while the book has no form.
    void CreateVariableTypeEntities(const std::string& deviceKey, const std::string& basePath,
                                    VariableTypeLib& library) const;

    std::string Name;
    std::string NetworkType;
    std::string Path;
    std::vector<ProductVariableType> VariableTypes;
    std::vector<ProductModule> Modules;
    std::vector<ProductDetection> Detections;
};

class ProductFamily {
public:
    void Read(const xmltag* element);

    std::string Name;
    std::string NetworkType;
    std::string ProductLine;
    bool Extension = false;
    std::list<Product> Products;
};

class ProductLibrary {
public:
    // Reads the product definition file of that name: 0, or 1 (library
    // empty) when its text does not parse. A file found nowhere reads as
    // empty: 0 and no families.
    int Read(const std::string& fileName);
    void Clear();

    const std::list<ProductFamily>& GetFamilies() const { return m_families; }

    Product* FindProduct(const std::string& name);
    const Product* FindProduct(const std::string& name) const;
    // Among the extension families, the first product with a detection of
    // that slot and module type.
    Product* FindExtensionProduct(const std::string& slot, const std::string& moduleType);
    bool IsExtensionProduct(const Product& product) const;
    void GetProductNames(bool extension, std::vector<std::string>& names) const;
    void GetFamilyNames(bool extension, std::vector<std::string>& names) const;
    void GetFamilyProductNames(const std::string& family, std::vector<std::string>& names) const;
    // Name and product line of the family that holds this very record;
    // empty when none does.
    std::string GetFamilyName(const Product* product) const;
    std::string GetProductLine(const Product* product) const;

    // Adds a Product entity for the product to the ProductBook (form
    // "Product"); with replace set the main product's entity (the first in
    // key order with ProductExtension "0") goes first, never an extension.
    // Nothing without a product. Always true.
    bool WriteProductEntity(Book& productBook, const Product* product, bool replace) const;

private:
    const ProductFamily* FamilyOf(const Product* product) const;

    std::list<ProductFamily> m_families;
};
