// Form definitions and file helpers shared by the project-document, book
// and run-time form tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "core/xml.h"
#include "framework/formdef.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/xmltext.h"

namespace projecttest {

// A form from bundle-like text; ' stands for ".
inline FormDef ReadForm(std::string text)
{
    text = Quoted(std::move(text));
    xmlistream doc(text);
    FormDef form;
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form.ReadXml(doc, it);
    return form;
}

// Address-book records: a key, a named attribute, value elements, a device
// default and an optional attribute.
inline FormDef ContactForm()
{
    return ReadForm("<FormDef Id='Contact'><FormGroup>"
                    " <FormItem Id='Key' Key='1' Path='/D/AddressBook/*'/>"
                    " <FormItem Id='Name' Path='/D/AddressBook/*/Name' Attribute='1' VisualKey='1'/>"
                    " <FormItem Id='Email' Path='/D/AddressBook/*/Email'/>"
                    " <FormItem Id='Phone' Path='/D/AddressBook/*/Phone' Default='none' ZuXMLDefault='none'/>"
                    " <FormItem Id='Note' Path='/D/AddressBook/*/Note' Attribute='1' Dynamic='1'/>"
                    "</FormGroup></FormDef>");
}

// Event handlers keep their steps as the content of their own element.
inline FormDef HandlerForm()
{
    return ReadForm("<FormDef Id='Handler'><FormGroup>"
                    " <FormItem Id='Key' Key='1' Path='/D/EventHandler/*'/>"
                    " <FormItem Id='Mode' Path='/D/EventHandler/*/Mode' Attribute='1'/>"
                    " <FormItem Id='Steps' Path='/D/EventHandler/*/$'/>"
                    "</FormGroup></FormDef>");
}

// Two items sharing the dial rules text.
inline FormDef LocationForm()
{
    return ReadForm("<FormDef Id='Location'><FormGroup>"
                    " <FormItem Id='DialRules' Type='Selection' Dynamic='1' Default='Tone'"
                    "  Path='/D/Location/DialRules(Tone*|Pulse*)'>"
                    "  <FormSelection Value='Tone'/><FormSelection Value='Pulse'/></FormItem>"
                    " <FormItem Id='WaitForDialTone' Type='Check' Dynamic='1' Default=',NoWaitForDialTone'"
                    "  Path='/D/Location/DialRules(*,WaitForDialTone|*,NoWaitForDialTone)'/>"
                    "</FormGroup></FormDef>");
}

// A book-less form: a plain value, line elements, a value written always,
// a device default that differs from the form's Default, an optional item
// and an item without a place.
inline FormDef UserForm()
{
    return ReadForm("<FormDef Id='User'><FormGroup>"
                    " <FormItem Id='BoxName' Path='/D/USER/BoxName' Default='Alarm Modem'/>"
                    " <FormItem Id='Greeting' Path='/D/USER/Greeting' LTag='1'/>"
                    " <FormItem Id='Mode' Path='/D/USER/Mode' ZuXMLDefault='0' Default='0' WriteAlways='1'/>"
                    " <FormItem Id='Count' Path='/D/USER/Count' ZuXMLDefault='5' Default='7'/>"
                    " <FormItem Id='Optional' Path='/D/USER/Optional' Dynamic='1'/>"
                    " <FormItem Id='Label' Default='no place'/>"
                    "</FormGroup></FormDef>");
}

inline std::string GoldenPath(const std::string& name)
{
    return std::string(NALO_SOURCE_DIR) + "/tests/framework/golden/" + name;
}

inline std::string ReadGolden(const std::string& name)
{
    std::ifstream in(GoldenPath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace projecttest
