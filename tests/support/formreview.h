// Helpers of the programs that paint the module forms and lists for review:
// the texts and pictures built into the program, a form user that accepts
// everything, and the checks that no shown caption or column header is a
// raw text key.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QWidget>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "forms/formgroupwnd.h"
#include "forms/formitemlabel.h"
#include "forms/formitemrow.h"
#include "forms/formwnd.h"
#include "framework/settingsfile.h"
#include "platform/guithread.h"
#include "shell/listwnd.h"
#include "tests/support/guipictures.h"
#include "tests/support/sourcedir/sourcedir.h"

namespace formreview {

// The windows take their pictures, texts and definition files from the
// copies built into the program. With FillPlaceholders the texts'
// placeholders are filled from the shipped settings file, as the program
// fills them.
class BuiltinResources : public ::testing::Environment {
public:
    enum Texts { AsBuilt, FillPlaceholders };
    explicit BuiltinResources(Texts texts = AsBuilt) : texts_(texts) { }

    void SetUp() override
    {
        ImageLib::Create(std::string(NALO_SOURCE_DIR) + "/no-such-folder/", ImageLib::BuiltinOnly);
        if (texts_ == AsBuilt) {
            MLStringTable::LoadGlobal(ImageLib::GetXmlText("languages.xml"));
            return;
        }
        std::ifstream in(std::string(NALO_SOURCE_DIR) + "/resources/programdir/nalo.ini", std::ios::binary);
        const std::string ini{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const SettingsFile settings(ini);
        MLStringTable::LoadGlobal(settings.Substitute(ImageLib::GetXmlText("languages.xml")));
    }
    void TearDown() override { ImageLib::Destroy(); }

private:
    Texts texts_;
};

// Lets the window and the calls it posted to the GUI thread run.
inline void Flush()
{
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
        platform::RunPendingGuiCalls();
    }
}

// A user of a form and a list that accepts everything.
class Users : public FormUserIf, public ListUserIf {
public:
    int OnItemFocused(const FormItem*) override { return 0; }
    int OnEntityChanged(std::unique_ptr<Entity>, const FormItem*) override { return 0; }
    int OnValidateState(FormItem::EValideState, const std::string&, int, const FormItem*) override { return 0; }
    int OnInvalidCountChanged(FormIf*, int) override { return 0; }
    int OnFormDestroyed(FormIf*) override { return 0; }
    int OnSelectionChanged(const std::string&) override { return 0; }
    int OnListDestroyed(ListIf*) override { return 0; }
    int OnInvalidCountChanged(ListIf*, int) override { return 0; }
};

// An empty form of the definition in a new host of that size, shown and
// laid out; the host owns the form.
inline FormWnd* OpenForm(std::unique_ptr<QWidget>& host, FormUserIf& users, const FormDef* def, int width, int height)
{
    host = std::make_unique<QWidget>();
    host->resize(width, height);
    auto* form = new FormWnd;
    form->Create(FrameWndParams::WithColour(0xFFFFFFFF), true, QRect(0, 0, width, height), host.get());
    form->SetForm(&users, def);
    form->UpdateLayout();
    host->show();
    Flush();
    return form;
}

// A review in each language of the parameter; English again afterwards.
class LanguageReview : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { MLString::SetLanguage(GetParam()); }
    void TearDown() override { MLString::SetLanguage("en"); }

    // Keeps the window's picture under the name and the language.
    void SavePicture(QWidget& window, const std::string& name)
    {
        SaveReviewPicture(Snapshot(window), name + "_" + GetParam());
    }
};

// Whether the text starts with one of the prefixes (a text key's family).
inline bool StartsWithAny(const std::string& text, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

using RawKeyCheck = std::function<bool(const std::string&)>;

// No caption of a shown row of the form is a raw key.
inline void ExpectNoRawCaption(FormWnd& form, const RawKeyCheck& isRawKey)
{
    for (const auto& group : form.Groups())
        for (const auto& row : group->Rows()) {
            if (row->IsHidden() || row->Label() == nullptr)
                continue;
            EXPECT_FALSE(isRawKey(row->Label()->Caption())) << row->GetItem().Id << ": " << row->Label()->Caption();
        }
}

// No header of a shown column of the table is a raw key.
inline void ExpectNoRawHeader(QTableView& table, const RawKeyCheck& isRawKey)
{
    ASSERT_NE(table.model(), nullptr);
    for (int c = 0; c < table.model()->columnCount(); ++c) {
        if (table.isColumnHidden(c))
            continue;
        const std::string header = table.model()->headerData(c, Qt::Horizontal).toString().toStdString();
        EXPECT_FALSE(isRawKey(header)) << header;
    }
}

}  // namespace formreview
