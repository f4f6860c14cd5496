// Entry file of the TRWPrnSvc shared library; the exported entry points live in host/.
