// What the printer link asks of a status receiver: the status replies, and the bytes of the receiver's
// printer settings (the link builds no command itself).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace svc {

/// A service object's status receiver on the printer link (the printer's and each cash drawer's). The link
/// holds a pointer (not owned) from RegisterReceiver until UnregisterReceiver; implemented above the link
/// (core), which turns replies into properties and events and builds the command bytes the link sends.
class IStatusReceiver {
public:
    virtual ~IStatusReceiver() = default;

    /// One status reply: the bytes as they arrived, or the offline pattern while the printer does not
    /// answer. Called on the link's status thread with the client list lock held: it must not register or
    /// unregister receivers.
    virtual void OnStatus(const std::uint8_t* status, int length) = 0;
    /// True for a printer: the link prefers a printer as its primary receiver (the first printer listed,
    /// else the last receiver), whose dialect and code page its requests use.
    virtual bool IsPrinterReceiver() const = 0;
    /// Appends the status request in this receiver's command dialect.
    virtual void BuildStatusRequest(std::vector<std::uint8_t>& out) const = 0;
    /// Appends the mode command the link sends for its primary receiver.
    virtual void BuildModeCommand(std::vector<std::uint8_t>& out) const = 0;
    /// Appends the settings (attributes to normal) sent again after the printer answers again.
    virtual void BuildInitSequence(std::vector<std::uint8_t>& out) const = 0;
    /// Appends the character size and second font of the text attributes in force at the device (a
    /// printer's; nothing for others), sent again after the printer answers again.
    virtual void BuildFontRestore(std::vector<std::uint8_t>& out) const = 0;
    /// Converts text to bytes in this receiver's code page; false when it cannot be converted.
    virtual bool ConvertText(std::u16string_view text, std::vector<std::uint8_t>& out) const = 0;
    /// True when a status reply says the printer takes no print data now (a printer's cover open, paper out,
    /// off line): the link then holds a long transfer back instead of filling the printer's buffer, so that
    /// its status requests still get through. The default never holds.
    virtual bool StopsPrinting(const std::uint8_t* status, int length) const {
        (void)status, (void)length;
        return false;
    }
};

}  // namespace svc
