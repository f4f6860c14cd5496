// A receipt with a logo and a barcode, a cut, then the cash drawer opened and waited for (C++17).
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <trwpos/trwpos.hpp>

int main(int argc, char** argv) try {
    trwpos::Printer printer("Printer");  // opened, claimed and enabled; closed at the end of main
    printer.set_bitmap(1, PTR_S_RECEIPT, argc > 1 ? argv[1] : "logo.bmp");
    printer.print_normal(PTR_S_RECEIPT,
                         "\x1b|1B\x1b|cA\x1b|bCReceipt 0042\n\x1b|NCoffee      2.50\nTotal       2.50\n");
    printer.print_barcode(PTR_S_RECEIPT, "4006381333931", PTR_BCS_EAN13, 80, 2);
    printer.cut_paper();
    std::atomic<bool> closed{false};
    trwpos::Drawer drawer("Drawer");
    drawer.on_event([&](trwpos::Event& e) {
        std::cout << "drawer: status event " << e.data << std::endl;
        closed = closed || e.data == CASH_SUE_DRAWERCLOSED;
        return e.error_response;
    });
    drawer.open_drawer();
    drawer.wait_for_drawer_close();
    for (int i = 0; i < 100 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return closed ? 0 : 1;
} catch (const trwpos::Error& e) {
    std::cerr << e.what() << '\n';  // "PrintNormal: OPOS_E_EXTENDED (OPOS_EPTR_REC_EMPTY)"
    return 1;
}
