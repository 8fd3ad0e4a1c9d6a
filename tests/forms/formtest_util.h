// Form definitions, a recording module fake and a hosted form window for
// the form engine's window tests.
#pragma once

#include <QCoreApplication>
#include <QWidget>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/xml.h"
#include "forms/formitemedit.h"
#include "forms/formwnd.h"
#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/settingsfile.h"
#include "platform/guithread.h"
#include "tests/support/sourcedir/sourcedir.h"

namespace formtest {

// A form from bundle-like text; ' stands for ".
inline std::unique_ptr<FormDef> ReadForm(std::string text)
{
    for (char& c : text) {
        if (c == '\'')
            c = '"';
    }
    xmlistream doc(text);
    auto form = std::make_unique<FormDef>();
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form->ReadXml(doc, it);
    return form;
}

// The form of that id of the shipped bundle, its placeholders filled from
// the shipped settings file.
inline std::unique_ptr<FormDef> ShippedForm(const std::string& id)
{
    auto source = [](const std::string& relative) {
        std::ifstream in(std::string(NALO_SOURCE_DIR) + "/" + relative, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const SettingsFile ini(source("resources/programdir/nalo.ini"));
    const std::string bundle = ini.Substitute(source("resources/builtin/bundle.xml"));
    const size_t begin = bundle.find("<FormDef Id=\"" + id + "\"");
    const size_t end = bundle.find("</FormDef>", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return nullptr;
    xmlistream doc(bundle.substr(begin, end + 10 - begin));
    auto form = std::make_unique<FormDef>();
    for (auto it = doc.ChildrenBegin(); it != doc.ChildrenEnd(); ++it)
        form->ReadXml(doc, it);
    return form;
}

// Runs the window calls and events queued so far.
inline void Flush()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        platform::RunPendingGuiCalls();
    }
}

// Records every report of the form in one log, in order:
// "focus Id", "change Id|- Id=value ...", "state N Id|-", "count N",
// "destroyed".
class RecordingUser : public FormUserIf {
public:
    int OnItemFocused(const FormItem* item) override { return Log("focus " + Name(item)), 0; }
    int OnEntityChanged(std::unique_ptr<Entity> entity, const FormItem* item) override
    {
        std::string line = "change " + Name(item);
        for (const Property& p : *entity)
            line += " " + p.GetId() + (p.IsPresent() ? "=" + p.GetValue() : "(absent)");
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.push_back(line);
        lastEntity = std::move(entity);
        return 0;
    }
    int OnValidateState(FormItem::EValideState state, const std::string& formId, int, const FormItem* item) override
    {
        this->formId = formId;
        return Log("state " + std::to_string(state) + " " + Name(item)), 0;
    }
    int OnInvalidCountChanged(FormIf*, int count) override { return Log("count " + std::to_string(count)), 0; }
    int OnFormDestroyed(FormIf*) override { return Log("destroyed"), 0; }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<std::string> out;
        out.swap(m_lines);
        return out;
    }
    // The lines that begin with the prefix.
    std::vector<std::string> Take(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (std::string& l : Take()) {
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        }
        return out;
    }

    std::unique_ptr<Entity> lastEntity;
    std::string formId;

protected:
    void Log(const std::string& line)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.push_back(line);
    }
    static std::string Name(const FormItem* item) { return item ? item->Id : "-"; }

    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A form window bound to a definition, shown in a top-level host and laid
// out.
class HostedForm {
public:
    explicit HostedForm(const std::string& definition, QSize size = QSize(700, 500), RecordingUser* user = nullptr)
        : def(ReadForm(definition)), m_ownUser(user ? nullptr : new RecordingUser), user(user ? *user : *m_ownUser)
    {
        host.resize(size);
        form = new FormWnd;
        form->Create(FrameWndParams::WithColour(0xFFFFFFFF), true, QRect(QPoint(0, 0), size), &host);
        form->SetForm(&this->user, def.get());
        form->UpdateLayout();
        Flush();
        host.show();
        Flush();
        this->user.Take();
    }
    ~HostedForm()
    {
        delete form;
        Flush();
    }

    FormItemRow& Row(const std::string& id) const { return *form->FindRow(id); }
    // The first item window of a row, and a row's editor widgets.
    FormItemEdit& Edit(const std::string& id, size_t n = 0) const
    {
        return *dynamic_cast<FormItemEdit*>(Row(id).Windows().at(n));
    }
    // Posts the record and runs the call.
    void Show(std::unique_ptr<Entity> entity, bool notify = false)
    {
        form->SetEntity(std::move(entity), notify);
        Flush();
    }
    std::unique_ptr<Entity> NewEntity() const { return std::make_unique<Entity>(def.get()); }
    // What the form hands back when asked (through the waiting call).
    std::unique_ptr<Entity> Collect() const
    {
        auto e = NewEntity();
        form->GetEntity(*e);
        return e;
    }

    std::unique_ptr<FormDef> def;
    std::unique_ptr<RecordingUser> m_ownUser;
    RecordingUser& user;
    QWidget host;
    FormWnd* form = nullptr;
};

}  // namespace formtest
