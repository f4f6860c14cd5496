"""A receipt with a logo and a barcode, a cut, then the cash drawer opened and waited for."""
import sys
import threading

import trwpos
from trwpos import PTR_S_RECEIPT

closed = threading.Event()


def report(event):
    print("drawer: status event", event.data, flush=True)
    if event.kind == "StatusUpdate" and event.data == trwpos.CASH_SUE_DRAWERCLOSED:
        closed.set()


with trwpos.Printer("Printer") as printer, trwpos.Drawer("Drawer") as drawer:
    printer.set_bitmap(1, PTR_S_RECEIPT, sys.argv[1] if len(sys.argv) > 1 else "logo.bmp")
    printer.print_normal(PTR_S_RECEIPT, "\x1b|1B\x1b|cA\x1b|bCReceipt 0042\n\x1b|NCoffee      2.50\nTotal       2.50\n")
    printer.print_barcode(PTR_S_RECEIPT, "4006381333931", trwpos.PTR_BCS_EAN13, 80, 2)
    printer.cut_paper()
    drawer.on_event(report)
    drawer.open_drawer()
    drawer.wait_for_drawer_close()
    sys.exit(0 if closed.wait(2) else 1)
