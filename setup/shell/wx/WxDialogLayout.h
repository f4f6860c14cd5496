// Dialog layouts given in dialog units that grow until every text fits its control, in any language's texts
// and font.
#pragma once

#include <utility>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/window.h>

namespace setup {

/// The size a control needs to show its text whole in its own font: labels, group box titles, buttons,
/// check boxes, and the widest choice of a combo box; single-line edits and combo boxes also need their
/// height. 0 in a direction where the control has nothing to fit (lists, multi-line edits, other windows).
wxSize TextFitSize(wxWindow& control);

/// The controls of a window whose text does not fit them: a line per control ("id 11004 'Übertragungsrate:'
/// needs 112x17, has 90x13"); empty when everything fits. Hidden controls count (they are shown later).
std::vector<std::string> ControlsThatDoNotFit(wxWindow& window);

/// The controls of one window placed in dialog units of the window's font. Fit lays them out again in that
/// font's units, every rectangle scaled by the smallest factors across and down that let every text fit
/// (never below 1), so the dialog keeps its template's arrangement and grows as a whole for long texts or a
/// large font. Controls must be direct children of the window.
class CWxDialogLayout {
public:
    CWxDialogLayout(wxWindow& window, wxSize clientUnits) : m_window(window), m_client(clientUnits) {}

    /// Remembers the control's rectangle (dialog units) and puts it there at the current scale.
    template <class Control>
    Control* Place(Control* control, int x, int y, int width, int height) {
        m_items.emplace_back(control, wxRect(x, y, width, height));
        Apply(m_items.back());
        return control;
    }
    /// Moves a placed control to another position (dialog units), keeping its size.
    void MoveTo(wxWindow* control, int x, int y);
    /// Lays every control out at the scale its texts need, and sizes the window's client area. Call it
    /// after relabelling and after a control's choices change.
    void Fit();
    /// Dialog units of the window's font at the current scale, as pixels.
    wxPoint Point(int x, int y) const;
    wxSize Size(int width, int height) const;

private:
    using Item = std::pair<wxWindow*, wxRect>;
    void Apply(const Item& item) const;

    wxWindow& m_window;
    wxSize m_client;
    std::vector<Item> m_items;
    double m_across = 1.0;
    double m_down = 1.0;
};

}  // namespace setup
