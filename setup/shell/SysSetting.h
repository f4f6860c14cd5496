// The setup program's own setting: the file name of the chosen language file, kept in the store.
#pragma once

#include <string>

namespace setup {

/// Stored as "Language" (REG_SZ) under HKEY_LOCAL_MACHINE "SOFTWARE\Tarnwick\OPOS Printer Setup".
class CSysSetting {
public:
    /// Reads the stored name. A key that cannot be opened leaves the name as it is; a value that cannot be
    /// read (missing, not text, 256 bytes or more) empties it.
    void Load();
    /// Stores the name; false when the store could not be written (the caller says so; nothing else does).
    bool Save() const;

    const std::u16string& GetLanguage() const { return m_language; }
    void SetLanguage(std::u16string language) { m_language = std::move(language); }

    /// Whether this user can write the store at all (the store file, or the folder it will be created in);
    /// the program says once at start when settings will not be kept.
    static bool StoreWritable();

private:
    std::u16string m_language;
};

}  // namespace setup
