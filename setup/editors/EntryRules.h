// The rules by which printer and cash drawer entries are created, copied, renamed and stored, shared by the
// properties dialogs, the list pages and the command line. No dialog here: every function works on the
// configuration store and answers why it refused, as a message for the installer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "editors/CashDrawerSetting.h"
#include "editors/PrinterSetting.h"

namespace setup {
class CLanguageTable;
}

namespace editors {

/// nullopt when the change was made; else why not (nothing, or as little as possible, was changed).
using EntryProblem = std::optional<std::u16string>;

// ---- Port types and their choices ----

/// The port type choices a model offers, in order: model 0 "Serial", "Parallel", "USB", "Ethernet"; model 1
/// "Serial", "USB", "Ethernet" (no parallel port); any other model none.
std::vector<std::u16string> PortTypeChoices(int model);
/// The port type of a choice: no choice (-1) gives serial; model 0 the index, model 1 0/2/3 for 0/1/2.
int PortTypeFromChoice(int model, int choice);
/// The choice of a port type: serial for a port type the model does not offer.
int ChoiceFromPortType(int model, int portType);
/// Whether the model offers the port type.
bool ModelOffersPortType(int model, int portType);

/// The four numbers of an IP address text "a.b.c.d" (blanks around it ignored, each part a decimal number
/// from 0 to 255); nullopt for anything else.
std::optional<std::array<int, 4>> ParseIpAddress(const std::u16string& text);
/// "a.b.c.d".
std::u16string FormatIpAddress(const std::array<int, 4>& fields);
/// Whether an address text names a network printer: a valid address other than 0.0.0.0.
bool IsUsableIpAddress(const std::u16string& text);

/// The whole text as a decimal integer (blanks around it allowed); nullopt for anything else.
std::optional<long long> ParseInteger(const std::u16string& text);
/// A drawer's pulse on time from its text: an integer from 1 to 199 ms. Else "Please enter an integer." or
/// "Please enter an integer between 1 and 199.", and pulse is left alone.
/// The texts are the language table's when one is given.
EntryProblem PulseOnTimeFromText(const std::u16string& text, int& pulse, const setup::CLanguageTable* texts = nullptr);

// ---- New and copied entries ----

/// The first name of a new or copied printer entry: the model's name ("KT5500", "VX6300TH"; empty for an
/// unknown model).
std::u16string FirstPrinterName(int model);
/// The first name of a new or copied drawer entry: the printer's name followed by "CD", or "KT5500CD" when
/// there is no printer.
std::u16string FirstDrawerName(const std::u16string& printer);

/// A copy of the printer entry `source` as the dialog starts from it: every setting, no name, no aliases.
/// nullopt when the source cannot be read.
std::optional<CPrinterSetting> PrinterCopySource(const std::u16string& source);
std::optional<CCashDrawerSetting> DrawerCopySource(const std::u16string& source);

// ---- Occupied ports ----

/// The first row of portsInUse other than ownRow whose port equals port (letter case counts); -1 when none.
int FindPortUser(const std::vector<std::u16string>& portsInUse, int ownRow, const std::u16string& port);
/// The printer entry (in list order) other than ownName (letter case ignored: the same key) whose interface
/// is port; nullopt when none. For callers without a list page.
std::optional<std::u16string> PrinterUsingPort(const std::u16string& port, const std::u16string& ownName);
/// The question asked before a second entry takes a port: texts 21000 (with the port as its first insert)
/// and 21001 to 21003, one per line, or the built-in question when text 21000 is empty.
std::u16string OccupiedPortQuestion(const setup::CLanguageTable& texts, const std::u16string& port);

// ---- Storing ----

/// Writes the virtual serial port record of a printer reached through the port driver: nothing for a serial
/// entry or an empty interface; else the interface port's record (read first, created when missing) gets the
/// entry's link (parallel with the target port, USB, Ethernet with the IP address and port) and the model
/// flag of models 0 and 1. False when the record could not be written.
bool SaveVirtualPort(const CPrinterSetting& entry);

/// Stores an edited printer entry with its aliases, then its virtual port record. When the entry was loaded
/// under another name (oldName not empty and different), it moves: the new entry is stored before the old
/// entry and its aliases are removed, so a store that refuses loses nothing (a change of letter case only is
/// the same key: the old entry is removed first and put back if the store refuses), and every drawer
/// attached to the old name is attached to the new one. Refuses a bad entry or alias name (EntryNameProblem)
/// without writing anything.
EntryProblem StorePrinterEntry(const CPrinterSetting& entry, const std::u16string& oldName);
/// The same for a drawer entry (no port record, no attached entries).
EntryProblem StoreDrawerEntry(const CCashDrawerSetting& entry, const std::u16string& oldName);

/// Whether an entry key of that name exists (letter case ignored).
bool PrinterEntryExists(const std::u16string& name);
bool DrawerEntryExists(const std::u16string& name);

/// Copies the entry `source` to a new entry `newName`: every setting, no aliases; the interface's port record
/// is left as it is. Refuses a missing source, a bad name and a name that another entry already has.
EntryProblem CopyPrinterEntry(const std::u16string& source, const std::u16string& newName);
EntryProblem CopyDrawerEntry(const std::u16string& source, const std::u16string& newName);

/// Gives the entry `oldName` the name `newName`; its aliases (and, for a printer, its drawers) follow and the
/// port record is left as it is. Refuses a missing entry, a bad name and a name that another entry already
/// has; a change of letter case only is allowed. The same name changes nothing.
EntryProblem RenamePrinterEntry(const std::u16string& oldName, const std::u16string& newName);
EntryProblem RenameDrawerEntry(const std::u16string& oldName, const std::u16string& newName);

}  // namespace editors
