/*
 * Keeps the messages' derived texts in step with what they depend on. An input is stored first and
 * then worked in: what alters the macro tables goes through RebuildMacros, and RefreshMessages has
 * to come after it because it converts with the finished tables. SetMacroTree stops at the tables
 * and ReadLocationTexts only stores, so messages feel their effect at the next derivation.
 */
#include "modules/contacts/messagebook.h"

#include "framework/entity.h"
#include "framework/zuxmlproject.h"

namespace {

// The value of the entity's item of exactly that id, when it has the item.
bool ItemValue(const Entity& entity, const char* id, std::string& value)
{
    auto property = entity.FindProperty(id);
    if (property == entity.end() || property->GetFormItem() == nullptr || property->GetFormItem()->Id != id)
        return false;
    value = property->GetValue();
    return true;
}

}  // namespace

MessageBook::MessageBook() : book("MessageBook", "Message_", 0) { book.KeepOut(kLocationTextKey); }

void MessageBook::SetMacroTree(MacroNode tree)
{
    macroTree = std::move(tree);
    RebuildMacros();
}

void MessageBook::RebuildMacros()
{
    // The built-in names follow the current language.
    BuildMacroList(macroTree, "", true, builtins);
    macros.Rebuild(variables, builtins, networkType == "GSM");
}

void MessageBook::RefreshMessages()
{
    for (auto& [key, message] : book) {
        // Restoring comes first: deriving first would work from previews that still carry the
        // names of the earlier tables.
        RestorePreviews(*message, macros, rules);
        UpdateMessageTexts(*message, macros, rules);
    }
    // Set after the loop, so that the first pass after AfterRead still sees false for every
    // message.
    rules.previewsFilled = true;
}

void MessageBook::FollowLanguage()
{
    RebuildMacros();
    RefreshMessages();
}

void MessageBook::AfterRead()
{
    rules.previewsFilled = false;
    for (auto& [key, message] : book)
        SetVariantsByType(*message);
    RefreshMessages();
}

void MessageBook::TakeVariables(const Book& published, const std::function<std::string(const std::string&)>& deviceName)
{
    variables = VariableMacros(published, deviceName);
    RebuildMacros();
    RefreshMessages();
}

void MessageBook::ReadLocationTexts(const ZuXMLProject& project)
{
    bool found = false;
    std::string text = project.GetItemValue(rules.sigSms, nullptr, &found);
    // A result for an empty signature path is dropped; a text that is found but empty does replace
    // the old one.
    if (found && !rules.sigSms.empty())
        rules.locationSms = text;
    text = project.GetItemValue(rules.sigMail, nullptr, &found);
    if (found && !rules.sigMail.empty())
        rules.locationEmail = text;
}

bool MessageBook::TakeLocationTexts(const Entity& settings)
{
    bool taken = false;
    std::string text;
    if (ItemValue(settings, "SettingsLocationTextEmail", text) && text != rules.locationEmail) {
        rules.locationEmail = text;
        taken = true;
    }
    if (ItemValue(settings, "SettingsLocationTextSms", text) && text != rules.locationSms) {
        rules.locationSms = text;
        taken = true;
    }
    if (!taken)
        return false;
    bool changed = false;
    // The |= calls the update for each message even once changed is true; || would stop at the
    // first.
    for (auto& [key, message] : book)
        changed |= UpdateMessageTexts(*message, macros, rules);
    return changed;
}

bool MessageBook::TakeProducts(const Book& products, bool* macrosChanged)
{
    if (macrosChanged)
        *macrosChanged = false;
    if (products.empty())
        return false;
    const Entity& first = *products.begin()->second;
    std::string netType;
    if (ItemValue(first, "ProductNetType", netType) && !netType.empty() && netType != networkType) {
        // Only a step to or from "GSM" matters to the tables: "Analog" to "GSM" rebuilds them,
        // while a change between two other types just stores the name.
        const bool gsmBefore = networkType == "GSM";
        networkType = netType;
        // The tables follow at once rather than at the next variable book,
        // which need not come: the GSM macros are offered (and converted in
        // the previews) as soon as the product has a GSM network.
        if (gsmBefore != (networkType == "GSM")) {
            RebuildMacros();
            RefreshMessages();
            if (macrosChanged)
                *macrosChanged = true;
        }
    }
    return true;
}
