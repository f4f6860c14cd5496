"""The receipt printer and cash drawer of this system (OPOS POSPrinter and CashDrawer) for Python.

    import trwpos
    with trwpos.Printer("Printer") as printer:          # opened, claimed and enabled
        printer.print_normal(trwpos.PTR_S_RECEIPT, "Total  12.50\\n")
        printer.cut_paper(100)

Properties are attributes under their OPOS names (printer.RecLineChars, printer.CoverOpen = ...); methods
have Python names (print_normal for PrintNormal) and invoke() calls any method by its OPOS name. A refused
call raises trwpos.Error, which carries the result code, the extended code and the OPOS name. Event
handlers (on_event) run on the device's own thread; the program needs no loop of its own for them.

The module calls libtrwpos (the C interface) through ctypes: nothing to build, nothing to install besides
the library. TRWPOS_LIBRARY in the environment names another library file.
"""

import ctypes
import os
import sys

from ._opos import *  # noqa: F401,F403  (OPOS_E_ILLEGAL, PTR_S_RECEIPT, ...)
from . import _opos

__all__ = ["Error", "PropertyError", "Event", "Device", "Printer", "Drawer", "result_name"] + [
    n for n in dir(_opos) if not n.startswith("_")
]


def _load():
    here = os.path.dirname(os.path.abspath(__file__))
    candidates = []
    if os.environ.get("TRWPOS_LIBRARY"):
        candidates.append(os.environ["TRWPOS_LIBRARY"])
    try:
        from ._library import LIBRARY

        candidates.append(LIBRARY if os.path.isabs(LIBRARY) else os.path.normpath(os.path.join(here, LIBRARY)))
    except ImportError:
        pass
    candidates.append("libtrwpos.so.1")
    errors = []
    for path in candidates:
        if os.sep in path and not os.path.exists(path):
            errors.append(path + ": no such file")
            continue
        try:
            return ctypes.CDLL(path)  # CDLL lets go of the GIL during each call, so handlers can run meanwhile
        except OSError as e:
            errors.append(str(e))
    raise ImportError("libtrwpos cannot be loaded: " + "; ".join(errors))


_lib = _load()
_L = ctypes.c_long
_P = ctypes.c_void_p
_S = ctypes.c_char_p


class _Arg(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("number", _L), ("string", _P)]


class _Event(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("data", _L),
        ("result_code", _L),
        ("result_code_extended", _L),
        ("error_locus", _L),
        ("error_response", _L),
        ("number", _L),
        ("string", _P),
    ]


_HANDLER = ctypes.CFUNCTYPE(_L, _P, ctypes.POINTER(_Event), _P)

for _name, _args in {
    "trwpos_new": [ctypes.c_int, ctypes.POINTER(_P)],
    "trwpos_free_device": [_P],
    "trwpos_open": [_P, _S],
    "trwpos_claim": [_P, _L],
    "trwpos_enable": [_P],
    "trwpos_disable": [_P],
    "trwpos_release": [_P],
    "trwpos_close": [_P],
    "trwpos_result_code": [_P],
    "trwpos_result_code_extended": [_P],
    "trwpos_print_normal": [_P, _L, _S],
    "trwpos_print_immediate": [_P, _L, _S],
    "trwpos_print_two_normal": [_P, _L, _S, _S],
    "trwpos_print_barcode": [_P, _L, _S, _L, _L, _L, _L, _L],
    "trwpos_print_bitmap": [_P, _L, _S, _L, _L],
    "trwpos_print_memory_bitmap": [_P, _L, ctypes.c_char_p, ctypes.c_size_t, _L, _L, _L],
    "trwpos_set_bitmap": [_P, _L, _L, _S, _L, _L],
    "trwpos_set_logo": [_P, _L, _S],
    "trwpos_cut_paper": [_P, _L],
    "trwpos_mark_feed": [_P, _L],
    "trwpos_transaction_print": [_P, _L, _L],
    "trwpos_rotate_print": [_P, _L, _L],
    "trwpos_validate_data": [_P, _L, _S],
    "trwpos_clear_output": [_P],
    "trwpos_check_health": [_P, _L],
    "trwpos_retrieve_statistics": [_P, _S, ctypes.POINTER(_P)],
    "trwpos_direct_io": [_P, _L, ctypes.POINTER(_L), _S, ctypes.POINTER(_P)],
    "trwpos_open_drawer": [_P],
    "trwpos_wait_for_drawer_close": [_P, _L, _L, _L, _L],
    "trwpos_set_number": [_P, _S, _L],
    "trwpos_set_string": [_P, _S, _S],
    "trwpos_get_property": [_P, _S, ctypes.POINTER(_Arg)],
    "trwpos_invoke": [_P, _S, ctypes.POINTER(_Arg), ctypes.c_size_t],
    "trwpos_set_event_handler": [_P, _HANDLER, _P],
}.items():
    _f = getattr(_lib, _name)
    _f.argtypes = _args
    _f.restype = _L
_lib.trwpos_free.argtypes = [_P]
_lib.trwpos_free.restype = None
_lib.trwpos_result_name.argtypes = [_L, _L]
_lib.trwpos_result_name.restype = _S

_ARG_LONG, _ARG_BOOL, _ARG_STRING, _ARG_LONG_REF, _ARG_STRING_REF = range(5)
_EVENT_NAMES = {1: "StatusUpdate", 2: "OutputComplete", 3: "Error", 4: "DirectIO"}


def result_name(code, extended=0):
    """The OPOS constant's name of a result code ("OPOS_E_ILLEGAL"; with OPOS_E_EXTENDED the extended one's)."""
    return _lib.trwpos_result_name(code, extended).decode()


def _bytes(text):
    return text.encode("utf-8") if isinstance(text, str) else bytes(text)


def _take(pointer):
    """A string the library handed out, as str; the library's copy is freed."""
    if not pointer:
        return ""
    try:
        return ctypes.string_at(pointer).decode("utf-8")
    finally:
        _lib.trwpos_free(pointer)


class Error(Exception):
    """A call the device refused: code (OPOS_E_...), extended (ResultCodeExtended) and name."""

    def __init__(self, call, code, extended=0):
        self.call = call
        self.code = code
        self.extended = extended
        self.name = result_name(code, extended)
        text = result_name(code)
        if code == _opos.OPOS_E_EXTENDED:
            text += " (%s)" % self.name
        super().__init__("%s: %s" % (call, text))


class PropertyError(Error, AttributeError):
    """A property the device does not have (OPOS_E_ILLEGAL): also an AttributeError, so hasattr() and
    getattr(device, name, default) work as for any object."""


class Event:
    """An event of the device: kind ("StatusUpdate", "OutputComplete", "Error", "DirectIO"), data (the status,
    the OutputID or the DirectIO event number), and for Error result_code, result_code_extended, error_locus and
    error_response (the proposed response); for DirectIO number and string."""

    def __init__(self, raw):
        self.kind = _EVENT_NAMES.get(raw.type, str(raw.type))
        self.data = raw.data
        self.result_code = raw.result_code
        self.result_code_extended = raw.result_code_extended
        self.error_locus = raw.error_locus
        self.error_response = raw.error_response
        self.number = raw.number
        self.string = ctypes.string_at(raw.string).decode("utf-8", "replace") if raw.string else ""

    def __repr__(self):
        return "Event(%s, data=%d)" % (self.kind, self.data)


class Device:
    """A POSPrinter or CashDrawer (use Printer or Drawer). Given a name (or alias) it is opened, claimed and
    enabled; close() (or the end of a with block) disables, releases, closes and frees it."""

    _CLASS = None

    def __init__(self, name=None, claim_timeout=1000):
        handle = _P()
        self._check("create", _lib.trwpos_new(self._CLASS, ctypes.byref(handle)), device=False)
        object.__setattr__(self, "_handle", handle)
        object.__setattr__(self, "_handler", None)
        if name is not None:
            try:
                self.open(name)
                self.claim(claim_timeout)
                self.enable()
            except Error:
                self.free()
                raise

    # ---- life
    def open(self, name):
        """Open(DeviceName): the device entry by name or alias."""
        self._call("Open", _lib.trwpos_open, _bytes(name))

    def claim(self, timeout=1000):
        """ClaimDevice(Timeout in ms; -1 waits)."""
        self._call("ClaimDevice", _lib.trwpos_claim, timeout)

    def enable(self):
        """DeviceEnabled = True."""
        self._call("DeviceEnabled", _lib.trwpos_enable)

    def disable(self):
        """DeviceEnabled = False."""
        self._call("DeviceEnabled", _lib.trwpos_disable)

    def release(self):
        """ReleaseDevice."""
        self._call("ReleaseDevice", _lib.trwpos_release)

    def close(self):
        """Disables, releases and closes the device and frees it (ends its thread)."""
        self.free()

    def free(self):
        handle = self.__dict__.get("_handle")
        if handle:
            _lib.trwpos_free_device(handle)
            object.__setattr__(self, "_handle", None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.free()

    def __del__(self):
        try:
            self.free()
        except Exception:  # at interpreter exit the library may already be gone
            pass

    # ---- results
    @property
    def result_code(self):
        """ResultCode of the last call."""
        return _lib.trwpos_result_code(self._device())

    @property
    def result_code_extended(self):
        """ResultCodeExtended of the last call."""
        return _lib.trwpos_result_code_extended(self._device())

    # ---- properties as attributes (OPOS names start with a capital letter)
    def __getattr__(self, name):
        if not name[:1].isupper():
            raise AttributeError(name)
        value = _Arg()
        code = _lib.trwpos_get_property(self._device(), name.encode(), ctypes.byref(value))
        if code == _opos.OPOS_E_ILLEGAL:
            raise PropertyError(name, code)
        self._check(name, code)
        if value.type == _ARG_STRING:
            return _take(value.string)
        if value.type == _ARG_BOOL:
            return bool(value.number)
        return value.number

    def __setattr__(self, name, value):
        if not name[:1].isupper():
            object.__setattr__(self, name, value)
        elif isinstance(value, str):
            self._call(name, _lib.trwpos_set_string, name.encode(), _bytes(value))
        else:
            self._call(name, _lib.trwpos_set_number, name.encode(), int(value))

    # ---- methods of both classes
    def check_health(self, level=_opos.OPOS_CH_INTERNAL):
        """CheckHealth(Level); answers CheckHealthText."""
        self._call("CheckHealth", _lib.trwpos_check_health, level)
        return self.CheckHealthText

    def retrieve_statistics(self, names=""):
        """RetrieveStatistics: the named statistics (comma-separated; "" all) as the XML text."""
        out = _P()
        code = _lib.trwpos_retrieve_statistics(self._device(), _bytes(names), ctypes.byref(out))
        text = _take(out.value)
        self._check("RetrieveStatistics", code)
        return text

    def direct_io(self, command, data=0, string=""):
        """DirectIO(Command, pData, pString); answers (data, string) as the device left them."""
        number = _L(data)
        out = _P()
        code = _lib.trwpos_direct_io(self._device(), command, ctypes.byref(number), _bytes(string), ctypes.byref(out))
        text = _take(out.value)
        self._check("DirectIO", code)
        return number.value, text

    def invoke(self, method, *args):
        """Any method by its OPOS name: int, bool and str arguments in declared order; a list of one value
        ([0] or [""]) is a by-reference argument and receives what the device wrote. Answers the result code
        (raises Error unless OPOS_SUCCESS)."""
        raw = (_Arg * max(len(args), 1))()
        keep = []
        for i, a in enumerate(args):
            ref = isinstance(a, list)
            v = a[0] if ref else a
            if isinstance(v, str):
                keep.append(ctypes.create_string_buffer(_bytes(v)))
                raw[i] = _Arg(_ARG_STRING_REF if ref else _ARG_STRING, 0, ctypes.cast(keep[-1], _P))
            elif isinstance(v, bool):
                raw[i] = _Arg(_ARG_BOOL, int(v), None)
            else:
                raw[i] = _Arg(_ARG_LONG_REF if ref else _ARG_LONG, int(v), None)
        code = _lib.trwpos_invoke(self._device(), method.encode(), raw, len(args))
        for i, a in enumerate(args):
            if isinstance(a, list):
                a[0] = _take(raw[i].string) if raw[i].type == _ARG_STRING_REF else raw[i].number
        self._check(method, code)
        return code

    def on_event(self, handler):
        """Calls handler(event) for each event, on the device's thread; None removes it. The handler's answer
        is an Error event's response (None keeps the proposed one)."""
        if handler is None:
            callback = _HANDLER()
        else:

            def callback_body(_device, event, _context):
                e = Event(event.contents)
                try:
                    answer = handler(e)
                except Exception:  # an exception cannot cross into the library: shown, proposal kept
                    sys.excepthook(*sys.exc_info())
                    answer = None
                return e.error_response if answer is None else int(answer)

            callback = _HANDLER(callback_body)
        self._call("SetEventHandler", _lib.trwpos_set_event_handler, callback, None)
        object.__setattr__(self, "_handler", callback)  # kept alive while the library may call it

    # ---- helpers
    def _device(self):
        handle = self.__dict__.get("_handle")
        if not handle:
            raise Error("(freed device)", _opos.OPOS_E_CLOSED)
        return handle

    def _call(self, what, function, *args):
        self._check(what, function(self._device(), *args))

    def _check(self, what, code, device=True):
        if code == _opos.OPOS_SUCCESS:
            return
        extended = 0
        if device and code == _opos.OPOS_E_EXTENDED:
            extended = _lib.trwpos_result_code_extended(self._device())
        raise Error(what, code, extended)


class Printer(Device):
    """A POSPrinter. Station is PTR_S_RECEIPT on the printers of this system."""

    _CLASS = 0

    def print_normal(self, station, data):
        """PrintNormal(Station, Data): text with OPOS escape sequences ("\\x1b|bC" bold, "\\x1b|1B" bitmap 1)."""
        self._call("PrintNormal", _lib.trwpos_print_normal, station, _bytes(data))

    def print_immediate(self, station, data):
        """PrintImmediate(Station, Data)."""
        self._call("PrintImmediate", _lib.trwpos_print_immediate, station, _bytes(data))

    def print_two_normal(self, stations, data1, data2):
        """PrintTwoNormal(Stations, Data1, Data2)."""
        self._call("PrintTwoNormal", _lib.trwpos_print_two_normal, stations, _bytes(data1), _bytes(data2))

    def print_barcode(self, station, data, symbology, height, width, alignment=-2, text_position=-13):
        """PrintBarCode(Station, Data, Symbology, Height, Width, Alignment, TextPosition)."""
        self._call("PrintBarCode", _lib.trwpos_print_barcode, station, _bytes(data), symbology, height, width,
                   alignment, text_position)

    def print_bitmap(self, station, file_name, width=-11, alignment=-2):
        """PrintBitmap(Station, FileName, Width, Alignment)."""
        self._call("PrintBitmap", _lib.trwpos_print_bitmap, station, _bytes(file_name), width, alignment)

    def print_memory_bitmap(self, station, data, kind, width=-11, alignment=-2):
        """PrintMemoryBitmap(Station, Data bytes, Type, Width, Alignment)."""
        data = bytes(data)
        self._call("PrintMemoryBitmap", _lib.trwpos_print_memory_bitmap, station, data, len(data), kind, width,
                   alignment)

    def set_bitmap(self, number, station, file_name, width=-11, alignment=-2):
        """SetBitmap(BitmapNumber, Station, FileName, Width, Alignment): printed by "\\x1b|<number>B"."""
        self._call("SetBitmap", _lib.trwpos_set_bitmap, number, station, _bytes(file_name), width, alignment)

    def set_logo(self, location, data):
        """SetLogo(Location, Data): printed by "\\x1b|tL" (top) or "\\x1b|bL" (bottom)."""
        self._call("SetLogo", _lib.trwpos_set_logo, location, _bytes(data))

    def cut_paper(self, percentage=100):
        """CutPaper(Percentage)."""
        self._call("CutPaper", _lib.trwpos_cut_paper, percentage)

    def mark_feed(self, kind):
        """MarkFeed(Type)."""
        self._call("MarkFeed", _lib.trwpos_mark_feed, kind)

    def transaction_print(self, station, control):
        """TransactionPrint(Station, Control: PTR_TP_TRANSACTION or PTR_TP_NORMAL)."""
        self._call("TransactionPrint", _lib.trwpos_transaction_print, station, control)

    def rotate_print(self, station, rotation):
        """RotatePrint(Station, Rotation)."""
        self._call("RotatePrint", _lib.trwpos_rotate_print, station, rotation)

    def validate_data(self, station, data):
        """ValidateData(Station, Data)."""
        self._call("ValidateData", _lib.trwpos_validate_data, station, _bytes(data))

    def clear_output(self):
        """ClearOutput."""
        self._call("ClearOutput", _lib.trwpos_clear_output)


class Drawer(Device):
    """A CashDrawer."""

    _CLASS = 1

    def open_drawer(self):
        """OpenDrawer."""
        self._call("OpenDrawer", _lib.trwpos_open_drawer)

    def wait_for_drawer_close(self, beep_timeout=5000, beep_frequency=1000, beep_duration=100, beep_delay=500):
        """WaitForDrawerClose: returns once the drawer is closed, beeping after beep_timeout ms."""
        self._call("WaitForDrawerClose", _lib.trwpos_wait_for_drawer_close, beep_timeout, beep_frequency,
                   beep_duration, beep_delay)
