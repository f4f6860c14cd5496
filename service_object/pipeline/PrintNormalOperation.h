// Request of one piece of PrintNormal output (kind 5): a text, or printer command bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"

namespace svc {

/// Either a text (IsRaw false) or up to kMaxBytes printer command bytes (IsRaw true).
class CPrintNormalOperation : public CPrintOperation {
public:
    static constexpr std::size_t kMaxBytes = 256;

    /// A text request.
    CPrintNormalOperation(long station, std::u16string text)
        : CPrintOperation(kOperationPrintNormal, station), m_text(std::move(text)) {}
    /// A command bytes request; bytes beyond kMaxBytes are not taken (callers split longer data).
    CPrintNormalOperation(long station, const std::uint8_t* bytes, std::size_t count)
        : CPrintOperation(kOperationPrintNormal, station),
          m_bytes(reinterpret_cast<const char*>(bytes), count < kMaxBytes ? count : kMaxBytes),
          m_raw(true) {}

    PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState& state) override {
        if (m_raw) {
            return model.ExecutePrintNormalParsed(GetStation(), state, GetBytes().data(),
                                                  static_cast<long>(m_bytes.size()), Progress());
        }
        return model.ExecutePrintNormal(GetStation(), state, m_text, Progress());
    }

    bool IsRaw() const { return m_raw; }
    const std::u16string& GetText() const { return m_text; }
    std::span<const std::uint8_t> GetBytes() const {
        return {reinterpret_cast<const std::uint8_t*>(m_bytes.data()), m_bytes.size()};
    }

private:
    std::u16string m_text;
    std::string m_bytes;  // short commands stay inside the request (no allocation of their own)
    bool m_raw = false;
};

}  // namespace svc
