// Relabelling a wx dialog or page through the language table.
#pragma once

#include <functional>

#include <wx/font.h>
#include <wx/window.h>

#include "shell/LabelledDialog.h"

namespace setup {

class CLanguageTable;

/// A wx window (dialog or page) as the language table sees it: its direct children in creation order. Labels
/// and group boxes count as static controls, buttons, check boxes and radio buttons as buttons; wx's own
/// automatic ids count as "no id" (-1). Controls meant to be relabelled must be direct children of the
/// window (a group box is a sibling of the controls inside it, not their parent).
class CWxLabelledDialog : public ILabelledDialog {
public:
    explicit CWxLabelledDialog(wxWindow& window) : m_window(window) {}

    /// What the window does once it is relabelled (lay itself out for the new texts and font).
    void OnRelabelled(std::function<void()> layout) { m_layout = std::move(layout); }

    std::vector<Control> Controls() const override;
    void SetControlText(std::size_t index, const std::u16string& text) override;
    void SetControlFont(std::size_t index, const LanguageFont& font) override;
    void SetDialogFont(const LanguageFont& font) override;
    void SetCaption(const std::u16string& text) override;
    void Relabelled() override {
        if (m_layout) m_layout();
    }

private:
    wxWindow* Child(std::size_t index) const;
    wxWindow& m_window;
    std::function<void()> m_layout;
};

/// The wx font of a language font: the face when the system has it, else the system's sans-serif face; the
/// size is taken as points (the height the dialog font of the same name and number has).
wxFont MakeLanguageFont(const LanguageFont& font);

/// Relabels window through the table (CLanguageTable::ApplyToDialog on a CWxLabelledDialog).
void ApplyLanguage(const CLanguageTable& table, wxWindow& window);

}  // namespace setup
