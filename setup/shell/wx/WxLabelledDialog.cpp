// Relabelling a wx dialog or page through the language table.
#include "shell/wx/WxLabelledDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/fontenum.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "shell/LanguageTable.h"
#include "shell/wx/WxText.h"

namespace setup {
namespace {

// Presents the direct children of a wx window to the language table as an indexed list of kinds
// and ids, and carries the table's texts and fonts back to them. An entry's place in Controls() is
// the same index that Child() looks up for the two setters, so the window's children must not be
// added, removed or reordered while a table is being applied. ApplyLanguage ties the steps
// together for a window that has no adapter of its own.
ILabelledDialog::Kind KindOf(wxWindow* window) {
    using Kind = ILabelledDialog::Kind;
    if (dynamic_cast<wxStaticText*>(window) != nullptr || dynamic_cast<wxStaticBox*>(window) != nullptr) {
        return Kind::kStatic;
    }
    if (dynamic_cast<wxButton*>(window) != nullptr || dynamic_cast<wxCheckBox*>(window) != nullptr ||
        dynamic_cast<wxRadioButton*>(window) != nullptr || dynamic_cast<wxToggleButton*>(window) != nullptr) {
        return Kind::kButton;
    }
    if (dynamic_cast<wxListBox*>(window) != nullptr) {
        return Kind::kListBox;
    }
    if (dynamic_cast<wxComboBox*>(window) != nullptr || dynamic_cast<wxChoice*>(window) != nullptr) {
        return Kind::kComboBox;
    }
    if (dynamic_cast<wxTextCtrl*>(window) != nullptr || dynamic_cast<wxSpinCtrl*>(window) != nullptr) {
        return Kind::kEdit;
    }
    return Kind::kOther;
}

}  // namespace

wxWindow* CWxLabelledDialog::Child(std::size_t index) const {
    const wxWindowList& children = m_window.GetChildren();
    // An index past the last child gives nullptr, which makes SetControlText and SetControlFont do
    // nothing.
    if (index >= children.size()) {
        return nullptr;
    }
    auto it = children.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return *it;
}

std::vector<ILabelledDialog::Control> CWxLabelledDialog::Controls() const {
    std::vector<Control> controls;
    for (wxWindow* child : m_window.GetChildren()) {
        const int id = child->GetId();
        // A control created with wxID_ANY gets an id from wx's automatic range and is reported as
        // -1; an id set by the program, such as 1001, passes through unchanged.
        const bool automatic = id <= wxID_AUTO_HIGHEST && id >= wxID_AUTO_LOWEST;
        controls.push_back(Control{KindOf(child), automatic ? -1 : id});
    }
    return controls;
}

void CWxLabelledDialog::SetControlText(std::size_t index, const std::u16string& text) {
    if (wxWindow* child = Child(index)) {
        child->SetLabel(ToWx(text));
    }
}

void CWxLabelledDialog::SetControlFont(std::size_t index, const LanguageFont& font) {
    if (wxWindow* child = Child(index)) {
        child->SetFont(MakeLanguageFont(font));
    }
}

void CWxLabelledDialog::SetDialogFont(const LanguageFont& font) {
    m_window.SetFont(MakeLanguageFont(font));
    m_window.Refresh();
}

void CWxLabelledDialog::SetCaption(const std::u16string& text) {
    // A page is not a top-level window and has no title bar, so the caption is dropped for it.
    if (m_window.IsTopLevel()) {
        m_window.SetLabel(ToWx(text));
    }
}

wxFont MakeLanguageFont(const LanguageFont& font) {
    const wxString face = ToWx(font.face);
    // A size of zero or less falls back to the point size of the system's normal font.
    wxFontInfo info(font.size > 0 ? font.size : wxNORMAL_FONT->GetPointSize());
    // The family is always set, so that wx still picks a sans-serif face when the named one is not
    // installed.
    info.Family(wxFONTFAMILY_SWISS);
    if (wxFontEnumerator::IsValidFacename(face)) {
        info.FaceName(face);
    }
    return wxFont(info);
}

// The adapter lives for this call and has no layout callback, so Relabelled() does nothing here; a
// window that must lay itself out again needs its own adapter with OnRelabelled set.
void ApplyLanguage(const CLanguageTable& table, wxWindow& window) {
    CWxLabelledDialog dialog(window);
    table.ApplyToDialog(dialog);
}

}  // namespace setup
