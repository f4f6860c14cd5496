"""The Python module trwpos on the simulated printer: open, print, properties as attributes, a StatusUpdate
after the cover opens, and refused calls as exceptions that name the result code."""
import threading

import pytest

import trwpos


def test_opens_prints_and_reads_properties(machine):
    with trwpos.Printer("Printer") as printer:
        assert printer.State == trwpos.OPOS_S_IDLE
        assert printer.Claimed is True and printer.DeviceEnabled is True
        assert isinstance(printer.RecLineChars, int) and printer.RecLineChars > 30
        assert isinstance(printer.DeviceName, str) and printer.DeviceName
        printer.print_normal(trwpos.PTR_S_RECEIPT, "Caf\u00e9 au lait   3.20\n\x1b|bCThank you\x1b|N\n")
        printer.print_barcode(trwpos.PTR_S_RECEIPT, "12345678", trwpos.PTR_BCS_Code128, 80, 2)
        printer.cut_paper(100)
        assert printer.result_code == trwpos.OPOS_SUCCESS
        assert "Internal" in printer.check_health(trwpos.OPOS_CH_INTERNAL)
        assert "UPOSStat" in printer.retrieve_statistics()
        printer.AsyncMode = True
        assert printer.AsyncMode is True
        printer.AsyncMode = False
    data = machine.received()
    assert b"au lait   3.20" in data and b"Thank you" in data and b"12345678" in data


def test_status_update_after_the_cover_opens(machine):
    events = []
    opened = threading.Event()

    def handler(event):
        events.append((event.kind, event.data, threading.get_ident()))
        if event.kind == "StatusUpdate" and event.data == trwpos.PTR_SUE_COVER_OPEN:
            opened.set()

    with trwpos.Printer("Printer") as printer:
        printer.on_event(handler)
        machine.command("cover open")
        try:
            assert opened.wait(5), events  # the test thread pumps nothing: the device's thread delivers
            assert printer.CoverOpen is True
        finally:
            machine.command("cover close")
        assert all(thread != threading.get_ident() for _, _, thread in events)
        printer.on_event(None)


def test_refused_calls_raise_errors_that_name_the_result_code(machine):
    with trwpos.Printer("Printer") as printer:
        with pytest.raises(trwpos.Error) as refused:
            printer.check_health(trwpos.OPOS_CH_INTERACTIVE)
        assert refused.value.code == trwpos.OPOS_E_ILLEGAL == 106
        assert refused.value.name == "OPOS_E_ILLEGAL"
        assert str(refused.value) == "CheckHealth: OPOS_E_ILLEGAL"
        assert printer.result_code == trwpos.OPOS_E_ILLEGAL
        with pytest.raises(trwpos.Error, match="OPOS_E_ILLEGAL"):
            printer.NoSuchProperty
        assert not hasattr(printer, "NoSuchProperty") and getattr(printer, "NoSuchProperty", 7) == 7
        with pytest.raises(trwpos.Error, match="OPOS_E_ILLEGAL"):
            printer.invoke("Frobnicate")

    with pytest.raises(trwpos.Error) as missing:
        trwpos.Printer("NoSuchPrinter")
    assert missing.value.name == "OPOS_E_NOEXIST"
    assert trwpos.result_name(trwpos.OPOS_E_EXTENDED, trwpos.OPOS_EPTR_REC_EMPTY) == "OPOS_EPTR_REC_EMPTY"
