// The pages of the main window's tab control, made by template id.
#pragma once

#include <functional>

#include <wx/window.h>

namespace setup {

/// Makes the page of a template as a child of the tab control. The page fills itself and relabels itself
/// (ApplyLanguage) before it returns.
using PageMaker = std::function<wxWindow*(wxWindow* tabControl, int templateId)>;

/// Registers the maker of a page template (the program does it at start for each folder's pages).
void RegisterPageMaker(int templateId, PageMaker maker);

/// The page of templateId: from its registered maker, else an empty page with that id, relabelled.
wxWindow* MakePage(wxWindow* tabControl, int templateId);

}  // namespace setup
