// Dialog layouts given in dialog units that grow until every text fits its control.
#include "shell/wx/WxDialogLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace setup {
namespace {

wxSize TextExtent(wxWindow& control, const wxString& text) {
    wxClientDC dc(&control);
    dc.SetFont(control.GetFont());
    wxCoord width = 0, height = 0;
    dc.GetMultiLineTextExtent(wxControl::RemoveMnemonics(text), &width, &height);
    return wxSize(width, height);
}

/// The size the toolkit asks for now (after a change of text or font).
wxSize Best(wxWindow& control) {
    control.InvalidateBestSize();
    return control.GetBestSize();
}

}  // namespace

wxSize TextFitSize(wxWindow& control) {
    if (dynamic_cast<wxStaticBox*>(&control) != nullptr) {
        // The title sits on the frame, inset from its left corner.
        const wxSize text = TextExtent(control, control.GetLabel());
        return wxSize(text.x + 2 * text.y, 0);
    }
    if (dynamic_cast<wxStaticText*>(&control) != nullptr) {
        const wxSize text = TextExtent(control, control.GetLabel());
        return wxSize(text.x + 1, text.y);
    }
    if (dynamic_cast<wxButton*>(&control) != nullptr || dynamic_cast<wxCheckBox*>(&control) != nullptr ||
        dynamic_cast<wxRadioButton*>(&control) != nullptr || dynamic_cast<wxChoice*>(&control) != nullptr) {
        return Best(control);
    }
    if (auto* combo = dynamic_cast<wxComboBox*>(&control)) {
        // The widest choice, and a typed text as well: what the box needs beside its text (button, frame) is
        // what it asks for beyond its widest choice.
        wxSize need = Best(control);
        int widest = 0;
        for (unsigned i = 0; i < combo->GetCount(); ++i) {
            widest = std::max(widest, TextExtent(control, combo->GetString(i)).x);
        }
        need.x = std::max(need.x, TextExtent(control, combo->GetValue()).x + (need.x - widest));
        return need;
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(&control); edit != nullptr && !edit->IsMultiLine()) {
        // The toolkit sizes an edit after the room it was given; a fresh one of the same font tells the
        // height its text needs.
        auto* probe = new wxTextCtrl(control.GetParent(), wxID_ANY, "0", wxPoint(-1000, -1000));
        probe->Hide();
        probe->SetFont(control.GetFont());
        const int height = Best(*probe).y;
        probe->Destroy();
        return wxSize(0, height);
    }
    return wxSize(0, 0);
}

std::vector<std::string> ControlsThatDoNotFit(wxWindow& window) {
    std::vector<std::string> problems;
    for (wxWindow* child : window.GetChildren()) {
        const wxSize need = TextFitSize(*child);
        const wxSize has = child->GetSize();
        if (need.x <= has.x && need.y <= has.y) {
            continue;
        }
        problems.push_back("id " + std::to_string(child->GetId()) + " '" +
                           std::string(child->GetLabel().utf8_str()) + "' needs " + std::to_string(need.x) +
                           "x" + std::to_string(need.y) + ", has " + std::to_string(has.x) + "x" +
                           std::to_string(has.y));
    }
    return problems;
}

wxPoint CWxDialogLayout::Point(int x, int y) const {
    const wxPoint p = m_window.ConvertDialogToPixels(wxPoint(x, y));
    return wxPoint(static_cast<int>(std::lround(p.x * m_across)),
                   static_cast<int>(std::lround(p.y * m_down)));
}

wxSize CWxDialogLayout::Size(int width, int height) const {
    const wxSize s = m_window.ConvertDialogToPixels(wxSize(width, height));
    return wxSize(static_cast<int>(std::ceil(s.x * m_across)), static_cast<int>(std::ceil(s.y * m_down)));
}

void CWxDialogLayout::Apply(const Item& item) const {
    item.first->SetSize(
        wxRect(Point(item.second.x, item.second.y), Size(item.second.width, item.second.height)));
}

void CWxDialogLayout::MoveTo(wxWindow* control, int x, int y) {
    for (Item& item : m_items) {
        if (item.first == control) {
            item.second.x = x;
            item.second.y = y;
            Apply(item);
        }
    }
}

void CWxDialogLayout::Fit() {
    m_across = 1.0;
    m_down = 1.0;
    for (const Item& item : m_items) {
        const wxSize has = m_window.ConvertDialogToPixels(item.second.GetSize());
        const wxSize need = TextFitSize(*item.first);
        if (has.x > 0 && need.x > has.x) {
            m_across = std::max(m_across, static_cast<double>(need.x) / has.x);
        }
        if (has.y > 0 && need.y > has.y) {
            m_down = std::max(m_down, static_cast<double>(need.y) / has.y);
        }
    }
    for (const Item& item : m_items) {
        Apply(item);
    }
    m_window.SetClientSize(Size(m_client.x, m_client.y));
}

}  // namespace setup
