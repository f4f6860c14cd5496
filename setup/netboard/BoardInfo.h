// Descriptors of the Ethernet interface boards of both families and the bytes of their messages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace netboard {

/// The board family; the printer model selects it (model 0: Orlena boards, any other: Tamsin boards).
enum class BoardFamily { Orlena = 0, Tamsin = 1 };

/// One board as it answered a find message. The setters change the values a save message carries; every
/// byte the board reported and the system does not interpret goes back unchanged.
class TypeBoardInfo {
public:
    virtual ~TypeBoardInfo() = default;

    virtual int DescriptorSize() const = 0;
    /// Bytes of the hardware address, i in 0..5; 0 outside.
    virtual std::uint8_t MacByte(int i) const = 0;
    /// i in 0..3; 0 outside.
    virtual std::uint8_t GatewayByte(int i) const = 0;
    /// i in 0..3; 0 outside.
    virtual std::uint8_t IpByte(int i) const = 0;
    /// i in 0..3; 255 outside.
    virtual std::uint8_t MaskByte(int i) const = 0;
    /// The TCP port the board listens on, in the family's reply byte order.
    virtual std::uint16_t TcpPort() const = 0;
    virtual bool DhcpOn() const = 0;

    virtual BoardFamily Family() const = 0;
    virtual void SetIp(const std::array<std::uint8_t, 4>& ip) = 0;
    virtual void SetMask(const std::array<std::uint8_t, 4>& mask) = 0;
    virtual void SetGateway(const std::array<std::uint8_t, 4>& gateway) = 0;
    virtual void SetTcpPort(std::uint16_t port) = 0;
    virtual void SetDhcp(bool on) = 0;
    /// The save message with the current values and the family's fixed bytes.
    virtual std::vector<std::uint8_t> SaveMessage() const = 0;
    virtual std::unique_ptr<TypeBoardInfo> Clone() const = 0;

    bool SameMac(const TypeBoardInfo& other) const;
};

/// Orlena boards (printer model 0): 45-byte descriptor, port high byte first.
class TypeOrlenaBoardInfo final : public TypeBoardInfo {
public:
    static constexpr int kDescriptorSize = 45;
    static constexpr int kReplySize = 49;
    static constexpr std::string_view kFind = "FIND";
    static constexpr std::string_view kReplyKeyword = "IMIN";
    static constexpr std::string_view kSaveKeyword = "SETT";

    /// From the descriptor bytes of a reply (exactly kDescriptorSize of them).
    explicit TypeOrlenaBoardInfo(std::span<const std::uint8_t, kDescriptorSize> descriptor);

    int DescriptorSize() const override { return kDescriptorSize; }
    std::uint8_t MacByte(int i) const override;
    std::uint8_t GatewayByte(int i) const override;
    std::uint8_t IpByte(int i) const override;
    std::uint8_t MaskByte(int i) const override;
    std::uint16_t TcpPort() const override;
    bool DhcpOn() const override;
    BoardFamily Family() const override { return BoardFamily::Orlena; }
    void SetIp(const std::array<std::uint8_t, 4>& ip) override;
    void SetMask(const std::array<std::uint8_t, 4>& mask) override;
    void SetGateway(const std::array<std::uint8_t, 4>& gateway) override;
    void SetTcpPort(std::uint16_t port) override;
    void SetDhcp(bool on) override;
    std::vector<std::uint8_t> SaveMessage() const override;
    std::unique_ptr<TypeBoardInfo> Clone() const override;

    const std::array<std::uint8_t, kDescriptorSize>& Descriptor() const { return m_descriptor; }

private:
    std::array<std::uint8_t, kDescriptorSize> m_descriptor;
};

/// Tamsin boards (printer model 1): 23-byte descriptor; the port comes low byte first in replies and goes
/// high byte first in save messages.
class TypeTamsinBoardInfo final : public TypeBoardInfo {
public:
    static constexpr int kDescriptorSize = 23;
    static constexpr int kReplySize = 34;
    static constexpr std::string_view kFind = "VX6300FIND";
    static constexpr std::string_view kReplyKeyword = "VX6300FOUND";
    static constexpr std::string_view kSaveKeyword = "VX6300SAVE";

    explicit TypeTamsinBoardInfo(std::span<const std::uint8_t, kDescriptorSize> descriptor);

    int DescriptorSize() const override { return kDescriptorSize; }
    std::uint8_t MacByte(int i) const override;
    std::uint8_t GatewayByte(int i) const override;
    std::uint8_t IpByte(int i) const override;
    std::uint8_t MaskByte(int i) const override;
    std::uint16_t TcpPort() const override { return m_port; }
    bool DhcpOn() const override;
    BoardFamily Family() const override { return BoardFamily::Tamsin; }
    void SetIp(const std::array<std::uint8_t, 4>& ip) override;
    void SetMask(const std::array<std::uint8_t, 4>& mask) override;
    void SetGateway(const std::array<std::uint8_t, 4>& gateway) override;
    void SetTcpPort(std::uint16_t port) override { m_port = port; }
    void SetDhcp(bool on) override;
    std::vector<std::uint8_t> SaveMessage() const override;
    std::unique_ptr<TypeBoardInfo> Clone() const override;

    const std::array<std::uint8_t, kDescriptorSize>& Descriptor() const { return m_descriptor; }

private:
    std::array<std::uint8_t, kDescriptorSize> m_descriptor;  ///< as reported; the port lives in m_port
    std::uint16_t m_port;
};

/// Boards in the order first found; the list owns them.
using BoardList = std::vector<std::unique_ptr<TypeBoardInfo>>;

/// The find message of a family.
std::vector<std::uint8_t> FindMessage(BoardFamily family);
/// Size of one reply record (49 Orlena, 34 Tamsin).
int ReplySize(BoardFamily family);

/// Takes one received datagram as consecutive reply records: while a whole record remains and begins with the
/// family's reply keyword, a board is made of it and appended unless a board with the same hardware address
/// is listed already; stops at the first record without the keyword. Never reads past the datagram. Answers
/// the number of boards appended.
int AddBoardReplies(BoardFamily family, std::span<const std::uint8_t> datagram, BoardList& boards);

/// Replays arbitrary bytes as reply datagrams, for fuzzing: the first byte selects the family (even: Orlena,
/// odd: Tamsin); the rest is a sequence of datagrams, each a two-byte length (high byte first) and its bytes,
/// the last one cut short where the data ends. Every field of every board listed is read, as the dialog does.
/// Answers the number of boards listed.
int ReplayBoardReplies(std::span<const std::uint8_t> data);

}  // namespace netboard
