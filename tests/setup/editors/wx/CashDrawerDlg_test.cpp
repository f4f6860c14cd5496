// The cash drawer properties dialog as a real wx dialog on a private Xvfb display: opened for a new entry,
// relabelled, stored through OK, and saved as a screenshot.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "EditorFakes.h"
#include "editors/PrinterSetting.h"
#include "editors/wx/WxCashDrawerDlg.h"
#include "shell/LanguageTable.h"
#include "wx/WxTestSession.h"

namespace editors {
namespace {

class CashDrawerDlgTest : public testing::CEditorStoreTest {};

TEST_F(CashDrawerDlgTest, NewEntryOpensFromTheFirstPrinterAndStoresOnOk) {
    TRW_REQUIRE_GUI();
    setup::LanguageTable().BuiltInTexts(nullptr);
    for (const char16_t* name : {u"KT5500", u"Kitchen"}) {
        CPrinterSetting printer;
        printer.name = name;
        ASSERT_TRUE(printer.Save());
    }
    auto* dialog = new CWxCashDrawerDlg(nullptr, CCashDrawerSetting{}, true);
    dialog->Show();
    setup::testing::PumpEvents();

    using namespace cash_drawer_ids;
    EXPECT_EQ(dialog->GetTitle(), "Cash Drawer properties");
    EXPECT_EQ(static_cast<wxTextCtrl*>(dialog->FindWindow(kName))->GetValue(), "KitchenCD");
    EXPECT_EQ(static_cast<wxTextCtrl*>(dialog->FindWindow(kPulse))->GetValue(), "52");
    EXPECT_EQ(static_cast<wxChoice*>(dialog->FindWindow(kPin))->GetSelection(), 0);
    EXPECT_FALSE(setup::testing::SaveScreenshot(*dialog, "cash_drawer_dialog").empty());

    // A name typed by the user is kept when the printer changes afterwards.
    static_cast<wxTextCtrl*>(dialog->FindWindow(kName))->SetValue("Till");
    dialog->SelectPrinter(1);
    dialog->Presenter().OnPrinterChanged();
    dialog->Presenter().OnOk();
    CCashDrawerSetting stored;
    ASSERT_TRUE(stored.Load(u"Till"));
    EXPECT_EQ(stored.printer, u"KT5500");
    dialog->Destroy();
    setup::testing::PumpEvents(50);
}

}  // namespace
}  // namespace editors
