/* The printer and cash drawer of this system for applications: a C99 interface over the OPOS Control
   Objects (POSPrinter and CashDrawer). Link with `pkg-config --cflags --libs trwpos`.

   Every call that reaches the device answers the OPOS result code (OPOS_SUCCESS or OPOS_E_..., see
   trwpos/opos.h) and leaves it readable as ResultCode (trwpos_result_code), and with OPOS_E_EXTENDED the
   extended code as ResultCodeExtended. Strings are UTF-8 both ways. Strings the library hands out are
   freed with trwpos_free.

   Threads: each device has a thread of its own, started by trwpos_new. Every call on the device runs there
   (the caller waits for it), so a device may be used from any thread. Its events reach the callback set
   with trwpos_set_event_handler on that thread, one at a time and in the order they were raised; the
   application needs no message loop of its own. A call that waits (WaitForDrawerClose, a synchronous
   print) holds that device's events back until it returns. A callback may call the functions of its own
   device (they run at once), except trwpos_free_device, which no call on another thread may overlap. */
#ifndef TRWPOS_TRWPOS_H
#define TRWPOS_TRWPOS_H

#include <stddef.h>

#include "trwpos/opos.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TRWPOS_VERSION_MAJOR 1
#define TRWPOS_VERSION_MINOR 0

/* An open or closed POSPrinter or CashDrawer (an OPOS Control Object with its thread). */
typedef struct trwpos_device trwpos_device;

typedef enum trwpos_device_class { TRWPOS_POSPRINTER = 0, TRWPOS_CASHDRAWER = 1 } trwpos_device_class;

/* Creates the Control Object of the class and its thread; *device receives it (NULL on failure).
   OPOS_E_NOSERVICE when the Control Object is not installed or registered (trw-regsvr), OPOS_E_ILLEGAL for
   a bad argument, OPOS_E_FAILURE when no thread could be started. */
TRWPOS_API long trwpos_new(trwpos_device_class device_class, trwpos_device** device);
/* Disables, releases and closes the device as far as needed, ends its thread and frees it. NULL is
   ignored. OPOS_E_ILLEGAL (and nothing freed) when called from the device's own event callback. */
TRWPOS_API long trwpos_free_device(trwpos_device* device);
/* Frees a string the library handed out. NULL is ignored. */
TRWPOS_API void trwpos_free(char* text);

/* Open by device name or alias, ClaimDevice(timeout ms; -1 waits), DeviceEnabled, ReleaseDevice, Close. */
TRWPOS_API long trwpos_open(trwpos_device* device, const char* name);
TRWPOS_API long trwpos_claim(trwpos_device* device, long timeout);
TRWPOS_API long trwpos_enable(trwpos_device* device);
TRWPOS_API long trwpos_disable(trwpos_device* device);
TRWPOS_API long trwpos_release(trwpos_device* device);
TRWPOS_API long trwpos_close(trwpos_device* device);

/* ResultCode and ResultCodeExtended of the last call. */
TRWPOS_API long trwpos_result_code(trwpos_device* device);
TRWPOS_API long trwpos_result_code_extended(trwpos_device* device);

/* Printer output. data is text with OPOS escape sequences ("\x1b|bC" bold, "\x1b|1B" stored bitmap 1,
   "\x1b|tL" top logo, ...). */
TRWPOS_API long trwpos_print_normal(trwpos_device* device, long station, const char* data);
TRWPOS_API long trwpos_print_immediate(trwpos_device* device, long station, const char* data);
TRWPOS_API long trwpos_print_two_normal(trwpos_device* device, long stations, const char* data1,
                                        const char* data2);
TRWPOS_API long trwpos_print_barcode(trwpos_device* device, long station, const char* data, long symbology,
                                     long height, long width, long alignment, long text_position);
TRWPOS_API long trwpos_print_bitmap(trwpos_device* device, long station, const char* file_name, long width,
                                    long alignment);
/* A picture in memory (bytes of a BMP, JPEG or GIF file; type PTR_BMT_...). */
TRWPOS_API long trwpos_print_memory_bitmap(trwpos_device* device, long station, const void* data, size_t size,
                                           long type, long width, long alignment);
TRWPOS_API long trwpos_set_bitmap(trwpos_device* device, long bitmap_number, long station,
                                  const char* file_name, long width, long alignment);
TRWPOS_API long trwpos_set_logo(trwpos_device* device, long location, const char* data);
TRWPOS_API long trwpos_cut_paper(trwpos_device* device, long percentage);
TRWPOS_API long trwpos_mark_feed(trwpos_device* device, long type);
TRWPOS_API long trwpos_transaction_print(trwpos_device* device, long station, long control);
TRWPOS_API long trwpos_rotate_print(trwpos_device* device, long station, long rotation);
TRWPOS_API long trwpos_validate_data(trwpos_device* device, long station, const char* data);
TRWPOS_API long trwpos_clear_output(trwpos_device* device);

/* Both classes. check_health's text is the CheckHealthText property. statistics: the names to retrieve
   (comma-separated; "" all) in, the XML out in *result (free with trwpos_free). */
TRWPOS_API long trwpos_check_health(trwpos_device* device, long level);
TRWPOS_API long trwpos_retrieve_statistics(trwpos_device* device, const char* names, char** result);
/* DirectIO(command, *data, string): *data and *string_out (may be NULL) receive what the device wrote. */
TRWPOS_API long trwpos_direct_io(trwpos_device* device, long command, long* data, const char* string_in,
                                 char** string_out);

/* Cash drawer. */
TRWPOS_API long trwpos_open_drawer(trwpos_device* device);
TRWPOS_API long trwpos_wait_for_drawer_close(trwpos_device* device, long beep_timeout, long beep_frequency,
                                             long beep_duration, long beep_delay);

/* Any property by its OPOS name ("RecLineChars", "CoverOpen", "DeviceName", ...). A boolean property reads
   as 1 or 0 through trwpos_get_number. A get answers OPOS_SUCCESS, a set the ResultCode it left; both answer
   OPOS_E_ILLEGAL for a name the device does not have or a value of another type (trwpos_get_property below
   reads any property as the type it has). */
TRWPOS_API long trwpos_get_number(trwpos_device* device, const char* property, long* value);
TRWPOS_API long trwpos_set_number(trwpos_device* device, const char* property, long value);
TRWPOS_API long trwpos_get_string(trwpos_device* device, const char* property, char** value);
TRWPOS_API long trwpos_set_string(trwpos_device* device, const char* property, const char* value);

/* Any method by its OPOS name. Arguments in declared order; by-reference ones are written back (a string
   then holds a new string to free with trwpos_free, and the string given is not freed). */
typedef enum trwpos_arg_type {
    TRWPOS_ARG_LONG = 0,
    TRWPOS_ARG_BOOL = 1,
    TRWPOS_ARG_STRING = 2,
    TRWPOS_ARG_LONG_REF = 3,
    TRWPOS_ARG_STRING_REF = 4
} trwpos_arg_type;
typedef struct trwpos_arg {
    trwpos_arg_type type;
    long number;  /* LONG, BOOL (0 or 1), LONG_REF */
    char* string; /* STRING, STRING_REF (UTF-8; NULL is the empty string) */
} trwpos_arg;
TRWPOS_API long trwpos_invoke(trwpos_device* device, const char* method, trwpos_arg* args, size_t count);
/* Any property by its OPOS name, typed as the device declares it: value->type becomes TRWPOS_ARG_LONG,
   TRWPOS_ARG_BOOL or TRWPOS_ARG_STRING (value->string then to free with trwpos_free). */
TRWPOS_API long trwpos_get_property(trwpos_device* device, const char* property, trwpos_arg* value);

/* Events. */
typedef enum trwpos_event_type {
    TRWPOS_EVENT_STATUS_UPDATE = 1,   /* data: the status (PTR_SUE_..., CASH_SUE_..., OPOS_SUE_POWER_...) */
    TRWPOS_EVENT_OUTPUT_COMPLETE = 2, /* data: the OutputID */
    TRWPOS_EVENT_ERROR = 3,           /* result_code, result_code_extended, error_locus, error_response */
    TRWPOS_EVENT_DIRECT_IO = 4        /* data: the event number; number and string in/out */
} trwpos_event_type;

typedef struct trwpos_event {
    trwpos_event_type type;
    long data;
    long result_code;
    long result_code_extended;
    long error_locus;
    long error_response; /* Error: the response the device proposes (OPOS_ER_...) */
    long number;         /* DirectIO: pData; the handler may change it */
    const char* string;  /* DirectIO: pString (UTF-8); the handler may point it at a string of its own */
} trwpos_event;

/* The handler's answer is the Error event's response (OPOS_ER_RETRY, OPOS_ER_CLEAR; answer
   event->error_response to keep the proposal); it is ignored for the other events. */
typedef long (*trwpos_event_handler)(trwpos_device* device, trwpos_event* event, void* context);

/* Sets (or with NULL removes) the device's event handler; it runs on the device's thread. */
TRWPOS_API long trwpos_set_event_handler(trwpos_device* device, trwpos_event_handler handler, void* context);

#ifdef __cplusplus
}
#endif

#endif /* TRWPOS_TRWPOS_H */
