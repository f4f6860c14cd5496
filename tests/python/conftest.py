"""Fixtures of the Python module's tests: a store of their own with this build's servers registered, a printer
simulator process, and the entries "Printer" and "Drawer" leading to it. The programs and libraries come from
the environment ctest sets (TRW_REGSVR, TRW_SETUP, TRW_PRINTER_SIM, TRW_SVC_LIBRARY, TRW_CONTROL_LIBRARY)."""
import os
import socket
import subprocess
import tempfile
import time

import pytest


class Simulator:
    """trw-printer-sim on a pseudo-terminal, commanded through its unix socket."""

    def __init__(self, directory):
        self.link = os.path.join(directory, "printer")
        self.socket_path = os.path.join(directory, "printer.ctl")
        self.process = subprocess.Popen(
            [os.environ["TRW_PRINTER_SIM"], "--link", self.link, "--socket", self.socket_path],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(500):
            if os.path.exists(self.link) and os.path.exists(self.socket_path):
                return
            time.sleep(0.01)
        raise RuntimeError("the printer simulator did not start")

    def command(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(self.socket_path)
            s.sendall((line + "\n").encode())
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
            return answer.decode().strip()

    def received(self):
        """The print bytes received so far."""
        return bytes.fromhex(self.command("dump").replace(" ", ""))

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        self.process.wait(10)


@pytest.fixture(scope="session")
def machine():
    with tempfile.TemporaryDirectory(prefix="trw-python-") as directory:
        store = os.path.join(directory, "config.db")
        os.makedirs(os.path.join(directory, "locks"))
        os.environ["TRW_CONFIG_STORE"] = store
        os.environ["TRW_LOCK_DIR"] = os.path.join(directory, "locks")
        os.environ["TRW_SYSFS_ROOT"] = "/nonexistent-trw-sysfs"
        for library in (os.environ["TRW_SVC_LIBRARY"], os.environ["TRW_CONTROL_LIBRARY"]):
            subprocess.run([os.environ["TRW_REGSVR"], "--store", store, library], check=True, capture_output=True)
        simulator = Simulator(directory)
        setup = [os.environ["TRW_SETUP"], "--store", store]
        subprocess.run(setup + ["printer", "add", "Printer", "--port", simulator.link, "--flow", "none"], check=True,
                       capture_output=True)
        subprocess.run(setup + ["drawer", "add", "Drawer", "--printer", "Printer"], check=True, capture_output=True)
        try:
            yield simulator
        finally:
            simulator.stop()
