// The names of OPOS result codes for applications (trwpos_result_name).
#include "trwpos/opos.h"

namespace {

struct Named {
    long code;
    const char* name;
};

constexpr Named kCodes[] = {
    {OPOS_SUCCESS, "OPOS_SUCCESS"},         {OPOS_E_CLOSED, "OPOS_E_CLOSED"},
    {OPOS_E_CLAIMED, "OPOS_E_CLAIMED"},     {OPOS_E_NOTCLAIMED, "OPOS_E_NOTCLAIMED"},
    {OPOS_E_NOSERVICE, "OPOS_E_NOSERVICE"}, {OPOS_E_DISABLED, "OPOS_E_DISABLED"},
    {OPOS_E_ILLEGAL, "OPOS_E_ILLEGAL"},     {OPOS_E_NOHARDWARE, "OPOS_E_NOHARDWARE"},
    {OPOS_E_OFFLINE, "OPOS_E_OFFLINE"},     {OPOS_E_NOEXIST, "OPOS_E_NOEXIST"},
    {OPOS_E_EXISTS, "OPOS_E_EXISTS"},       {OPOS_E_FAILURE, "OPOS_E_FAILURE"},
    {OPOS_E_TIMEOUT, "OPOS_E_TIMEOUT"},     {OPOS_E_BUSY, "OPOS_E_BUSY"},
    {OPOS_E_EXTENDED, "OPOS_E_EXTENDED"},
};

// Consulted only when the result code is OPOS_E_EXTENDED. The entries are printer conditions, so
// an extended number with no entry here falls back to the plain OPOS_E_EXTENDED name.
constexpr Named kExtended[] = {
    {OPOS_EPTR_COVER_OPEN, "OPOS_EPTR_COVER_OPEN"}, {OPOS_EPTR_JRN_EMPTY, "OPOS_EPTR_JRN_EMPTY"},
    {OPOS_EPTR_REC_EMPTY, "OPOS_EPTR_REC_EMPTY"},   {OPOS_EPTR_SLP_EMPTY, "OPOS_EPTR_SLP_EMPTY"},
    {OPOS_EPTR_SLP_FORM, "OPOS_EPTR_SLP_FORM"},     {OPOS_EPTR_TOOBIG, "OPOS_EPTR_TOOBIG"},
    {OPOS_EPTR_BADFORMAT, "OPOS_EPTR_BADFORMAT"},
};

}  // namespace

// Gives a string literal in every case, never null, so the caller must not free it.
// OPOS_E_EXTENDED with OPOS_EPTR_REC_EMPTY gives "OPOS_EPTR_REC_EMPTY"; with any other result code
// the second argument is ignored.
extern "C" const char* trwpos_result_name(long resultCode, long resultCodeExtended) {
    if (resultCode == OPOS_E_EXTENDED) {
        for (const Named& n : kExtended) {
            if (n.code == resultCodeExtended) return n.name;
        }
    }
    // Also reached by OPOS_E_EXTENDED when its extended code had no match above.
    for (const Named& n : kCodes) {
        if (n.code == resultCode) return n.name;
    }
    return "OPOS_E_UNKNOWN";
}
