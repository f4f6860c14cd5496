"""The bench receipt printed COUNT times through the Python module with the printer kept open; prints the CPU
time of the process (all its threads) per receipt in microseconds."""
import sys
import time

import trwpos

count, logo = int(sys.argv[1]), sys.argv[2]
with trwpos.Printer("Printer") as printer:
    printer.set_bitmap(1, trwpos.PTR_S_RECEIPT, logo)
    text = "\x1b|1B\x1b|cA\x1b|bCReceipt 0042\n\x1b|N" + "".join("Item %02d          %2d.50\n" % (i, i) for i in range(12))
    start = time.process_time()
    for _ in range(count):
        printer.print_normal(trwpos.PTR_S_RECEIPT, text)
        printer.print_barcode(trwpos.PTR_S_RECEIPT, "4006381333931", trwpos.PTR_BCS_EAN13, 80, 2)
        printer.cut_paper(100)
    print("%.1f" % ((time.process_time() - start) / count * 1e6))
