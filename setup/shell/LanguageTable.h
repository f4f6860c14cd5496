// The setup program's texts by id: the built-in English table, language files over it, relabelling dialogs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/LabelledDialog.h"

namespace setup {

class CXML;

/// One built-in text: its id and the English text.
struct BuiltInText {
    int id;
    const char16_t* text;
};

/// The process-wide table of texts (LanguageTable() reaches it). Dialog and control ids double as text ids:
/// a dialog's id is its caption's, its controls are the dialog's id plus a small number. Used on the
/// user-interface thread only.
class CLanguageTable {
public:
    CLanguageTable();

    /// The built-in English texts, in the order the template lists them.
    static const std::vector<BuiltInText>& BuiltInTable();

    /// The folder of the language files. The program sets it at start ("Language" beside the program, or
    /// the folder its option or environment names).
    void SetLanguageFolder(std::filesystem::path folder) { m_folder = std::move(folder); }
    const std::filesystem::path& LanguageFolder() const { return m_folder; }

    /// The text of an id; empty text for an id without one.
    std::u16string GetText(int id) const;
    /// The text of an id, or its built-in English text when the table holds an empty one (for messages,
    /// which must say something even when a language file empties them).
    std::u16string TextOr(int id) const;
    /// The built-in English text of an id; empty for an id without one.
    static std::u16string BuiltInEnglish(int id);

    /// Loads a language file of the language folder over the built-in texts. A name equal to the file loaded
    /// last is not read again. False when no such file exists (the built-in texts are in force); true
    /// otherwise, also when the file has errors, which it reports itself in a message box (and then keeps
    /// the built-in texts and no font).
    bool LoadLanguage(const std::u16string& fileName);

    /// Where WriteTemplate writes: the language folder unless another folder was set. An installed program
    /// reads the installed folder, which users may not write, and sets a folder of the user's; an empty
    /// folder means the template is not written.
    void SetTemplateFolder(std::filesystem::path folder) { m_templateFolder = std::move(folder); }
    const std::filesystem::path& TemplateFolder() const {
        return m_templateFolder ? *m_templateFolder : m_folder;
    }

    /// Writes the built-in texts as a language file (the translators' template) into the template folder,
    /// creating the folder when it is missing; false when it cannot be written.
    bool WriteTemplate(const std::u16string& fileName);

    /// Relabels a dialog: its labels and buttons by control id, its caption by the id of the last control
    /// with a positive id rounded down to a thousand; and sets the language font when there is one.
    void ApplyToDialog(ILabelledDialog& dialog) const;

    /// Without a document, puts every built-in text into the table; with one, appends a "Str" element per
    /// built-in text to its current element.
    void BuiltInTexts(CXML* document);

    /// The display name and language id of a file in the language folder; an empty name (and id 0) when the
    /// file cannot be read.
    std::pair<std::u16string, std::uint32_t> ReadLanguageHeader(const std::u16string& fileName) const;

    /// The "id" text of a language file as a number: hexadecimal after an "x" ("x0409"), else decimal.
    static std::uint32_t ParseLanguageId(std::u16string_view text);

    /// Where a file name of the language folder is: the exact name, or else a file whose name differs only
    /// in letter case (the folder's names compare without case, as installers expect of it). nullopt for a
    /// name that is not a plain file name (no folders, "." or "..") or that names nothing in the folder.
    std::optional<std::filesystem::path> LanguagePath(const std::u16string& fileName) const;

    const std::u16string& CurrentFileName() const { return m_currentFile; }
    const std::u16string& LanguageName() const { return m_languageName; }
    const std::u16string& Note() const { return m_note; }
    const std::u16string& FontFace() const { return m_fontFace; }
    int FontSize() const { return m_fontSize; }
    /// The language font; none when the loaded file names no font face.
    const std::optional<LanguageFont>& Font() const { return m_font; }

private:
    void ResetToBuiltIn();

    std::filesystem::path m_folder;
    std::optional<std::filesystem::path> m_templateFolder;
    std::u16string m_currentFile;
    std::u16string m_languageName;
    std::u16string m_note;
    std::u16string m_fontFace;
    int m_fontSize = 0;
    std::optional<LanguageFont> m_font;
    std::unordered_map<int, std::u16string> m_texts;
};

/// The text with "%1".."%9" replaced by the inserts (an insert that is missing leaves its marker).
std::u16string FormatText(std::u16string text, const std::vector<std::u16string>& inserts);

/// The process-wide language table, created on first use.
CLanguageTable& LanguageTable();

}  // namespace setup
