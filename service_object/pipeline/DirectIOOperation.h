// Request of DirectIO (kind 10): the command and the caller's by-reference arguments.
#pragma once

#include <string>

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"

namespace svc {

/// Points to the caller's variables, so it is executed at once while the caller waits (never queued).
class CDirectIOOperation : public CPrintOperation {
public:
    CDirectIOOperation(long command, long* data, std::u16string* text)
        : CPrintOperation(kOperationDirectIO, 0), m_command(command), m_data(data), m_text(text) {}

    PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState&) override {
        return model.ExecuteDirectIO(m_command, m_data, m_text);
    }

    long m_command;
    long* m_data;            ///< the caller's pData (may be null)
    std::u16string* m_text;  ///< the caller's pString (may be null)
};

}  // namespace svc
