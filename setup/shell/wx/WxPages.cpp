// The pages of the main window's tab control, made by template id.
#include "shell/wx/WxPages.h"

#include <map>

#include <wx/panel.h>

#include "shell/LanguageTable.h"
#include "shell/wx/WxLabelledDialog.h"

namespace setup {
namespace {

std::map<int, PageMaker>& Makers() {
    static std::map<int, PageMaker> makers;  // user-interface thread only
    return makers;
}

}  // namespace

void RegisterPageMaker(int templateId, PageMaker maker) {
    Makers()[templateId] = std::move(maker);
}

wxWindow* MakePage(wxWindow* tabControl, int templateId) {
    if (auto it = Makers().find(templateId); it != Makers().end() && it->second) {
        return it->second(tabControl, templateId);
    }
    auto* page =
        new wxPanel(tabControl, templateId, wxDefaultPosition, tabControl->GetClientSize(), wxTAB_TRAVERSAL);
    page->Hide();
    ApplyLanguage(LanguageTable(), *page);
    return page;
}

}  // namespace setup
