// A dialog as the language table relabels it: its child controls in z-order, their kinds and ids.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace setup {

/// The font a language file names. size is the font's height as the file gives it (see the views for how
/// it becomes pixels).
struct LanguageFont {
    std::u16string face;
    int size = 0;
    bool operator==(const LanguageFont&) const = default;
};

/// What ApplyToDialog needs of a dialog. Views implement it over their window (shell/wx/WxLabelledDialog.h);
/// tests implement it over a list.
class ILabelledDialog {
public:
    /// The classes that relabelling tells apart: labels and group boxes (kStatic), push buttons, check boxes
    /// and radio buttons (kButton), the input controls that only take the font, and everything else.
    enum class Kind { kStatic, kButton, kListBox, kComboBox, kEdit, kOther };
    struct Control {
        Kind kind = Kind::kOther;
        int id = -1;  ///< the control id; -1 for a control without one
    };

    virtual ~ILabelledDialog() = default;
    /// The direct child controls in z-order (creation order).
    virtual std::vector<Control> Controls() const = 0;
    virtual void SetControlText(std::size_t index, const std::u16string& text) = 0;
    virtual void SetControlFont(std::size_t index, const LanguageFont& font) = 0;
    virtual void SetDialogFont(const LanguageFont& font) = 0;
    virtual void SetCaption(const std::u16string& text) = 0;
    /// Called last, once the texts and the font are in place: the view lays itself out for them.
    virtual void Relabelled() {}
};

}  // namespace setup
