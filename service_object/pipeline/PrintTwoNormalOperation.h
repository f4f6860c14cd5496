// Request of PrintTwoNormal (kind 8); the station is the two-station code of the call.
#pragma once

#include <string>

#include "service_object/pipeline/PrintOperation.h"
#include "service_object/pipeline/PrinterModel.h"

namespace svc {

class CPrintTwoNormalOperation : public CPrintOperation {
public:
    CPrintTwoNormalOperation(long stations, std::u16string data1, std::u16string data2)
        : CPrintOperation(kOperationPrintTwoNormal, stations),
          m_data1(std::move(data1)),
          m_data2(std::move(data2)) {}

    PrintResultsPtr Execute(IPrinterModel& model, const CPrinterState& state) override {
        return model.ExecutePrintTwoNormal(GetStation(), m_data1, m_data2, state);
    }

    std::u16string m_data1;
    std::u16string m_data2;
};

}  // namespace svc
