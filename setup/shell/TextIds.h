// Ids of the setup program's own texts: every text it shows beyond the dialogs' labels and the messages that
// have ids of their dialogs. They lie from 30000 up, apart from the dialog, control and message ids, and are
// in the built-in table (so in "def.xml") like the others.
#pragma once

namespace setup::text_ids {

// Main window.
inline constexpr int kGuiLanguageLabel = 30001;  ///< "GUI Language:" (also the label's control id)
inline constexpr int kAboutMenu = 30002;         ///< "&About Me..."
inline constexpr int kNoticeNotKept = 30003;     ///< "Settings will not be kept: %1 cannot be written."
inline constexpr int kNoticeStore = 30004;       ///< "the configuration store (%1)"
inline constexpr int kNoticeFolder = 30005;      ///< "the language folder (%1)"
inline constexpr int kNoticeAnd = 30006;         ///< "%1 and %2"
inline constexpr int kNoLanguageChosen = 30007;  ///< "Invalid argument: no language is chosen."

// Choices and list texts of the entry editors.
inline constexpr int kPortTypeSerial = 30100;  ///< "Serial"; Parallel, USB, Ethernet follow (port type order)
inline constexpr int kPriorityHighSpeed = 30110;  ///< "High Speed"; "High Quality" follows
inline constexpr int kPrioritySpeed = 30112;      ///< list text "Speed"; "Quality" follows
inline constexpr int kFlowNone = 30120;           ///< "None"; "RTS/CTS", "DTR/DSR" follow
inline constexpr int kPinOpen = 30130;            ///< "Open"; "Close" follows

// Messages of the entry editors.
inline constexpr int kEnterName = 30140;  ///< "Please enter a name."
inline constexpr int kNameBackslash = 30141;
inline constexpr int kNameControl = 30142;
inline constexpr int kNameBlank = 30143;
inline constexpr int kEnterIpPort = 30144;        ///< "Please enter a port number between 1 and 65535."
inline constexpr int kEnterInteger = 30145;       ///< "Please enter an integer."
inline constexpr int kEnterIntegerRange = 30146;  ///< "Please enter an integer between %1 and %2."
inline constexpr int kQuestionCaption = 30147;    ///< "Question"
inline constexpr int kUnsupportedSpeed = 30148;   ///< "A serial port cannot be set to %1 baud. ..."
inline constexpr int kAliasInList = 30149;        ///< "The alias \"%1\" is already in the list."
inline constexpr int kEnterBoardPort = 30150;     ///< "Please enter a port number from 0 to 65535." (a board's)

// Ethernet settings dialog.
inline constexpr int kNoBoardFound = 30200;    ///< "No board answered the search. ..."
inline constexpr int kBoardsFound = 30201;     ///< "%1 board(s) found."
inline constexpr int kSearching = 30202;       ///< "Searching for boards..."
inline constexpr int kWaitingRestart = 30203;  ///< "Waiting for the board to restart: %1 s"
inline constexpr int kStop = 30204;            ///< "Stop"
inline constexpr int kStopped = 30205;         ///< "Stopped."

}  // namespace setup::text_ids
