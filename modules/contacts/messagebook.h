// The message book with what its texts depend on: the macro tables, the
// signature paths and limits, the device's location texts and the product's
// network type.  It holds no window and no thread: the message module owns
// one and calls it from its handlers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/book.h"
#include "modules/contacts/messagemacros.h"
#include "modules/contacts/messagetexts.h"

class ZuXMLProject;

class MessageBook {
public:
    // The project element that holds the device's location texts (the
    // signatures) beside the messages; it is never a message.
    static constexpr const char* kLocationTextKey = "LocationText";

    MessageBook();

    Book& GetBook() { return book; }
    const Book& GetBook() const { return book; }
    MessageTextRules& Rules() { return rules; }
    const MessageTextRules& Rules() const { return rules; }
    const MacroTables& Macros() const { return macros; }
    const MacroList& BuiltinMacros() const { return builtins; }
    const std::string& NetworkType() const { return networkType; }

    // The macro definition of the module definition; the built-in list and
    // the tables are built from it at once (so the built-in macros are known
    // before the first variable book), and again at every variable-book
    // update.
    void SetMacroTree(MacroNode tree);

    // The language changed (or may have): the built-in names and every
    // message's previews follow it.
    void FollowLanguage();

    // After the book was read from the project or reset: every message's
    // items made present by its type, its previews filled from its stored
    // texts with the tables as they are (the variable-book update that
    // follows fills them again with the project's variables).
    void AfterRead();

    // The published variable book: the macro tables built anew, then every
    // message, in key order, gets its previews back from its stored texts
    // and its stored texts, count and signature preview derived again.
    void TakeVariables(const Book& variables, const std::function<std::string(const std::string&)>& deviceName);

    // The location texts as the project read holds them at the signature
    // paths, each only when the project has it; so the signatures stay
    // appended before the device settings report their texts.
    void ReadLocationTexts(const ZuXMLProject& project);

    // The location texts of a device settings entity (items
    // "SettingsLocationTextSms", "SettingsLocationTextEmail", each only when
    // the entity has it).  When one changed, every message's texts are
    // derived again; true when a message changed.
    bool TakeLocationTexts(const Entity& settings);

    // The product book: true when it holds a product (the module is then
    // shown); the first product's non-empty "ProductNetType" becomes the
    // network type, which decides the GSM macros.  When that changes the
    // tables are built again with the last variables and the messages' texts
    // follow; macrosChanged tells so.
    bool TakeProducts(const Book& products, bool* macrosChanged = nullptr);

    // Derives the texts of a message (the stored one or an edited copy).
    bool UpdateTexts(Entity& message) const { return UpdateMessageTexts(message, macros, rules); }

    // A message was deleted: its key is not given to a new message before
    // the next project read, so a reference to the deleted message stays a
    // reference to no message instead of naming the next new one.
    void Deleted(const std::string& key) { book.RetireKey(key); }

private:
    // The tables from the last variables and the built-ins, in the current
    // language.
    void RebuildMacros();
    // Every message's previews from its stored texts, then its texts derived
    // again; the previews count as filled from then on.
    void RefreshMessages();

    Book book;
    std::vector<VariableMacro> variables;  // of the last variable book
    MessageTextRules rules;
    MacroNode macroTree;
    MacroList builtins;
    MacroTables macros;
    std::string networkType = "Analog";
};
