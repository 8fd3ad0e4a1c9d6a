// The recording form of the module tests fails a test on an item id its
// form definition lacks, as a misspelt id would change nothing in the real
// form.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

#include "framework/formdef.h"
#include "tests/framework/projectforms.h"
#include "tests/support/moduleharness.h"

TEST(RecordingForm, AnItemIdTheFormLacksFailsTheTest)
{
    const FormDef def = projecttest::ContactForm();
    moduletest::RecordingForm form;
    form.SetForm(nullptr, &def);
    // Known ids record quietly.
    form.ShowItem("Name", true);
    form.SetItemText("Name", "Ann");
    EXPECT_TRUE(form.Shown("Name"));
    EXPECT_EQ(form.Text("Name"), "Ann");
    // Each per-item call with a misspelt id is a failure.
    EXPECT_NONFATAL_FAILURE(form.ShowItem("Nmae", true), "has no item Nmae");
    EXPECT_NONFATAL_FAILURE(form.EnableItem("Nmae", true), "has no item Nmae");
    EXPECT_NONFATAL_FAILURE(form.SetItemText("Nmae", "x"), "has no item Nmae");
    EXPECT_NONFATAL_FAILURE(form.SetItemInt("Nmae", 1), "has no item Nmae");
    EXPECT_NONFATAL_FAILURE(form.SetItemPresent("Nmae", false), "has no item Nmae");
    EXPECT_NONFATAL_FAILURE(form.SetGroupImageSuffix("Nmae", "x"), "has no item Nmae");
    EXPECT_NONFATAL_FAILURE(form.SetItemSelection("Nmae", std::make_unique<FormIf::ChoiceMap>(), ""),
                            "has no item Nmae");
}
