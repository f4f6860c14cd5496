/* A receipt with a logo and a barcode, a cut, then the cash drawer opened and waited for. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <time.h>
#include <trwpos/trwpos.h>
/* Leaves the enclosing function with 1 on the first nonzero result. The extended code is passed as
   0, so an extended error prints as plain OPOS_E_EXTENDED. */
#define TRY(call) do { long rc = (call); if (rc) { fprintf(stderr, "%s: %s\n", #call, trwpos_result_name(rc, 0)); return 1; } } while (0)

static volatile int closed;
/* Runs on the drawer device's thread, while main polls closed. The error response is handed back
   unchanged. */
static long report(trwpos_device* device, trwpos_event* event, void* name) {
    if (event->type == TRWPOS_EVENT_STATUS_UPDATE) printf("%s: status event %ld\n", (const char*)name, event->data);
    if (event->type == TRWPOS_EVENT_STATUS_UPDATE && event->data == CASH_SUE_DRAWERCLOSED) closed = 1;
    return (void)device, event->error_response;
}
int main(int argc, char** argv) {
    trwpos_device *printer, *drawer;
    TRY(trwpos_new(TRWPOS_POSPRINTER, &printer)); TRY(trwpos_open(printer, "Printer"));
    TRY(trwpos_claim(printer, 1000)); TRY(trwpos_enable(printer));
    TRY(trwpos_set_bitmap(printer, 1, PTR_S_RECEIPT, argc > 1 ? argv[1] : "logo.bmp", PTR_BM_ASIS, PTR_BM_CENTER));
    /* ESC |1B prints the bitmap stored as number 1, so trwpos_set_bitmap has to come first. */
    TRY(trwpos_print_normal(printer, PTR_S_RECEIPT, "\x1b|1B\x1b|cA\x1b|bCReceipt 0042\n\x1b|NCoffee      2.50\nTotal       2.50\n"));
    TRY(trwpos_print_barcode(printer, PTR_S_RECEIPT, "4006381333931", PTR_BCS_EAN13, 80, 2, PTR_BC_CENTER, PTR_BC_TEXT_BELOW));
    TRY(trwpos_cut_paper(printer, 100));
    /* The handler is set before the drawer is opened, so no status event can come too early for
       it. */
    TRY(trwpos_new(TRWPOS_CASHDRAWER, &drawer)); TRY(trwpos_set_event_handler(drawer, report, "drawer"));
    TRY(trwpos_open(drawer, "Drawer")); TRY(trwpos_claim(drawer, 1000)); TRY(trwpos_enable(drawer));
    TRY(trwpos_open_drawer(drawer)); TRY(trwpos_wait_for_drawer_close(drawer, 5000, 1000, 100, 500));
    /* Gives the closing event up to 100 times 20 ms, about two seconds, to arrive; without it the
       exit status is 1. */
    for (int i = 0; i < 100 && !closed; i++) nanosleep(&(struct timespec){0, 20000000}, NULL);
    trwpos_free_device(drawer); trwpos_free_device(printer);
    return closed ? 0 : 1;
}
