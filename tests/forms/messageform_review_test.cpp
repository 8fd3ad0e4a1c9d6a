// The message form of the shipped bundle in both languages: an SMS and a
// mail, the rows each type shows, captions from the language table (no raw
// key), and an invalid text. With NALO_SCREENSHOTS=DIR the pictures are
// saved for review.
#include <gtest/gtest.h>

#include <string>

#include "core/imagelib.h"
#include "core/mlstring.h"
#include "forms/formitemlabel.h"
#include "framework/settingsfile.h"
#include "platform/files.h"
#include "tests/forms/formtest_util.h"
#include "tests/support/guipictures.h"
#include "tests/support/sourcedir/sourcedir.h"
#include "tests/support/watchdog.h"

namespace {

using formtest::Flush;
using formtest::HostedForm;

// Uses EXPECT because ASSERT can't be used in a function that returns a value. A failed read is
// therefore reported with the file name, but the caller still goes on with whatever the text
// holds.
std::string SourceText(const std::string& relative)
{
    std::string text;
    EXPECT_TRUE(platform::ReadFileBytes(platform::FromNativePath(NALO_SOURCE_DIR) + "/" + relative, text)) << relative;
    return text;
}

// The form "Message" of the bundle, with its apostrophes written as
// entities (the hosting reads ' as ").
std::string MessageFormText()
{
    const std::string bundle = SourceText("resources/builtin/bundle.xml");
    const size_t start = bundle.find("<FormDef Id=\"Message\">");
    // The search begins at the form's own start, so it finds this form's closing tag and not that
    // of an earlier one. The 10 added below is the length of that tag, which keeps it in the cut.
    const size_t end = bundle.find("</FormDef>", start);
    EXPECT_NE(start, std::string::npos);
    std::string text = bundle.substr(start, end + 10 - start);
    // An apostrophe left as it is would become a double quote in the hosting and could end an
    // attribute value early.
    std::string quoted;
    for (char c : text)
        quoted += c == '\'' ? std::string("&apos;") : std::string(1, c);
    return quoted;
}

class MessageFormReview : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The settings are substituted into the language file before it is loaded, and the table
        // is loaded once for all tests of the suite. Any result but 0 stops the suite's setup.
        const std::string ini = SourceText("resources/programdir/nalo.ini");
        ASSERT_EQ(
            MLStringTable::LoadGlobal(SettingsFile(ini).Substitute(SourceText("resources/builtin/languages.xml"))), 0);
    }
    // Language and table are global to the program, so both are reset for the suites that run
    // after this one.
    static void TearDownTestSuite()
    {
        MLString::SetLanguage("en");
        MLStringTable::ClearGlobal();
    }
    void SetUp() override { ImageLib::Create(std::string(), ImageLib::BuiltinOnly); }

    // A message as the module shows it: the items of its type present.
    static std::unique_ptr<Entity> Message(HostedForm& f, bool mail)
    {
        // The entity comes from the form that will show it, so the form must exist first. The
        // caller owns it until it hands it to Show.
        auto e = f.NewEntity();
        e->SetValue("MessageId", "Message_0");
        e->SetValue("MessageName", mail ? "Daily report" : "Pump failure");
        e->SetValue("MessageType", mail ? "Mail" : "SMS");
        // Both groups of items are set on each call, one present and the other not, so neither
        // type relies on a default.
        for (const char* id : {"MessageBodyPreview|SMS", "MessageBody|SMS", "MessageBodyCount"})
            e->SetPresent(id, !mail, false);
        for (const char* id :
             {"MessageSubjectPreview", "MessageBodyPreview|Mail", "MessageSubject", "MessageBody|Mail"})
            e->SetPresent(id, mail, false);
        if (mail) {
            e->SetValue("MessageSubjectPreview", "Report of {Date}");
            e->SetValue("MessageBodyPreview|Mail",
                        "Tank level: {Tank}\r\nPump hours: {Hours}\r\nOperator: {GSM Operator}");
            e->SetValue("MessageSignaturePreview", "Pumping station A, Mill Road 3");
        } else {
            e->SetValue("MessageBodyPreview|SMS", "Pump {Pump} failed at {Time} - level {Tank}");
            // The count is plain text given by the test, not worked out from the body above.
            e->SetValue("MessageBodyCount", "108");
            e->SetValue("MessageSignaturePreview", "Site A");
        }
        return e;
    }

    // Each call builds its own form, so no row state carries over from one type or language to the
    // next. The language is set before the form is created and the message filled.
    void Review(bool mail, const char* language, const char* picture)
    {
        MLString::SetLanguage(language);
        HostedForm f(MessageFormText(), QSize(820, 640));
        f.Show(Message(f, mail));
        // The layout is brought up to date and flushed before any row is read or the picture is
        // taken.
        f.form->UpdateLayout();
        Flush();

        // Which rows the user sees.
        const std::pair<const char*, bool> rows[] = {
            {"MessageName", true},
            {"MessageType", true},
            {"MessageBodyPreview|SMS", !mail},
            {"MessageBodyCount", !mail},
            {"MessageSubjectPreview", mail},
            {"MessageBodyPreview|Mail", mail},
            {"MessageUseSignature", true},
            {"MessageSignaturePreview", true},
            {"MessageReferenceError", false},
            {"MessageSubject", false},
            {"MessageBody|SMS", false},
            {"MessageBody|Mail", false},
            {"MessageId", false},
        };
        for (const auto& [id, shown] : rows) {
            FormItemRow* row = f.form->FindRow(id);
            // A missing row ends this call before its picture is saved, but the test's later calls
            // still run.
            ASSERT_NE(row, nullptr) << id;
            // A row counts as shown when it is neither absent nor hidden. Presence alone isn't
            // enough: MessageSubject is set present for a mail, yet its row is expected not to
            // show.
            EXPECT_EQ(!row->IsAbsent() && !row->IsHidden(), shown) << language << " " << id;
            if (shown && row->Label()) {
                // A caption that still contains "FormItem." is a key that found no text in the
                // language table.
                const std::string caption = row->Label()->Caption();
                EXPECT_FALSE(caption.empty()) << id;
                EXPECT_EQ(caption.find("FormItem."), std::string::npos) << caption;
            }
        }
        EXPECT_EQ(f.form->InvalidCount(), 0) << language << (mail ? " mail" : " sms");
        SaveReviewPicture(Snapshot(f.host), picture);
    }
};

TEST_F(MessageFormReview, TheRowsOfEachTypeInBothLanguages)
{
    TestWatchdog dog("message form review");
    Review(false, "en", "message_form_sms_en");
    Review(true, "en", "message_form_mail_en");
    Review(false, "de", "message_form_sms_de");
    Review(true, "de", "message_form_mail_de");
}

TEST_F(MessageFormReview, AnUnknownMacroShowsTheErrorRow)
{
    TestWatchdog dog("message form error");
    MLString::SetLanguage("en");
    HostedForm f(MessageFormText(), QSize(820, 640));
    // Starts from a valid SMS and overwrites three values, so the invalid count can come from
    // these changes alone.
    auto e = Message(f, false);
    e->SetValue("MessageBodyPreview|SMS", "Pump {Nothing} failed");
    // The test writes the error text itself, so it checks how the form shows an error, not how an
    // unknown macro is detected. The text is looked up after the language is set.
    e->SetValue("MessageReferenceError", MLString("NaloText.MessageReferenceError").ToString());
    e->SetValue("MessageBodyCount", "-3");
    // Ownership passes to the form here, so all values have to be set before this call.
    f.Show(std::move(e));
    f.form->UpdateLayout();
    Flush();
    FormItemRow* error = f.form->FindRow("MessageReferenceError");
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->IsAbsent());
    // The error text and the count below zero.
    EXPECT_EQ(f.form->InvalidCount(), 2);
    SaveReviewPicture(Snapshot(f.host), "message_form_sms_error");
}

}  // namespace
