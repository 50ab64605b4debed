/* A small commands library for the loader tests. It leaves out
 * Cmds_ShowForm and Cmds_SetOemCo on purpose, so that skipping a missing
 * entry point is exercised. */
#include <string.h>

#include "vexa_prtdll.h"

static int initCalls, uninitCalls;
static char log_[512];

static void note(const char* what) {
    if (strlen(log_) + strlen(what) + 2 < sizeof log_) {
        strcat(log_, what);
        strcat(log_, ";");
    }
}

static int eq(const vexa_char16* a, const char* b) {
    while (*a && *b && *a == (vexa_char16)(unsigned char)*b) {
        ++a;
        ++b;
    }
    return *a == 0 && *b == 0;
}

static void put(vexa_char16* out, const char* text) {
    while (*text) *out++ = (vexa_char16)(unsigned char)*text++;
    *out = 0;
}

void CmdsInit(void) { ++initCalls; note("init"); }
void CmdsUnInit(void) { ++uninitCalls; note("uninit"); }
void Cmds_SetIsDebug(int32_t flag) { note(flag ? "debug1" : "debug0"); }
void Cmds_SetToolType(const vexa_char16* text) { note(eq(text, "Label") ? "tool=Label" : "tool=?"); }

uint8_t Cmds_TransformPrtName(const vexa_char16* name, vexa_char16* out) {
    if (!eq(name, "ALPHA")) return 0;
    put(out, "BETA");
    return 1;
}

int32_t Cmds_GetPermissionByNo(const vexa_char16* number, uint8_t* flag, vexa_char16* out) {
    *flag = 1;
    out[0] = 0;
    return eq(number, "0302000001") ? 7 : 0;
}

/* Inspection for the tests. */
const char* TestCmds_Log(void) { return log_; }
