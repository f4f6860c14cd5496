// A serial device for tests that watch or bend one call of the driver's port: every call goes to a real
// termios device; a test overrides only the calls it is about.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/SerialDevice.h"

namespace svc::testing {

class CForwardingSerialDevice : public platform::SerialDevice {
public:
    CForwardingSerialDevice() : m_port(platform::CreatePosixSerialDevice()) {}

    platform::LONG Open(const std::string& path) override { return m_port->Open(path); }
    bool IsOpen() const override { return m_port->IsOpen(); }
    void Close() override { m_port->Close(); }
    bool GetState(platform::DCB& dcb) override { return m_port->GetState(dcb); }
    bool SetState(const platform::DCB& dcb) override { return m_port->SetState(dcb); }
    bool GetTimeouts(platform::COMMTIMEOUTS& t) override { return m_port->GetTimeouts(t); }
    bool SetTimeouts(const platform::COMMTIMEOUTS& t) override { return m_port->SetTimeouts(t); }
    int Read(std::span<std::uint8_t> buffer) override { return m_port->Read(buffer); }
    int Write(std::span<const std::uint8_t> bytes) override { return m_port->Write(bytes); }
    bool Flush() override { return m_port->Flush(); }
    bool Purge(platform::DWORD flags) override { return m_port->Purge(flags); }
    bool GetModemStatus(platform::DWORD& lines) override { return m_port->GetModemStatus(lines); }
    int OutputQueued() const override { return m_port->OutputQueued(); }

protected:
    platform::SerialDevice& Port() { return *m_port; }

private:
    std::unique_ptr<platform::SerialDevice> m_port;
};

}  // namespace svc::testing
